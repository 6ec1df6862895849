# ares v148's Super Famicom core and the tests' driver. ares' own build of
# v148 is CMake 3.28's and builds every console; this one builds the
# translation units its CMake files list for the Super Famicom (the core,
# both video processors, the shared processors it names, nall, libco, mia)
# with the compiler options those files give gcc, at -O1. The archive leaves
# out thirdparty/ and ares' tool "sourcery": resources.sh writes the
# resource arrays in sourcery's place, an empty sljit.h stands in for the
# JIT library that ares.hpp includes and the Super Famicom never calls, and
# tzx_file.h for the tape library mia's MSX and ZX Spectrum loaders call,
# refusing every tape.
# Run by build_ares.sh:
#   make -f ares148.mk src=TREE object.path=OBJECTS driver.source=ares_driver.cpp driver=OUT
here := $(dir $(lastword $(MAKEFILE_LIST)))
generated := $(object.path)/generated

flags := -O1 -pthread -fwrapv -fno-strict-aliasing -fno-char8_t -Wno-unused-result -Wno-stringop-overflow \
  -DPROFILE_PERFORMANCE -DCORE_SFC -DMIA_LIBRARY -DBUILD_RELEASE \
  -I$(generated) -I$(src) -I$(src)/nall -I$(src)/ares -MMD -MP
cflags := -std=c17 $(flags)
cxxflags := -std=c++20 $(flags)
options := -pthread -ldl -lrt

units.cpp := nall/nall/nall.cpp ares/ares/memory/fixed-allocator.cpp \
  $(addprefix ares/sfc/,system/system.cpp controller/controller.cpp cartridge/cartridge.cpp memory/memory.cpp \
    cpu/cpu.cpp smp/smp.cpp dsp/dsp.cpp ppu/ppu.cpp ppu-performance/ppu.cpp coprocessor/coprocessor.cpp \
    expansion/expansion.cpp slot/slot.cpp) \
  $(foreach p,wdc65816 spc700 arm7tdmi gsu hg51b upd96050,ares/component/processor/$p/$p.cpp) \
  mia/mia.cpp
objects := $(object.path)/libco/libco.o $(object.path)/ares/ares/ares.o \
  $(object.path)/mia/resource/resource.o $(units.cpp:%.cpp=$(object.path)/%.o)

all: $(driver)

$(generated)/sljit.h:
	mkdir -p $(@D)
	printf '%s\n' '// the Super Famicom core calls nothing of sljit' >$@

$(generated)/TZXFile.h: $(here)tzx_file.h
	mkdir -p $(@D)
	cp $< $@

$(generated)/ares/ares.cpp: $(src)/ares/ares/ares.cpp.in
	mkdir -p $(@D)
	sed -e 's/@ARES_NAME@/ares/' -e 's/@ARES_VERSION@/v148/' -e 's/@ARES_LEGAL_COPYRIGHT_SHORT@/ares team/' \
	  -e 's/@ARES_WEBSITE@/ares-emu.net/' $< >$@

# resources.sh writes beside resource.bml, as sourcery does.
$(src)/ares/ares/resource/resource.hpp: $(src)/ares/ares/resource/resource.bml
	bash $(here)resources.sh $(@D)
$(src)/mia/resource/resource.hpp: $(src)/mia/resource/resource.bml
	bash $(here)resources.sh $(@D)
$(src)/mia/resource/resource.cpp: $(src)/mia/resource/resource.hpp ;
resources := $(generated)/sljit.h $(generated)/TZXFile.h $(src)/ares/ares/resource/resource.hpp $(src)/mia/resource/resource.hpp

$(object.path)/ares/ares/ares.o: $(generated)/ares/ares.cpp $(resources)
	mkdir -p $(@D)
	$(CXX) $(cxxflags) -c $< -o $@
$(object.path)/%.o: $(src)/%.cpp $(resources)
	mkdir -p $(@D)
	$(CXX) $(cxxflags) -c $< -o $@
$(object.path)/%.o: $(src)/%.c
	mkdir -p $(@D)
	$(CC) $(cflags) -c $< -o $@

$(driver): $(driver.source) $(objects)
	$(CXX) $(cxxflags) -c $(driver.source) -o $(driver).o
	$(CXX) -o $@ $(driver).o $(objects) $(options)

core: $(objects)

-include $(objects:.o=.d)
