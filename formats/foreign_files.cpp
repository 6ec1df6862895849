#include "formats/foreign_files.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace formats {

namespace {

// Bytes that lie at a fixed place of a file of some kind.
struct Mark {
    qint64 at = 0;
    const char *bytes = nullptr;
    int length = 0;  // 0: no mark
};

template <std::size_t N>
constexpr Mark mark(qint64 at, const char (&bytes)[N])
{
    return {at, bytes, int(N - 1)};
}

// The file's bytes at the few places the checks look: from its first bytes,
// read already, where they hold them; otherwise read from the file, each
// place once. A place beyond the file's end holds nothing, so no check there matches.
class Places final {
public:
    Places(const QByteArray &head, const ByteSource &file) : head_(head), file_(file) {}

    const QByteArray &head() const { return head_; }
    // A read that failed; once it has, every place holds nothing.
    const QString &problem() const { return problem_; }

    // Up to `length` bytes from `offset`, fewer where the file ends sooner.
    QByteArray at(qint64 offset, int length)
    {
        const qint64 available = std::min<qint64>(length, file_.size() - offset);
        if (offset < 0 || available <= 0 || !problem_.isEmpty())
            return {};
        if (offset + available <= head_.size())
            return head_.mid(int(offset), int(available));
        for (const Read &r : read_) {
            if (offset >= r.offset && offset + available <= r.offset + r.bytes.size())
                return r.bytes.mid(int(offset - r.offset), int(available));
        }
        QByteArray bytes(int(available), Qt::Uninitialized);
        problem_ = file_.read(offset, bytes.data(), available);
        if (!problem_.isEmpty())
            return {};
        read_.push_back({offset, bytes});
        return bytes;
    }

    bool holds(const Mark &m) { return m.length == 0 || at(m.at, m.length) == QByteArray::fromRawData(m.bytes, m.length); }

private:
    struct Read {
        qint64 offset;
        QByteArray bytes;
    };

    const QByteArray &head_;
    const ByteSource &file_;
    std::vector<Read> read_;  // the places read beyond the head
    QString problem_;
};

quint8 byteAt(const QByteArray &bytes, int i) { return i < bytes.size() ? quint8(bytes[i]) : 0; }

quint32 le16(const char *bytes) { return quint8(bytes[0]) | quint32(quint8(bytes[1])) << 8; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ares: "BST1", a one-byte flag, then its version string, such as "v144.1".
bool isAresState(Places &file)
{
    const QByteArray &h = file.head();
    return h.size() >= 8 && (h[4] == 0 || h[4] == 1) && h[5] == 'v' && isDigit(h[6]) && isDigit(h[7]);
}

// Standalone bsnes keeps its states in an uncompressed ZIP archive whose
// entries are named "Quick/Slot 1.bst" and so on; the first entry's name
// follows the 30-byte header of its local file record.
bool isBsnesArchive(Places &file)
{
    const QByteArray &h = file.head();
    if (h.size() < 30)
        return false;
    const int nameLength = quint8(h[26]) | quint8(h[27]) << 8;
    const QByteArray name = h.mid(30, nameLength);
    return name.startsWith("Quick/") || name.startsWith("Slot ") || name.endsWith(".bst");
}

// JPEG: the start-of-image marker, then the first segment's marker: an
// application segment (JFIF, Exif...), a quantization or Huffman table, a
// comment, or a frame.
bool isJpegSegment(Places &file)
{
    const quint8 marker = byteAt(file.head(), 3);
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB || marker == 0xFE || marker == 0xC0 || marker == 0xC4;
}

// bzip2: "BZh", the block size, then a block's or the stream's end's 48-bit magic.
bool isBzip2Block(Places &file)
{
    const QByteArray &h = file.head();
    return h.size() >= 10 && h[3] >= '1' && h[3] <= '9'
           && (h.mid(4, 6) == QByteArray("\x31\x41\x59\x26\x53\x59", 6) || h.mid(4, 6) == QByteArray("\x17\x72\x45\x38\x50\x90", 6));
}

// An ID3v2 tag: major version 2 to 4, a revision, flags whose low bits are
// unused, and a size in four bytes of seven bits each.
bool isId3Tag(Places &file)
{
    const QByteArray &h = file.head();
    if (h.size() < 10 || h[3] < 2 || h[3] > 4 || quint8(h[4]) == 0xFF || (h[5] & 0x0F) != 0)
        return false;
    return std::none_of(h.constData() + 6, h.constData() + 10, [](char c) { return quint8(c) & 0x80; });
}

// A Windows program: "MZ", and at the place the 32-bit pointer at 0x3C gives, "PE\0\0".
bool isWindowsProgram(Places &file)
{
    const QByteArray pointer = file.at(0x3C, 4);
    if (pointer.size() < 4)
        return false;
    const qint64 at = qint64(le16(pointer.constData())) | qint64(le16(pointer.constData() + 2)) << 16;
    return file.at(at, 4) == QByteArray("PE\0\0", 4);
}

// A SNES game image's internal header: 64 bytes at $FFC0 of the bank the
// console starts in, which lies at 0x7FC0 of a LoROM image, 0xFFC0 of a HiROM
// one and 0x40FFC0 of an ExHiROM one; 512 bytes further on where a copier's
// header comes first.
constexpr qint64 kGameHeaderPlaces[] = {0x7FC0, 0xFFC0, 0x40FFC0};
constexpr int kCopierHeaderLength = 512;
constexpr int kGameHeaderLength = 64;
constexpr int kTitleLength = 21;

// The title in ASCII or JIS X 0201 katakana, padded with spaces or zeros; a
// map mode the console knows (LoROM, HiROM, ExHiROM, SA-1, S-DD1, SPC7110,
// each slow or fast); 32 KiB to 8 MiB of ROM and at most 128 KiB of RAM; the
// checksum and its complement, which add up to 0xFFFF; and the reset vector
// pointing into ROM.
bool isGameHeader(const char *h)
{
    for (int i = 0; i < kTitleLength; ++i) {
        const quint8 c = quint8(h[i]);
        if (c != 0 && (c < 0x20 || c > 0x7E) && (c < 0xA1 || c > 0xDF))
            return false;
    }
    const quint8 mapMode = quint8(h[0x15]);
    const quint8 kind = mapMode & 0x0F;
    const bool knownMap = (mapMode & 0xE0) == 0x20 && (kind <= 3 || kind == 5 || kind == 0xA);
    const quint8 romSize = quint8(h[0x17]);
    const quint8 ramSize = quint8(h[0x18]);
    return le16(h + 0x1C) + le16(h + 0x1E) == 0xFFFF && knownMap && romSize >= 5 && romSize <= 13 && ramSize <= 7
           && le16(h + 0x3C) >= 0x8000;
}

bool isSnesGameImage(Places &file)
{
    for (const qint64 place : kGameHeaderPlaces) {
        // One read for both: the header, and where a copier's header moves it.
        const QByteArray bytes = file.at(place, kCopierHeaderLength + kGameHeaderLength);
        for (const int skip : {0, kCopierHeaderLength}) {
            if (bytes.size() >= skip + kGameHeaderLength && isGameHeader(bytes.constData() + skip))
                return true;
        }
    }
    return false;
}

// Text as people write it: every character printable, or a tab, line or page break.
bool isPrintableText(QStringDecoder::Encoding encoding, const QByteArray &bytes)
{
    // Stateful: a character the first bytes cut in two is no error. A
    // byte-order mark at the start is dropped.
    QStringDecoder decoder(encoding);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.isEmpty())
        return false;
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(), [](uint c) {
        return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || QChar::isPrint(char32_t(c));
    });
}

bool isUtf8Text(Places &file)
{
    // A control character other than a tab or a break ends it at once: most files are no text.
    const QByteArray &head = file.head();
    const bool control = std::any_of(head.begin(), head.end(), [](char c) {
        const quint8 b = quint8(c);
        return (b < 0x20 && (b < '\t' || b > '\r')) || b == 0x7F;
    });
    return !control && isPrintableText(QStringDecoder::Utf8, head);
}
bool isUtf16LeText(Places &file) { return isPrintableText(QStringDecoder::Utf16LE, file.head()); }
bool isUtf16BeText(Places &file) { return isPrintableText(QStringDecoder::Utf16BE, file.head()); }

enum class Refusal {
    NotASaveState,   // "it is a PNG image, not a save state"
    NotEditableYet,  // "it is an ares save state, which this editor cannot edit yet"
};

enum class Checked {
    First,          // before any save-state format is tried
    WithoutHeader,  // only where no save-state header was found: text is the weakest sign
};

struct ForeignKind {
    Mark mark;
    Mark second;                     // a further mark, or none
    bool (*confirms)(Places &file);  // a further check, or none
    const char *what;                // as the refusal names it
    Refusal refusal = Refusal::NotASaveState;
    Checked checked = Checked::First;
};

// The first row that matches names the file. A mark shorter than four bytes
// always has a further check: short ones alone match random bytes too often.
// Checks that read beyond the head come last, the game image before the ISO
// mark, which the game image's first place holds.
constexpr ForeignKind kForeignKinds[] = {
    {mark(0, "BST1"), {}, isAresState, "an ares save state", Refusal::NotEditableYet},
    {mark(0, "PK\x03\x04"), {}, isBsnesArchive, "a standalone bsnes save-state archive (.bsz)", Refusal::NotEditableYet},
    {mark(0, "\x89PNG\r\n\x1A\n"), {}, nullptr, "a PNG image"},
    {mark(0, "\xFF\xD8\xFF"), {}, isJpegSegment, "a JPEG image"},
    {mark(0, "GIF87a"), {}, nullptr, "a GIF image"},
    {mark(0, "GIF89a"), {}, nullptr, "a GIF image"},
    {mark(0, "RIFF"), mark(8, "WEBP"), nullptr, "a WebP image"},
    {mark(0, "RIFF"), mark(8, "WAVE"), nullptr, "a WAV sound file"},
    {mark(0, "RIFF"), mark(8, "AVI "), nullptr, "an AVI video"},
    {mark(0, "OggS\0"), {}, nullptr, "an Ogg sound or video file"},
    {mark(0, "fLaC"), {}, nullptr, "a FLAC sound file"},
    {mark(0, "ID3"), {}, isId3Tag, "an MP3 sound file"},
    {mark(0, "\x1A\x45\xDF\xA3"), {}, nullptr, "a Matroska or WebM video"},
    {mark(4, "ftyp"), {}, nullptr, "an MP4 or QuickTime video"},
    {mark(0, "PK\x03\x04"), {}, nullptr, "a ZIP archive"},
    {mark(0, "PK\x05\x06"), {}, nullptr, "a ZIP archive"},
    {mark(0, "PK\x07\x08"), {}, nullptr, "a ZIP archive"},
    {mark(0, "Rar!\x1A\x07"), {}, nullptr, "a RAR archive"},
    {mark(0, "7z\xBC\xAF\x27\x1C"), {}, nullptr, "a 7-Zip archive"},
    {mark(0, "MSCF\0\0\0\0"), {}, nullptr, "a Microsoft Cabinet archive"},
    {mark(257, "ustar"), {}, nullptr, "a tar archive"},
    {mark(0, "\xFD" "7zXZ\0"), {}, nullptr, "an xz-compressed file"},
    {mark(0, "BZh"), {}, isBzip2Block, "a bzip2-compressed file"},
    {mark(0, "\x28\xB5\x2F\xFD"), {}, nullptr, "a Zstandard-compressed file"},
    {mark(0, "\x04\x22\x4D\x18"), {}, nullptr, "an LZ4-compressed file"},
    {mark(0, "\x02\x21\x4C\x18"), {}, nullptr, "an LZ4-compressed file"},
    {mark(0, "%PDF-"), {}, nullptr, "a PDF document"},
    {mark(0, "SQLite format 3\0"), {}, nullptr, "an SQLite database"},
    {mark(0, "\x7F" "ELF"), {}, nullptr, "a program (ELF)"},
    {mark(0, "\0asm\x01\0\0\0"), {}, nullptr, "a WebAssembly program"},
    {mark(0, "MZ"), {}, isWindowsProgram, "a Windows program"},
    {{}, {}, isSnesGameImage, "a SNES game image"},
    {mark(32769, "CD001"), {}, nullptr, "an ISO disc image"},
    {mark(0, "\xFF\xFE"), {}, isUtf16LeText, "a text file", Refusal::NotASaveState, Checked::WithoutHeader},
    {mark(0, "\xFE\xFF"), {}, isUtf16BeText, "a text file", Refusal::NotASaveState, Checked::WithoutHeader},
    {{}, {}, isUtf8Text, "a text file", Refusal::NotASaveState, Checked::WithoutHeader},
};

QString refusalFor(const ForeignKind &kind)
{
    const QLatin1String what(kind.what);
    return kind.refusal == Refusal::NotEditableYet ? QStringLiteral("it is %1, which this editor cannot edit yet").arg(what)
                                                   : QStringLiteral("it is %1, not a save state").arg(what);
}

QString firstMatch(const QByteArray &head, const ByteSource &file, Checked checked)
{
    Places places(head, file);
    for (const ForeignKind &kind : kForeignKinds) {
        if (kind.checked != checked)
            continue;
        const bool matches = places.holds(kind.mark) && places.holds(kind.second) && (!kind.confirms || kind.confirms(places));
        if (!places.problem().isEmpty())
            return places.problem();
        if (matches)
            return refusalFor(kind);
    }
    return {};
}

// Battery saves as emulators name them: "Game.srm", "Game.sav", and numbered
// ("Game.srm1").
bool namedLikeBatterySave(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\.(srm|sav)[0-9]*\\z"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

} // namespace

QString foreignFile(const QByteArray &head, const ByteSource &file)
{
    return firstMatch(head, file, Checked::First);
}

QString headerlessForeignFile(const QByteArray &head, const ByteSource &file, const QString &name)
{
    // A battery save is the game's own memory, with no header to tell it by.
    // Read as a ZSNES state, a save would write into the game's save slots.
    if (namedLikeBatterySave(name))
        return QStringLiteral("it looks like a battery save (the game's own save slots), not a save state; the editor "
                              "edits save states");
    return firstMatch(head, file, Checked::WithoutHeader);
}

} // namespace formats
