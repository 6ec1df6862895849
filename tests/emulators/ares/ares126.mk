# ares v126's Super Famicom core and the tests' driver, built with ares' own
# GNU makefiles (nall's rules, ares' lists of objects) as its desktop front
# end builds them, with the video processor it builds in ("performance", as
# Debian's ares 126 too), at -O1 without link-time optimisation: the tests
# need a working core, not a fast one. Run by build_ares.sh:
#   make -f ares126.mk src=TREE object.path=OBJECTS driver.source=ares_driver.cpp driver=OUT
build := stable
threaded := true
local := false
profile := performance
cores := sfc

nall.path := $(src)/nall
include $(nall.path)/GNUmakefile
libco.path := $(src)/libco
include $(libco.path)/GNUmakefile
ares.path := $(src)/ares
include $(ares.path)/GNUmakefile

flags := $(filter-out -flto -fwhole-program -fno-fat-lto-objects,$(flags)) -I$(src) -I$(src)/ares -DMIA_LIBRARY
options := $(filter-out -flto=jobserver -fwhole-program,$(options))

mia.objects := $(object.path)/mia.o $(object.path)/mia-resource.o
$(object.path)/mia.o: $(src)/mia/mia.cpp
$(object.path)/mia-resource.o: $(src)/mia/resource/resource.cpp

core.objects := $(libco.objects) $(ares.objects) $(mia.objects)

$(driver): $(driver.source) $(core.objects)
	$(compiler.cpp) $(flags) -DARES_DRIVER_V126 -c $(driver.source) -o $(driver).o
	$(compiler) -o $@ $(driver).o $(core.objects) $(ares.options) $(options)

core: $(core.objects)
all: $(driver)
