#include "savestate/bsnes_blob.h"

#include "savestate/field_map.h"

#include <cstring>

namespace savestate {

namespace {

constexpr int kProfileAt = 584;
constexpr int kHeaderLength = 600;
constexpr quint32 kVersion = 27;
// WRAM lies at this offset plus the cartridge RAM's size, in every profile.
constexpr qint64 kWramWithoutCartridgeRam = 10915;

struct Profile {
    const char *name;
    qint64 sizeWithoutCartridgeRam;
};
constexpr Profile kProfiles[] = {
    {"Performance", 320941},
    {"Balanced", 375848},
    {"Accuracy", 289684},
};

// Cartridge RAM comes in powers of two from 1 KiB to 512 KiB, or not at all.
bool cartridgeRamSize(qint64 n)
{
    return n == 0 || (n >= 1024 && n <= 512 * 1024 && (n & (n - 1)) == 0);
}

QString problem(const QString &what) { return QStringLiteral("it is a bsnes-mercury save state, but %1").arg(what); }

} // namespace

bool startsBsnesBlob(const QByteArray &head)
{
    return head.startsWith("BST1");
}

QString findBsnesWram(const ByteSource &blob, qint64 &wram)
{
    const qint64 size = blob.size();
    char header[kHeaderLength];
    if (QString error = readHeader(blob, 0, header, kHeaderLength, problem); !error.isEmpty())
        return error;
    const quint32 version = le32(header + 4);
    if (version != kVersion)
        return problem(QStringLiteral("of serializer version %1, which this editor does not know (it knows %2)")
                           .arg(version).arg(kVersion));
    const char *name = header + kProfileAt;
    const Profile *profile = nullptr;
    for (const Profile &p : kProfiles) {
        // The name fills the field up to zero bytes.
        char field[16] = {};
        std::memcpy(field, p.name, std::strlen(p.name));
        if (std::memcmp(name, field, sizeof field) == 0)
            profile = &p;
    }
    if (!profile)
        return problem(QStringLiteral("its emulation profile is none this editor knows (Performance, Balanced, Accuracy)"));
    const qint64 cartridgeRam = size - profile->sizeWithoutCartridgeRam;
    // A wrong guess would shift WRAM silently, and the emulator would still load it.
    if (!cartridgeRamSize(cartridgeRam)) {
        return problem(QStringLiteral("its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                      "the game's memory lies is unknown")
                           .arg(grouped(size)));
    }
    wram = kWramWithoutCartridgeRam + cartridgeRam;
    Q_ASSERT(wram + kWramSize <= size);
    return {};
}

} // namespace savestate
