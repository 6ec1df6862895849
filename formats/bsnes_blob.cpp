/*
 * Recognises bsnes-mercury state blobs and finds the WRAM in them. The start check claims a blob
 * by its first bytes; findBsnesWram() then reads the header, insists on the one known serializer
 * version, and matches the profile name to get the size from which the cartridge RAM's length
 * follows.
 */
#include "formats/bsnes_blob.h"

#include "formats/cartridge_ram.h"

namespace formats {

namespace {

constexpr int kProfileAt = 584;
constexpr int kProfileLength = 16;
constexpr int kHeaderLength = 600;
constexpr quint32 kVersion = 27;
// Where bsnes v115 keeps its total size, bsnes-mercury keeps a serializer
// version: a small number, far below the size of any state.
constexpr quint32 kVersionsBelow = 1000;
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

// Also handed to the shared helpers, so that their refusals open with the same words.
QString problem(const QString &what) { return QStringLiteral("it is a bsnes-mercury save state, but %1").arg(what); }

bool startsBsnesMercuryBlob(const QByteArray &head, qint64)
{
    // A head too short to hold the version is claimed here, because startsBsnesState() wants 8
    // bytes. From there the number decides: 999 belongs here, 1000 there.
    return head.startsWith("BST1") && (head.size() < 8 || le32(head.constData() + 4) < kVersionsBelow);
}

} // namespace

const CoreFormat kBsnesMercuryBlob{"bsnes-mercury", startsBsnesMercuryBlob, findBsnesWram};

Located findBsnesWram(const ByteSource &blob)
{
    const qint64 size = blob.size();
    char header[kHeaderLength];
    if (QString error = readHeader(blob, 0, header, kHeaderLength, problem); !error.isEmpty())
        return Located::refused(error);
    const quint32 version = le32(header + 4);
    if (version != kVersion)
        return Located::refused(problem(QStringLiteral("of serializer version %1, which this editor does not know (it knows %2)")
                                            .arg(version).arg(kVersion)));
    const char *name = header + kProfileAt;
    const Profile *profile = nullptr;
    for (const Profile &p : kProfiles) {
        if (holdsText(name, kProfileLength, p.name))
            profile = &p;
    }
    if (!profile)
        return Located::refused(problem(QStringLiteral("its emulation profile is none this editor knows (Performance, Balanced, Accuracy)")));
    // An Accuracy blob of 297,876 bytes is 8,192 above its base of 289,684, which puts WRAM at
    // 10,915 + 8,192 = 19,107.
    return wramAfterCartridgeRam(size, profile->sizeWithoutCartridgeRam, kWramWithoutCartridgeRam, problem);
}

} // namespace formats
