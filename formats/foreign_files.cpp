#include "formats/foreign_files.h"

namespace formats {

namespace {

bool startsWith(const QByteArray &head, const char *bytes, int length)
{
    return head.startsWith(QByteArray::fromRawData(bytes, length));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Standalone bsnes keeps its states in an uncompressed ZIP archive whose
// entries are named "Quick/Slot 1.bst" and so on; the first entry's name
// follows the 30-byte header of its local file record.
bool isBsnesArchive(const QByteArray &head)
{
    if (head.size() < 30)
        return false;
    const int nameLength = quint8(head[26]) | quint8(head[27]) << 8;
    const QByteArray name = head.mid(30, nameLength);
    return name.startsWith("Quick/") || name.startsWith("Slot ") || name.endsWith(".bst");
}

// ares: "BST1", a one-byte flag, then its version string, such as "v144.1".
bool isAresState(const QByteArray &head)
{
    return head.startsWith("BST1") && head.size() >= 8 && (head[4] == 0 || head[4] == 1) && head[5] == 'v'
           && isDigit(head[6]) && isDigit(head[7]);
}

// JPEG: the start-of-image marker and the first segment's marker.
bool isJpeg(const QByteArray &head)
{
    if (!startsWith(head, "\xFF\xD8\xFF", 3) || head.size() < 4)
        return false;
    const quint8 marker = quint8(head[3]);
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB || marker == 0xFE || marker == 0xC0 || marker == 0xC4;
}

// bzip2: "BZh", the block size, then a block's or the stream's end's 48-bit magic.
bool isBzip2(const QByteArray &head)
{
    return head.size() >= 10 && head.startsWith("BZh") && head[3] >= '1' && head[3] <= '9'
           && (head.mid(4, 6) == QByteArray("\x31\x41\x59\x26\x53\x59", 6) || head.mid(4, 6) == QByteArray("\x17\x72\x45\x38\x50\x90", 6));
}

struct Signature {
    const char *bytes;
    int length;
    const char *what;
};

// Signatures of four bytes or more only: shorter ones match random bytes too often.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1A\n", 8, "a PNG image"},
    {"GIF87a", 6, "a GIF image"},
    {"GIF89a", 6, "a GIF image"},
    {"7z\xBC\xAF\x27\x1C", 6, "a 7-Zip archive"},
    {"\xFD" "7zXZ\0", 6, "an xz-compressed file"},
    {"\x28\xB5\x2F\xFD", 4, "a Zstandard-compressed file"},
    {"%PDF-", 5, "a PDF document"},
    {"\x7F" "ELF", 4, "a program (ELF)"},
    {"PK\x03\x04", 4, "a ZIP archive"},
    {"PK\x05\x06", 4, "a ZIP archive"},
    {"PK\x07\x08", 4, "a ZIP archive"},
};

QString notASaveState(const char *what) { return QStringLiteral("it is %1, not a save state").arg(QLatin1String(what)); }

QString cannotEditYet(const char *what)
{
    return QStringLiteral("it is %1, which this editor cannot edit yet").arg(QLatin1String(what));
}

} // namespace

QString foreignFile(const QByteArray &head)
{
    if (isAresState(head))
        return cannotEditYet("an ares save state");
    if (startsWith(head, "PK\x03\x04", 4) && isBsnesArchive(head))
        return cannotEditYet("a standalone bsnes save-state archive (.bsz)");
    if (isJpeg(head))
        return notASaveState("a JPEG image");
    if (isBzip2(head))
        return notASaveState("a bzip2-compressed file");
    for (const Signature &s : kSignatures) {
        if (startsWith(head, s.bytes, s.length))
            return notASaveState(s.what);
    }
    return {};
}

} // namespace formats
