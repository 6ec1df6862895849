/*
 * Finds the work RAM in a RetroArch state by stepping from block to block until the core's own
 * state, which it hands to locateCoreState. The offset that comes back is shifted to count from
 * the start of the whole state.
 */
#include "formats/retroarch_state.h"

#include "formats/format_table.h"

namespace formats {

namespace {

constexpr int kHeaderLength = 8;
constexpr int kBlockHeaderLength = 8;

QString problem(const QString &what) { return QStringLiteral("it is a RetroArch save state, but %1").arg(what); }

// Rounds up to a multiple of 8: 5 gives 8, 8 stays 8.
qint64 padded(qint64 length) { return (length + 7) & ~qint64(7); }

bool startsRastate(const QByteArray &head, qint64)
{
    return head.startsWith("RASTATE");
}

} // namespace

const CoreFormat kRetroArchState{"RetroArch", startsRastate, findRastateWram};

Located findRastateWram(const ByteSource &state)
{
    const qint64 end = state.size();
    char header[kHeaderLength];
    if (QString error = readHeader(state, 0, header, kHeaderLength, problem); !error.isEmpty())
        return Located::refused(error);
    if (!startsRastate(QByteArray(header, kHeaderLength), end))
        return Located::refused(problem(QStringLiteral("its header is damaged")));
    if (header[7] != 1)
        return Located::refused(problem(QStringLiteral("of version %1, which this editor does not know (it knows 1)").arg(int(quint8(header[7])))));
    for (qint64 at = kHeaderLength; at < end;) {
        char block[kBlockHeaderLength];
        if (QString error = readHeader(state, at, block, kBlockHeaderLength, problem); !error.isEmpty())
            return Located::refused(error);
        const QByteArray name(block, 4);
        const qint64 length = le32(block + 4);
        const qint64 data = at + kBlockHeaderLength;
        // Tested before the length, so the closing block's length does not matter.
        if (name == "END ")
            break;
        if (length > end - data)
            return Located::refused(problem(QStringLiteral("its block \"%1\" of %2 bytes runs past the end of the state")
                                                .arg(QString::fromLatin1(name).trimmed(), grouped(length))));
        // The core sees only its own block. For a first block at 8 the data starts at 16, so work
        // RAM at 100 within it is 116 here.
        if (name == "MEM ")
            return locateCoreState(SubSource(state, data, length)).shifted(data);
        // May pass the end when the last block lacks its padding; the loop then simply stops.
        at = data + padded(length);
    }
    return Located::refused(problem(QStringLiteral("it holds no core state (no \"MEM\" block)")));
}

} // namespace formats
