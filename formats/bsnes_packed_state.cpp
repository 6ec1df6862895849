/*
 * Unpacks a state from its 12-byte header, run-length packed body and trailing preview, and builds
 * the same layout again around edited content. The constructor keeps the packed bytes as well as
 * the unpacked ones, because repacked() takes the preview from them. Finding WRAM is left to the
 * plain bsnes format, applied to the unpacked content.
 */
#include "formats/bsnes_packed_state.h"

#include "formats/bsnes_state.h"
#include "formats/core_format.h"
#include "formats/nall_rle.h"
#include "formats/zlib_codec.h"

#include <algorithm>
#include <utility>

namespace formats {

namespace {

constexpr quint32 kSignature = 0x5A220000;
constexpr int kHeaderLength = 12;

void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int b = 0; b < 4; ++b)
        bytes.append(char((value >> (8 * b)) & 0xFF));
}

} // namespace

bool startsPackedBsnesState(const QByteArray &head)
{
    return head.size() >= 4 && le32(head.constData()) == kSignature;
}

BsnesPackedState::BsnesPackedState(QByteArray packed)
    : packed_(std::move(packed))
{
    if (packed_.size() < kHeaderLength || !startsPackedBsnesState(packed_)) {
        problem_ = QStringLiteral("ends within its header");
        return;
    }
    const qint64 stateLength = le32(packed_.constData() + 4);
    const qint64 previewLength = le32(packed_.constData() + 8);
    const qint64 held = packed_.size() - kHeaderLength;
    // Both lengths are 32-bit values widened to 64 bits, so the sum cannot wrap. A state of 1,000
    // bytes and a preview of 200 need a file of exactly 1,212.
    if (stateLength + previewLength != held) {
        problem_ = QStringLiteral("says it packs %1 bytes of state and %2 of preview, and holds %3; it is damaged")
                       .arg(grouped(stateLength), grouped(previewLength), grouped(held));
        return;
    }
    QByteArray state;
    qint64 consumed = 0;
    const RleUnpacked result = rleUnpack(packed_.constData() + kHeaderLength, stateLength, 1, kMaxUnpackedSize, state, consumed);
    if (result == RleUnpacked::TooLarge) {
        // The claimed size is an unsigned 64-bit value from the file; capping it at 2^62 keeps it
        // from turning negative in the message.
        problem_ = QStringLiteral("says its state unpacks to %1 bytes, more than the 16 MiB any save state needs; "
                                  "it is damaged").arg(grouped(qint64(std::min<quint64>(le64(packed_.constData() + kHeaderLength),
                                                                                        quint64(1) << 62))));
        return;
    }
    // Unpacking must use up the state's bytes exactly; leftovers mean the recorded length and the
    // packed data disagree.
    if (result == RleUnpacked::Damaged || consumed != stateLength) {
        problem_ = QStringLiteral("holds a packed state that is damaged or cut short");
        return;
    }
    content_ = MemorySource(state);
}

QByteArray BsnesPackedState::repacked(const QByteArray &content) const
{
    Q_ASSERT(problem_.isEmpty());
    const QByteArray state = rlePack(content, 1);
    // The preview is copied unchanged from the end of the old file, but the state's length is
    // written anew, since edited content may pack to a different size.
    const qint64 previewLength = le32(packed_.constData() + 8);
    QByteArray packed;
    packed.reserve(int(kHeaderLength + state.size() + previewLength));
    appendLe32(packed, kSignature);
    appendLe32(packed, quint32(state.size()));
    appendLe32(packed, quint32(previewLength));
    packed += state;
    packed.append(packed_.constData() + packed_.size() - previewLength, int(previewLength));
    return packed;
}

Located findPackedBsnesWram(const ByteSource &content)
{
    QByteArray head;
    if (QString error = readHead(content, head); !error.isEmpty())
        return Located::refused(error);
    if (!kBsnesState.recognises(head, content.size())) {
        return Located::refused(QStringLiteral("it is a standalone bsnes save state, but the state it packs is none of bsnes "
                                               "v115 (\"BST1\" and its size)"));
    }
    // The position found counts from the start of the unpacked state, not of the packed file.
    return kBsnesState.locate(content);
}

} // namespace formats
