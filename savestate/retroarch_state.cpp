/*
 * Walks a RetroArch state to the core state inside it and identifies the core by its first bytes.
 * findRastateWram() checks the container's header, steps from block to block and hands the "MEM "
 * data to findCoreWram(), which can also be called directly on a bare core state. Both give the
 * WRAM offset relative to the source they were passed, and return an empty string or the problem.
 */
#include "savestate/retroarch_state.h"

#include "savestate/bsnes_blob.h"
#include "savestate/snes9x_snapshot.h"

#include <algorithm>

namespace savestate {

namespace {

constexpr int kHeaderLength = 8;
constexpr int kBlockHeaderLength = 8;

QString problem(const QString &what) { return QStringLiteral("it is a RetroArch save state, but %1").arg(what); }

// Rounds up to the next multiple of 8 by adding 7 and clearing the low three bits: 13 becomes 16,
// while 16 stays 16.
qint64 padded(qint64 length) { return (length + 7) & ~qint64(7); }

} // namespace

bool startsRastate(const QByteArray &head)
{
    return head.startsWith("RASTATE");
}

QString findCoreWram(const ByteSource &blob, qint64 &wram, const QString &holder)
{
    char start[8] = {};
    // A blob shorter than 8 bytes gives a shorter head, so the recognisers see only bytes that
    // were read.
    const qint64 n = std::min<qint64>(blob.size(), sizeof start);
    const QString error = blob.read(0, start, n);
    if (!error.isEmpty())
        return error;
    const QByteArray head(start, int(n));
    if (startsSnes9xSnapshot(head))
        return findSnes9xWram(blob, wram);
    if (startsBsnesBlob(head))
        return findBsnesWram(blob, wram);
    return QStringLiteral("it is %1, but of a core this editor does not know (it knows Snes9x and bsnes-mercury)").arg(holder);
}

QString findRastateWram(const ByteSource &state, qint64 &wram)
{
    const qint64 end = state.size();
    char header[kHeaderLength];
    if (QString error = readHeader(state, 0, header, kHeaderLength, problem); !error.isEmpty())
        return error;
    if (!startsRastate(QByteArray(header, kHeaderLength)))
        return problem(QStringLiteral("its header is damaged"));
    // Read as unsigned for the message, or a version byte above 127 would show as negative where
    // char is signed.
    if (header[7] != 1)
        return problem(QStringLiteral("of version %1, which this editor does not know (it knows 1)").arg(int(quint8(header[7]))));
    for (qint64 at = kHeaderLength; at < end;) {
        char block[kBlockHeaderLength];
        if (QString error = readHeader(state, at, block, kBlockHeaderLength, problem); !error.isEmpty())
            return error;
        const QByteArray name(block, 4);
        const qint64 length = le32(block + 4);
        const qint64 data = at + kBlockHeaderLength;
        if (name == "END ")
            break;
        // Compared without padding, so a last block that lacks its padding bytes still passes;
        // `at` then lands beyond `end` and the loop stops.
        if (length > end - data)
            return problem(QStringLiteral("its block \"%1\" of %2 bytes runs past the end of the state")
                               .arg(QString::fromLatin1(name).trimmed(), grouped(length)));
        if (name == "MEM ") {
            const SubSource core(state, data, length);
            const QString error = findCoreWram(core, wram, QStringLiteral("a RetroArch save state"));
            // The core's offset counts from the block's data, so the data's position is added:
            // with "MEM " as the first block, data starts at 16, and offset 100 in the core
            // becomes 116 in the state. After an error the value means nothing.
            wram += data;
            return error;
        }
        at = data + padded(length);
    }
    return problem(QStringLiteral("it holds no core state (no \"MEM\" block)"));
}

} // namespace savestate
