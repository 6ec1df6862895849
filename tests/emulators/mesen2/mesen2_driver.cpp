// Drives Mesen2's emulation core (MesenCore.so, built by the test command)
// headless through its C interface, for the Mesen2 round trip:
//   mesen2_driver CORE HOME make ROM OUT_STATE
//       runs the ROM until its pattern is in WRAM, and saves a state
//   mesen2_driver CORE HOME resave ROM STATE OUT_STATE
//       runs the ROM, loads STATE, and saves a state at once
// HOME is a folder of the driver's own, where Mesen2 keeps its settings and
// writes its recent-games file when it stops. With no window, viewer, audio
// or input the core makes no device of any kind. The emulation runs on a
// thread of its own; it is paused before a load so that no frame runs between
// the load and the save that follows: the state saved holds what was loaded.
// Plain libc and dlopen; nothing of the editor.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Core/Shared/TimingInfo.h, returned by value.
struct TimingInfo {
    double fps;
    uint64_t masterClock;
    uint32_t masterClockRate;
    uint32_t frameCount;
    uint32_t scanlineCount;
    int32_t firstScanline;
    uint32_t cycleCount;
};

constexpr uint8_t kSnesCpu = 0;  // CpuType::Snes
// The ROM writes its pattern in its first frame; a few more make sure.
constexpr uint32_t kFramesBeforeSave = 10;
constexpr int kTimeoutSeconds = 60;

struct Core {
    void *handle = nullptr;
    void (*initDll)();
    void (*initializeEmu)(const char *, void *, void *, bool, bool, bool, bool);
    bool (*loadRom)(char *, char *);
    TimingInfo (*getTimingInfo)(uint8_t);
    void (*saveStateFile)(char *);
    void (*loadStateFile)(char *);
    void (*pause)();
    void (*stop)();
    void (*release)();
};

int fail(const std::string &what)
{
    std::fprintf(stderr, "mesen2_driver: %s\n", what.c_str());
    return 1;
}

template <typename F>
bool find(void *handle, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function)
        std::fprintf(stderr, "mesen2_driver: the core has no %s\n", name);
    return function != nullptr;
}

bool open(const char *path, Core &core)
{
    core.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!core.handle) {
        std::fprintf(stderr, "mesen2_driver: cannot load %s: %s\n", path, dlerror());
        return false;
    }
    return find(core.handle, "InitDll", core.initDll) && find(core.handle, "InitializeEmu", core.initializeEmu)
           && find(core.handle, "LoadRom", core.loadRom) && find(core.handle, "GetTimingInfo", core.getTimingInfo)
           && find(core.handle, "SaveStateFile", core.saveStateFile) && find(core.handle, "LoadStateFile", core.loadStateFile)
           && find(core.handle, "Pause", core.pause) && find(core.handle, "Stop", core.stop)
           && find(core.handle, "Release", core.release);
}

uint32_t frames(const Core &core) { return core.getTimingInfo(kSnesCpu).frameCount; }

bool waitForFrames(const Core &core, uint32_t count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    while (frames(core) < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Pausing takes effect at the end of a frame: paused once the frame counter stands still.
bool waitForPause(const Core &core)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    uint32_t last = frames(core);
    for (int still = 0; still < 20;) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint32_t now = frames(core);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return true;
}

bool exists(const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 3 ? argv[3] : "";
    if (!((command == "make" && argc == 6) || (command == "resave" && argc == 7))) {
        std::fprintf(stderr, "usage: %s CORE HOME make ROM OUT_STATE\n"
                             "       %s CORE HOME resave ROM STATE OUT_STATE\n", argv[0], argv[0]);
        return 2;
    }
    std::string rom = argv[4];
    std::string out = argv[argc - 1];
    Core core;
    if (!open(argv[1], core))
        return 1;
    core.initDll();
    core.initializeEmu(argv[2], nullptr, nullptr, false, true, true, true);
    if (!core.loadRom(rom.data(), nullptr))
        return fail("Mesen2 did not load the ROM " + rom);
    int status = 0;
    if (!waitForFrames(core, kFramesBeforeSave)) {
        status = fail("Mesen2 ran no frames");
    } else if (command == "make") {
        core.saveStateFile(out.data());
    } else {
        std::string state = argv[5];
        core.pause();
        if (!waitForPause(core)) {
            status = fail("Mesen2 did not pause");
        } else {
            // A load that fails says nothing headless: the state saved next tells.
            core.loadStateFile(state.data());
            core.saveStateFile(out.data());
        }
    }
    if (status == 0 && !exists(out.c_str()))
        status = fail("Mesen2 wrote no state to " + out);
    core.stop();
    core.release();
    return status;
}
