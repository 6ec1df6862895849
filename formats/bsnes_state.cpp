#include "formats/bsnes_state.h"

#include "formats/cartridge_ram.h"

namespace formats {

namespace {

constexpr int kVersionAt = 8;
constexpr int kVersionLength = 16;
constexpr int kHeaderLength = 538;
// Serializer versions are small numbers; a total size never is.
constexpr quint32 kSizesFrom = 1000;
constexpr qint64 kWramWithoutCartridgeRam = 644;
// A plain cartridge's state without cartridge RAM, as the v115 core writes it.
constexpr qint64 kSizeWithoutCartridgeRam = 282231;
// What each version writes the same way: v115's release, its libretro core, bsnes-hd.
constexpr const char *kVersions[] = {"115", "115.1", "114.2"};

QString problem(const QString &what) { return QStringLiteral("it is a bsnes save state, but %1").arg(what); }

bool startsBsnesState(const QByteArray &head, qint64)
{
    return head.startsWith("BST1") && head.size() >= 8 && le32(head.constData() + 4) >= kSizesFrom;
}

} // namespace

const CoreFormat kBsnesState{"bsnes", startsBsnesState, findBsnesStateWram};

Located findBsnesStateWram(const ByteSource &state)
{
    const qint64 size = state.size();
    char header[kHeaderLength];
    if (QString error = readHeader(state, 0, header, kHeaderLength, problem); !error.isEmpty())
        return Located::refused(error);
    const qint64 said = le32(header + 4);
    if (said != size) {
        return Located::refused(problem(QStringLiteral("its header says it is %1 bytes long, and it is %2; it is cut short or damaged")
                                            .arg(grouped(said), grouped(size))));
    }
    const char *version = header + kVersionAt;
    bool known = false;
    for (const char *v : kVersions)
        known = known || holdsText(version, kVersionLength, v);
    if (!known) {
        return Located::refused(problem(QStringLiteral("of version \"%1\", which this editor does not know (it knows 115, 115.1 and 114.2)")
                                            .arg(shownText(version, kVersionLength))));
    }
    return wramAfterCartridgeRam(size, kSizeWithoutCartridgeRam, kWramWithoutCartridgeRam, problem);
}

} // namespace formats
