// Drives a libretro core (Debian's bsnes-mercury by default, or any core's
// .so) without a front end, for the real-emulator round trip. Same command
// line as every driver:
//   libretro_harness [--core PROFILE|PATH] make ROM OUT_STATE
//       runs the ROM until its pattern is in WRAM, writes retro_serialize()
//   libretro_harness [--core PROFILE|PATH] wram ROM STATE OUT_WRAM
//       loads STATE with retro_unserialize(), writes the 131,072 bytes of WRAM
//   libretro_harness [--core PROFILE|PATH] sram ROM OUT_SRM
//       runs the ROM as make does, then writes the core's save RAM as a front
//       end writes the game's battery save (RetroArch's *.srm)
// PROFILE is performance (default), balanced or accuracy. STATE may be the
// core's bare blob or an uncompressed RetroArch file ("RASTATE"), whose "MEM "
// block holds the blob. WRAM is what retro_get_memory_data shows; bsnes v115
// shows none, and its WRAM is read from a state it serializes there and then.
// Plain libc and dlopen; nothing of the editor.
#include "rom/pattern.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The part of libretro.h this harness needs.
constexpr unsigned kEnvGetSystemDirectory = 9;
constexpr unsigned kEnvSetPixelFormat = 10;
constexpr unsigned kEnvGetVariable = 15;
constexpr unsigned kEnvGetVariableUpdate = 17;
constexpr unsigned kEnvGetSaveDirectory = 31;
constexpr unsigned kMemorySaveRam = 0;
constexpr unsigned kMemorySystemRam = 2;

struct GameInfo {
    const char *path;
    const void *data;
    size_t size;
    const char *meta;
};

struct Core {
    void *handle = nullptr;
    void (*set_environment)(bool (*)(unsigned, void *));
    void (*set_video_refresh)(void (*)(const void *, unsigned, unsigned, size_t));
    void (*set_audio_sample)(void (*)(int16_t, int16_t));
    void (*set_audio_sample_batch)(size_t (*)(const int16_t *, size_t));
    void (*set_input_poll)(void (*)());
    void (*set_input_state)(int16_t (*)(unsigned, unsigned, unsigned, unsigned));
    void (*init)();
    bool (*load_game)(const GameInfo *);
    void (*run)();
    size_t (*serialize_size)();
    bool (*serialize)(void *, size_t);
    bool (*unserialize)(const void *, size_t);
    void *(*get_memory_data)(unsigned);
    size_t (*get_memory_size)(unsigned);
};

[[noreturn]] void fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("libretro_harness: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::exit(1);
}

std::string g_directory;

// What the cores ask for: Snes9x 1.63 and bsnes v115 refuse the game unless
// their pixel format is taken; the system folder matters only for BIOS files,
// which the test ROM needs none of, and the save folder (TMPDIR, which the
// test empties) only for cartridge RAM kept from an earlier run. Unknown
// requests are refused; for the savestate context (Snes9x 1.63 and 2010) that
// means a state is loaded as one from disk is, checked before it is applied.
bool environment(unsigned command, void *data)
{
    switch (command) {
    case kEnvGetSystemDirectory:
    case kEnvGetSaveDirectory:
        *static_cast<const char **>(data) = g_directory.c_str();
        return true;
    case kEnvSetPixelFormat:
        return true;
    case kEnvGetVariable:
        // No option set: every core takes its defaults. bsnes v115 reads the
        // value of any variable answered here without checking it for null.
        return false;
    case kEnvGetVariableUpdate:
        *static_cast<bool *>(data) = false;
        return true;
    default:
        return false;
    }
}

void videoRefresh(const void *, unsigned, unsigned, size_t) {}
void audioSample(int16_t, int16_t) {}
size_t audioSampleBatch(const int16_t *, size_t frames) { return frames; }
void inputPoll() {}
int16_t inputState(unsigned, unsigned, unsigned, unsigned) { return 0; }

template <typename F>
void bind(void *handle, F &function, const char *name)
{
    void *symbol = dlsym(handle, name);
    if (!symbol)
        fail("the core has no %s", name);
    function = reinterpret_cast<F>(symbol);
}

std::string corePath(const std::string &core)
{
    if (core.find('/') != std::string::npos)
        return core;
    if (core != "performance" && core != "balanced" && core != "accuracy")
        fail("unknown core profile '%s' (performance, balanced, accuracy, or a path)", core.c_str());
    return std::string(LIBRETRO_CORE_DIR) + "/bsnes_mercury_" + core + "_libretro.so";
}

Core openCore(const std::string &path)
{
    Core c;
    c.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!c.handle)
        fail("cannot load the core: %s", dlerror());
    bind(c.handle, c.set_environment, "retro_set_environment");
    bind(c.handle, c.set_video_refresh, "retro_set_video_refresh");
    bind(c.handle, c.set_audio_sample, "retro_set_audio_sample");
    bind(c.handle, c.set_audio_sample_batch, "retro_set_audio_sample_batch");
    bind(c.handle, c.set_input_poll, "retro_set_input_poll");
    bind(c.handle, c.set_input_state, "retro_set_input_state");
    bind(c.handle, c.init, "retro_init");
    bind(c.handle, c.load_game, "retro_load_game");
    bind(c.handle, c.run, "retro_run");
    bind(c.handle, c.serialize_size, "retro_serialize_size");
    bind(c.handle, c.serialize, "retro_serialize");
    bind(c.handle, c.unserialize, "retro_unserialize");
    bind(c.handle, c.get_memory_data, "retro_get_memory_data");
    bind(c.handle, c.get_memory_size, "retro_get_memory_size");
    c.set_environment(environment);
    c.set_video_refresh(videoRefresh);
    c.set_audio_sample(audioSample);
    c.set_audio_sample_batch(audioSampleBatch);
    c.set_input_poll(inputPoll);
    c.set_input_state(inputState);
    c.init();
    return c;
}

std::vector<unsigned char> readFile(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        fail("cannot open %s: %s", path, std::strerror(errno));
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        fail("cannot read %s", path);
    return bytes;
}

void writeFile(const char *path, const void *data, size_t size)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        fail("cannot create %s: %s", path, std::strerror(errno));
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        fail("cannot write %s", path);
}

uint32_t le32(const unsigned char *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The core's blob: the file itself, or the "MEM " block of a RASTATE file.
std::vector<unsigned char> coreBlob(const std::vector<unsigned char> &file, const char *path)
{
    static const unsigned char kMagic[8] = {'R', 'A', 'S', 'T', 'A', 'T', 'E', 1};
    if (file.size() < 8 || std::memcmp(file.data(), kMagic, 8) != 0)
        return file;
    size_t at = 8;
    while (file.size() - at >= 8) {
        const unsigned char *block = file.data() + at;
        const uint32_t length = le32(block + 4);
        if (length > file.size() - at - 8)
            fail("%s: block '%.4s' runs past the end", path, block);
        if (std::memcmp(block, "MEM ", 4) == 0)
            return std::vector<unsigned char>(block + 8, block + 8 + length);
        if (std::memcmp(block, "END ", 4) == 0)
            break;
        at += 8 + ((length + 7) & ~size_t{7});
        if (at > file.size())
            break;
    }
    fail("%s: RASTATE without a MEM block", path);
}

std::vector<unsigned char> serialize(const Core &core)
{
    const size_t size = core.serialize_size();
    std::vector<unsigned char> state(size);
    if (size == 0 || !core.serialize(state.data(), size))
        fail("retro_serialize failed");
    return state;
}

// The cartridge RAM the ROM's LoROM header asks for: 1 KiB << its RAM-size
// byte, as bsnes's heuristics read it.
size_t cartridgeRamSize(const std::vector<unsigned char> &rom)
{
    constexpr size_t kRamSizeByte = 0x7FD8;
    if (rom.size() <= kRamSizeByte)
        fail("the ROM is too short for a LoROM header");
    const unsigned shift = std::min(rom[kRamSizeByte] & 15u, 8u);
    return shift ? size_t{1024} << shift : 0;
}

// bsnes v115's state: "BST1", its 32-bit size, the version "115.1" in 16
// bytes, a 512-byte description and two flags; then the random generator,
// the cartridge's RAM, and WRAM.
constexpr size_t kBsnes115CartridgeRamAt = 644;

// Where WRAM is: the core's own memory when it shows it; otherwise (bsnes
// v115 answers nullptr and 0 to every memory query, cartridge RAM included)
// a copy from a state serialized now, behind the cartridge RAM the ROM asks for.
class Wram {
public:
    Wram(const Core &core, const std::vector<unsigned char> &rom) : core_(core)
    {
        memory_ = static_cast<unsigned char *>(core.get_memory_data(kMemorySystemRam));
        if (memory_ && core.get_memory_size(kMemorySystemRam) != test_rom::kWramSize)
            fail("the core shows %zu bytes of WRAM, not %d", core.get_memory_size(kMemorySystemRam),
                 test_rom::kWramSize);
        cartridgeRam_ = cartridgeRamSize(rom);
    }

    const unsigned char *now()
    {
        if (memory_)
            return memory_;
        const std::vector<unsigned char> state = serialize(core_);
        static const char kVersion[16] = "115.1";
        if (state.size() < 24 || std::memcmp(state.data(), "BST1", 4) != 0
            || std::memcmp(state.data() + 8, kVersion, sizeof kVersion) != 0)
            fail("the core shows no WRAM, and its state is no bsnes v115 state to read it from");
        const size_t at = kBsnes115CartridgeRamAt + cartridgeRam_;
        if (le32(state.data() + 4) != state.size() || state.size() < at + test_rom::kWramSize)
            fail("the bsnes v115 state of %zu bytes says it is %u bytes, or ends before WRAM", state.size(),
                 le32(state.data() + 4));
        copy_.assign(state.begin() + at, state.begin() + at + test_rom::kWramSize);
        return copy_.data();
    }

    bool fromState() const { return !memory_; }
    size_t cartridgeRam() const { return cartridgeRam_; }

private:
    const Core &core_;
    unsigned char *memory_ = nullptr;
    size_t cartridgeRam_ = 0;
    std::vector<unsigned char> copy_;
};

bool patternInWram(const unsigned char *wram)
{
    for (int i = 0; i < test_rom::kPatternLength; ++i) {
        if (wram[test_rom::kPatternWramOffset + i] != test_rom::patternByte(i))
            return false;
    }
    return true;
}

void loadGame(const Core &core, const char *romPath, const std::vector<unsigned char> &rom)
{
    const GameInfo game{romPath, rom.data(), rom.size(), nullptr};
    if (!core.load_game(&game))
        fail("the core refused the ROM %s", romPath);
}

// Runs the loaded ROM until its pattern is in WRAM, and a few frames more;
// the frames it ran.
int runToPattern(const Core &core, Wram &wram)
{
    // Before the first frame the pattern must not be there: where it then
    // appears is WRAM the ROM wrote, not bytes that merely look alike.
    if (patternInWram(wram.now()))
        fail("the pattern is in WRAM before the ROM ran");
    int frame = 0;
    while (frame < 600 && !patternInWram(wram.now())) {
        core.run();
        ++frame;
    }
    if (!patternInWram(wram.now()))
        fail("the pattern did not appear in WRAM within %d frames", frame);
    // A few frames more: the ROM must leave WRAM alone once the pattern is there.
    for (int i = 0; i < 10; ++i)
        core.run();
    if (!patternInWram(wram.now()))
        fail("WRAM changed after the pattern was written");
    return frame + 10;
}

int make(const Core &core, const char *romPath, const char *outPath)
{
    const std::vector<unsigned char> rom = readFile(romPath);
    loadGame(core, romPath, rom);
    Wram wram(core, rom);
    const int frames = runToPattern(core, wram);
    const std::vector<unsigned char> state = serialize(core);
    writeFile(outPath, state.data(), state.size());
    std::printf("state %zu bytes, cartridge RAM %zu bytes, WRAM %s, after %d frames\n", state.size(),
                wram.cartridgeRam(), wram.fromState() ? "read from states" : "shown by the core", frames);
    return 0;
}

int sram(const Core &core, const char *romPath, const char *outPath)
{
    const std::vector<unsigned char> rom = readFile(romPath);
    loadGame(core, romPath, rom);
    Wram wram(core, rom);
    runToPattern(core, wram);
    const void *data = core.get_memory_data(kMemorySaveRam);
    const size_t size = core.get_memory_size(kMemorySaveRam);
    if (!data || size == 0)
        fail("the core shows no save RAM");
    writeFile(outPath, data, size);
    std::printf("save RAM %zu bytes\n", size);
    return 0;
}

int wram(const Core &core, const char *romPath, const char *statePath, const char *outPath)
{
    const std::vector<unsigned char> rom = readFile(romPath);
    loadGame(core, romPath, rom);
    const std::vector<unsigned char> blob = coreBlob(readFile(statePath), statePath);
    Wram wram(core, rom);
    if (!core.unserialize(blob.data(), blob.size()))
        fail("the core refused the state %s (%zu bytes)", statePath, blob.size());
    writeFile(outPath, wram.now(), test_rom::kWramSize);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string core = "performance";
    int arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "--core") == 0) {
        core = argv[2];
        arg = 3;
    }
    const int left = argc - arg;
    const bool isMake = left == 3 && std::strcmp(argv[arg], "make") == 0;
    const bool isWram = left == 4 && std::strcmp(argv[arg], "wram") == 0;
    const bool isSram = left == 3 && std::strcmp(argv[arg], "sram") == 0;
    if (!isMake && !isWram && !isSram) {
        std::fprintf(stderr,
                     "usage: %s [--core performance|balanced|accuracy|PATH] make ROM OUT_STATE\n"
                     "       %s [--core ...] wram ROM STATE OUT_WRAM\n"
                     "       %s [--core ...] sram ROM OUT_SRM\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const char *tmp = std::getenv("TMPDIR");
    g_directory = tmp && *tmp ? tmp : "/tmp";
    const Core c = openCore(corePath(core));
    const int status = isMake   ? make(c, argv[arg + 1], argv[arg + 2])
                       : isSram ? sram(c, argv[arg + 1], argv[arg + 2])
                                : wram(c, argv[arg + 1], argv[arg + 2], argv[arg + 3]);
    // Leave without unloading: the cores' teardown is of no interest here, and
    // skipping it keeps a sanitized build from reporting the core's own leaks.
    std::fflush(nullptr);
    std::_Exit(status);
}
