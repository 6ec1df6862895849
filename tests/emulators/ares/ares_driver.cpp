// Drives ares' Super Famicom core headless through the core's own C++
// interface, as ares' desktop front end does, for the ares round trip:
//   ares_driver HOME make ROM OUT_STATE [OPTION...]
//       runs the ROM until its pattern is in WRAM, and saves a state
//   ares_driver HOME resave ROM STATE OUT_STATE [OPTION...]
//       runs the ROM, loads STATE (failing where ares refuses it), and saves a state at once
// HOME is a folder of the driver's own, where mia (ares' game loader) keeps
// what it writes. The options: "accurate" picks the accurate video
// processor, which ares from v127 on offers beside the fast one and records
// in its states; "pal" runs a PAL console, whose processor's clock differs. The
// game image is read and its board worked out by mia, as the front end does,
// and the state is exactly what ares' front end writes to a .bs1 file: the
// serializer's output, synchronized. Built against ares v126
// (ARES_DRIVER_V126) or a later ares, by build_ares.sh.
#include <mia/mia.hpp>
#include <sfc/sfc.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

#if defined(ARES_DRIVER_V126)
using PakPointer = shared_pointer<mia::Pak>;
using Directory = shared_pointer<vfs::directory>;
bool loaded(bool result) { return result; }
#else
using PakPointer = std::shared_ptr<mia::Pak>;
using Directory = std::shared_ptr<vfs::directory>;
bool loaded(const LoadResult &result) { return result.result == successful; }
#endif

// The ROM writes its pattern in its first frame; a few more make sure.
constexpr int kFramesBeforeSave = 10;

struct Driver final : ares::Platform {
    PakPointer system;
    PakPointer game;

    auto pak(ares::Node::Object node) -> Directory override
    {
        if (node->name() == "Super Famicom")
            return system->pak;
        if (node->name() == "Super Famicom Cartridge")
            return game->pak;
        return {};
    }
};

int fail(const std::string &what)
{
    std::fprintf(stderr, "ares_driver: %s\n", what.c_str());
    return 1;
}

bool readFile(const std::string &path, std::vector<u8> &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    u8 piece[65536];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;)
        bytes.insert(bytes.end(), piece, piece + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeFile(const std::string &path, const u8 *data, size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 2 ? argv[2] : "";
    const int files = command == "make" ? 2 : 3;
    bool usage = !(command == "make" || command == "resave") || argc < 3 + files;
    bool accurate = false;
    bool pal = false;
    for (int i = 3 + files; !usage && i < argc; ++i) {
        const std::string option = argv[i];
        accurate = accurate || option == "accurate";
        pal = pal || option == "pal";
        usage = option != "accurate" && option != "pal";
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s HOME make ROM OUT_STATE [accurate] [pal]\n"
                             "       %s HOME resave ROM STATE OUT_STATE [accurate] [pal]\n", argv[0], argv[0]);
        return 2;
    }
    const string home = {argv[1], "/"};
    const std::string rom = argv[3];
    const std::string out = argv[2 + files];
    mia::setHomeLocation([home] { return home; });
    mia::setSaveLocation([home] { return string{home, "saves/"}; });

    Driver driver;
    ares::platform = &driver;
    driver.game = mia::Medium::create("Super Famicom");
    if (!loaded(driver.game->load(rom.c_str())))
        return fail("mia did not load the ROM " + rom);
    driver.system = mia::System::create("Super Famicom");
    if (!loaded(driver.system->load()))
        return fail("mia did not load the Super Famicom's own files");
#if defined(ARES_DRIVER_V126)
    if (accurate)
        return fail("ares v126 chooses its video processor when it is built, not when it runs");
#else
    ares::SuperFamicom::option("Pixel Accuracy", accurate ? "true" : "false");
#endif

    ares::Node::System root;
    if (!ares::SuperFamicom::load(root, pal ? "[Nintendo] Super Famicom (PAL)" : "[Nintendo] Super Famicom (NTSC)"))
        return fail("ares did not load the Super Famicom");
    auto slot = root->find<ares::Node::Port>("Cartridge Slot");
    if (!slot)
        return fail("ares' Super Famicom has no cartridge slot");
    slot->allocate();
    slot->connect();
    for (const char *name : {"Controller Port 1", "Controller Port 2"}) {
        if (auto port = root->find<ares::Node::Port>(name)) {
            port->allocate("Gamepad");
            port->connect();
        }
    }
    root->power();
    for (int frame = 0; frame < kFramesBeforeSave; ++frame)
        root->run();

    if (command == "resave") {
        std::vector<u8> state;
        if (!readFile(argv[4], state))
            return fail(std::string("cannot read ") + argv[4]);
        serializer loading{state.data(), u32(state.size())};
        if (!root->unserialize(loading))
            return fail(std::string("ares refused the state ") + argv[4]);
    }
    serializer saved = root->serialize();
    if (!saved)
        return fail("ares made no state");
    if (!writeFile(out, saved.data(), saved.size()))
        return fail("cannot write " + out);
    return 0;
}
