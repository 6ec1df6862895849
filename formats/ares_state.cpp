#include "formats/ares_state.h"

#include "formats/cartridge_ram.h"

#include <QList>

#include <algorithm>
#include <iterator>

namespace formats {

namespace {

constexpr int kSynchronizedAt = 4;
constexpr int kVersionAt = 5;
constexpr int kVersionLength = 16;
constexpr int kVideoFlagAt = kVersionAt + kVersionLength + 512;
constexpr qint64 kRandomLength = 20;
// The processor's part before WRAM: the 65816's registers (48 bytes), its
// thread's frequency, scalar and clock (8 bytes each) and the video counter (26).
constexpr qint64 kProcessorLength = 98;
constexpr qint64 kClockBeforeWram = 50;

// ares sets a thread's frequency to the clock rounded (Colorburst NTSC x 6,
// PAL x 4.8) and its scalar to (2^63 - 1) / frequency.
constexpr quint64 kSecond = ~quint64(0) >> 1;
constexpr quint64 kFrequencies[] = {21477273, 21281370};

// Every version ares has written for the Super Famicom, and what follows WRAM
// there at the least, for the fast and the accurate video processor, where it
// was measured with that version's own core.
struct AresVersion {
    const char *name;
    bool videoFlag;  // from "127" on, the header's last byte says which video processor wrote it
    qint64 afterWram[2];
};
constexpr AresVersion kVersions[] = {
    {"125", false, {134225, 139633}},  // v126, Debian 12's (the video processor is chosen when ares is built)
    {"127", true, {}},
    {"128", true, {}},
    {"129", true, {}},
    {"130", true, {}},
    {"131", true, {}},
    {"v131", true, {}},    // v132 to v143
    {"v143.1", true, {}},  // v144
    {"v144", true, {}},    // v145 to v147
    {"v146", true, {134229, 139637}},  // v148
};
// A later version is taken where it is laid out as v146 is: its processor's
// clock 50 bytes before WRAM, and after WRAM exactly what v146 writes.
constexpr const AresVersion &kLast = kVersions[std::size(kVersions) - 1];
constexpr int kLastMajor = 146;
// Where a version was not measured: every version writes at least the video
// processor's 64 KiB of VRAM and 512 bytes of colours, and the sound
// processor's 64 KiB of RAM, after WRAM.
constexpr qint64 kLeastAfterWram = 65536 + 512 + 65536;

QString problem(const QString &what) { return QStringLiteral("it is an ares save state, but %1").arg(what); }

// The version string, as ares reads it: up to its first zero byte; empty
// where its 16 bytes hold none.
QByteArray versionIn(const char *field)
{
    const int n = int(qstrnlen(field, kVersionLength));
    return n < kVersionLength ? QByteArray(field, n) : QByteArray();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "v146" as 146 and 0, "v143.1" as 143 and 1; false for any other text.
bool versionNumber(const QByteArray &version, int &major, int &minor)
{
    const QList<QByteArray> parts = version.mid(1).split('.');
    if (!version.startsWith('v') || parts.size() > 2)
        return false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part.size() > 6 || !std::all_of(part.begin(), part.end(), isDigit))
            return false;
    }
    major = parts[0].toInt();
    minor = parts.size() == 2 ? parts[1].toInt() : 0;
    return true;
}

const AresVersion *knownVersion(const QByteArray &version)
{
    for (const AresVersion &v : kVersions) {
        if (version == v.name)
            return &v;
    }
    return nullptr;
}

bool isLater(const QByteArray &version)
{
    int major = 0;
    int minor = 0;
    return versionNumber(version, major, minor) && (major > kLastMajor || (major == kLastMajor && minor > 0));
}

// "BST1", the flag, and a version such as "125" or "v146".
bool startsAresState(const QByteArray &head, qint64 size)
{
    if (!head.startsWith("BST1") || head.size() < 7 || quint8(head[kSynchronizedAt]) > 1)
        return false;
    // bsnes v115 keeps its size where ares keeps the flag and the version's first letters.
    if (head.size() >= 8 && le32(head.constData() + 4) == size)
        return false;
    return (head[kVersionAt] == 'v' || isDigit(head[kVersionAt])) && isDigit(head[kVersionAt + 1]);
}

bool isProcessorClock(const char *bytes)
{
    for (const quint64 frequency : kFrequencies) {
        if (le64(bytes) == frequency && le64(bytes + 8) == kSecond / frequency)
            return true;
    }
    return false;
}

} // namespace

const CoreFormat kAresState{"ares", startsAresState, findAresWram};

bool isAresStateOfAnotherSystem(const QByteArray &head)
{
    if (!startsAresState(head, -1) || head.size() < kVersionAt + kVersionLength)
        return false;
    const QByteArray version = versionIn(head.constData() + kVersionAt);
    int major = 0;
    int minor = 0;
    return !knownVersion(version) && versionNumber(version, major, minor) && !isLater(version);
}

Located findAresWram(const ByteSource &state)
{
    const qint64 size = state.size();
    char header[kVideoFlagAt + 1];
    if (QString error = readHeader(state, 0, header, kVideoFlagAt, problem); !error.isEmpty())
        return Located::refused(error);
    if (size > kVideoFlagAt) {
        if (QString error = state.read(kVideoFlagAt, header + kVideoFlagAt, 1); !error.isEmpty())
            return Located::refused(error);
    }
    const QByteArray version = versionIn(header + kVersionAt);
    if (header[kSynchronizedAt] != 1)
        return Located::refused(problem(QStringLiteral("one ares keeps for rewinding, which it never saves to a file; this editor cannot edit it")));
    const AresVersion *known = knownVersion(version);
    if (!known && !isLater(version)) {
        return Located::refused(QStringLiteral("it is an ares save state of version \"%1\", which this editor does not know (it knows "
                                               "those of ares v126 to v148: 125, 127 to 131, v131, v143.1, v144 and v146)")
                                    .arg(shownText(header + kVersionAt, kVersionLength)));
    }
    const AresVersion &layout = known ? *known : kLast;
    int accurate = -1;
    if (layout.videoFlag) {
        if (size == kVideoFlagAt)
            return Located::refused(problem(QStringLiteral("it ends within its header")));
        accurate = quint8(header[kVideoFlagAt]);
        if (accurate > 1) {
            return Located::refused(problem(QStringLiteral("the byte that says which video processor wrote it is %1, neither 0 "
                                                           "nor 1; it is damaged").arg(accurate)));
        }
    }

    const qint64 wramWithoutCartridgeRam = kVideoFlagAt + (layout.videoFlag ? 1 : 0) + kRandomLength + kProcessorLength;
    if (size < wramWithoutCartridgeRam - kClockBeforeWram + 16) {
        return Located::refused(problem(QStringLiteral("it is cut short: it is %1 bytes long, and ends before the game's memory")
                                            .arg(grouped(size))));
    }
    qint64 wram = -1;
    int places = 0;
    for (const qint64 cartridgeRam : kCartridgeRamSizes) {
        const qint64 clockAt = wramWithoutCartridgeRam + cartridgeRam - kClockBeforeWram;
        char clock[16];
        if (clockAt + qint64(sizeof clock) > size)
            break;
        if (QString error = state.read(clockAt, clock, sizeof clock); !error.isEmpty())
            return Located::refused(error);
        if (isProcessorClock(clock)) {
            ++places;
            wram = wramWithoutCartridgeRam + cartridgeRam;
        }
    }
    const qint64 after = size - wram - kWramSize;
    if (!known && (places != 1 || after != layout.afterWram[accurate])) {
        return Located::refused(QStringLiteral("it is an ares save state of version \"%1\", which is laid out as none this editor "
                                               "knows (it knows those of ares v126 to v148, and later ones laid out as v146)")
                                    .arg(QString::fromLatin1(version)));
    }
    if (places == 0) {
        return Located::refused(QStringLiteral("it is an ares save state of another system, or a damaged one: the Super "
                                               "Famicom's processor is nowhere ares puts it"));
    }
    if (places > 1) {
        return Located::refused(problem(QStringLiteral("the Super Famicom's processor fits %1 of the places ares may put it, so the "
                                                       "cartridge RAM's size, and with it where the game's memory lies, is not certain")
                                            .arg(places)));
    }

    const qint64 measured = accurate < 0 ? std::min(layout.afterWram[0], layout.afterWram[1]) : layout.afterWram[accurate];
    const qint64 least = measured > 0 ? measured : kLeastAfterWram;
    if (after < least) {
        return Located::refused(problem(QStringLiteral("it is cut short: it is %1 bytes long, where ares writes %2 or more")
                                            .arg(grouped(size), grouped(wram + kWramSize + least))));
    }
    return Located::at(wram);
}

} // namespace formats
