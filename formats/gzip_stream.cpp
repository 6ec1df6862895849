/*
 * Unpacks a whole gzip member into memory and packs changed content back behind the same header.
 * The GzipStream constructor measures the header, inflates the raw deflate data behind it and
 * checks the trailer against the result; the first failure leaves its reason in problem_ and ends
 * the work. Rewriting reuses the header length found there, so it has meaning only while problem()
 * is empty. GzipFile patches a copy of the content and has its stream pack that.
 */
#include "formats/gzip_stream.h"

#include "formats/byte_source.h"
#include "formats/zlib_codec.h"

#include <algorithm>
#include <utility>

namespace formats {

namespace {

constexpr int kTrailerLength = 8;  // CRC-32 and length of the content

QString gzipProblem(const QString &what) { return QStringLiteral("it is a gzip-compressed file, but %1").arg(what); }

// The length of a gzip member's header, or 0 where it is damaged or cut short.
int headerLength(const QByteArray &file)
{
    enum : quint8 { FHCRC = 2, FEXTRA = 4, FNAME = 8, FCOMMENT = 16 };
    // Refuses a method other than 8 (deflate) and a file with any of the three reserved flag bits
    // set.
    if (file.size() < 10 || quint8(file[2]) != 8 || (quint8(file[3]) & 0xE0))
        return 0;
    const quint8 flags = quint8(file[3]);
    qint64 at = 10;
    if (flags & FEXTRA) {
        if (file.size() - at < 2)
            return 0;
        // Length bytes 05 01 give 261, so the position moves on by 263. It may now lie past the
        // end of the file.
        at += 2 + (quint8(file[int(at)]) | quint8(file[int(at) + 1]) << 8);
    }
    for (const quint8 text : {FNAME, FCOMMENT}) {
        if (!(flags & text))
            continue;
        // Starting at the end of the file at most, a search after an overlong extra field finds
        // nothing and gives 0.
        const int end = file.indexOf('\0', int(std::min<qint64>(at, file.size())));
        if (end < 0)
            return 0;
        at = end + 1;
    }
    if (flags & FHCRC)
        at += 2;
    return at <= file.size() ? int(at) : 0;
}

// The level zlib packed at, as the header's XFL byte tells it: 2 for its
// best, 4 for its fastest, 0 for any other (Snes9x's gzopen writes 0, level 6).
int level(const QByteArray &file)
{
    switch (quint8(file[8])) {
    case 2:
        return 9;
    case 4:
        return 1;
    default:
        return 6;
    }
}

} // namespace

bool startsGzip(const QByteArray &head)
{
    return head.size() >= 2 && quint8(head[0]) == 0x1F && quint8(head[1]) == 0x8B;
}

GzipStream::GzipStream(QByteArray bytes, DeclaredLengthOf declared)
    : file_(std::move(bytes))
{
    const QByteArray &file = file_;
    headerLength_ = headerLength(file);
    if (headerLength_ == 0) {
        problem_ = gzipProblem(QStringLiteral("its header is damaged or cut short"));
        return;
    }
    const char *data = file.constData() + headerLength_;
    const qint64 length = file.size() - headerLength_;
    qint64 consumed = 0;
    // Unpacked past kMaxUnpackedSize only as far as the content's own first bytes say it goes.
    DeclaredLength said;
    // The answer is kept in `said` so that the TooLarge branch can choose its message. A refused
    // or excessive length is passed on as 0.
    const LimitPast past = [&said, declared](const QByteArray &head) {
        said = declared(head);
        return said.problem.isEmpty() && said.length <= kMaxDeclaredUnpackedSize ? said.length : 0;
    };
    const Inflated result = inflateStream(data, length, kRawDeflate, kMaxUnpackedSize, content_, consumed,
                                          declared ? past : LimitPast());
    if (result == Inflated::TooLarge) {
        // A content that declares 300 MiB gets the last message, as does one for which nothing was
        // declared.
        if (!said.problem.isEmpty()) {
            problem_ = said.problem;
        } else if (said.length > kMaxUnpackedSize && said.length <= kMaxDeclaredUnpackedSize) {
            problem_ = gzipProblem(QStringLiteral("it unpacks to more than the %1 bytes the save state in it says it holds; it is damaged")
                                       .arg(grouped(said.length)));
        } else {
            problem_ = gzipProblem(QStringLiteral("it unpacks to more than the 16 MiB any save state needs; it is damaged or no save state"));
        }
        return;
    }
    // With eight bytes left after the stream, both trailer reads below stay inside the file.
    if (result == Inflated::Damaged || length - consumed < kTrailerLength) {
        problem_ = gzipProblem(QStringLiteral("its compressed data is damaged or cut short"));
        return;
    }
    const qint64 trailer = headerLength_ + consumed;
    if (le32(file.constData() + trailer) != crc32Of(content_)
        || le32(file.constData() + trailer + 4) != quint32(content_.size())) {
        problem_ = gzipProblem(QStringLiteral("its data does not match its checksum; it is damaged"));
        return;
    }
    // rewritten() writes nothing after the trailer, so bytes found there would be lost in a save.
    if (file.size() - trailer != kTrailerLength)
        problem_ = gzipProblem(QStringLiteral("%1 bytes follow its compressed data").arg(grouped(file.size() - trailer - kTrailerLength)));
}

QString GzipStream::rewritten(const QByteArray &content, QByteArray &file) const
{
    const QByteArray packed = deflateStream(content, kRawDeflate, level(file_));
    // Even empty content deflates to some bytes, so an empty result can only mean failure; `file`
    // is then left as it was.
    if (packed.isEmpty())
        return QStringLiteral("the changed data could not be compressed");
    file = file_.left(headerLength_) + packed;
    // Both numbers go out lowest byte first, as the constructor reads them.
    for (const quint32 value : {crc32Of(content), quint32(content.size())}) {
        for (int b = 0; b < 4; ++b)
            file.append(char((value >> (8 * b)) & 0xFF));
    }
    return {};
}

QString GzipFile::rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const
{
    QByteArray content = gzip_.content();
    // As many bytes go out as come in, so a range inside the content keeps its length.
    content.replace(int(offset), int(bytes.size()), bytes);
    return gzip_.rewritten(content, file);
}

} // namespace formats
