#include "formats/foreign_files.h"

#include "formats/ares_state.h"

#include <QRegularExpression>
#include <QStringList>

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

quint32 le16(const char *bytes) { return quint8(bytes[0]) | quint32(quint8(bytes[1])) << 8; }

bool isOfAnotherAresSystem(Places &file) { return isAresStateOfAnotherSystem(file.head()); }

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

enum class Refusal {
    NotASaveState,    // "it is a PNG image, not a save state"
    OfAnotherSystem,  // "it is an ares save state of another system"
};

struct ForeignKind {
    Mark mark;
    Mark second;                     // a further mark, or none
    bool (*confirms)(Places &file);  // a further check, or none
    const char *what;                // as the refusal names it
    Refusal refusal = Refusal::NotASaveState;
};

// The kinds libmagic cannot tell, or tells with less: the first row that
// matches names the file. They are checked before any save-state format. A
// mark shorter than four bytes always has a further check: short ones alone
// match random bytes too often.
constexpr ForeignKind kForeignKinds[] = {
    // libmagic says "data": ares gives each system's states versions of their
    // own, and those the Super Famicom's never had are another system's.
    {mark(0, "BST1"), {}, isOfAnotherAresSystem, "an ares save state of another system", Refusal::OfAnotherSystem},
    // libmagic has no check for a SNES game image (it says "data"): the
    // header's checksum tells it, at the three places it may lie.
    {{}, {}, isSnesGameImage, "a SNES game image"},
};

QString refusalFor(const ForeignKind &kind)
{
    const QLatin1String what(kind.what);
    switch (kind.refusal) {
    case Refusal::OfAnotherSystem:
        return QStringLiteral("it is %1").arg(what);
    case Refusal::NotASaveState:
        break;
    }
    return QStringLiteral("it is %1, not a save state").arg(what);
}

QString firstMatch(const QByteArray &head, const ByteSource &file)
{
    Places places(head, file);
    for (const ForeignKind &kind : kForeignKinds) {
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

// "a" or "an" as the kind is said, or none before what is counted in no
// pieces ("PNG image data", "WAVE audio"). An abbreviation with no vowel in
// its first three letters is said letter by letter ("an MS Windows
// shortcut", "an ELF"); one with a vowel is said as a word ("a RIFF", "a FLAC").
QString withArticle(const QString &kind)
{
    static const QRegularExpression uncounted(QStringLiteral("\\b(data|audio|video|text)( \\(.*\\))?\\z"), QRegularExpression::CaseInsensitiveOption);
    if (kind.isEmpty() || uncounted.match(kind).hasMatch())
        return kind;
    const QString word = kind.section(QLatin1Char(' '), 0, 0);
    const auto vowel = [](QChar c) { return QStringLiteral("aeiouAEIOU").contains(c); };
    const bool abbreviation = word.size() >= 2 && word[0].isUpper() && !word[1].isLower();
    bool an = vowel(word[0]);
    if (abbreviation) {
        const QString first = word.left(3);
        const bool spelled = std::none_of(first.begin() + 1, first.end(), vowel);
        an = spelled ? QStringLiteral("AEFHILMNORSX").contains(word[0]) : vowel(word[0]);
    } else if (word.startsWith(QLatin1String("uni"), Qt::CaseInsensitive)) {
        an = false;  // "a Unicode..."
    }
    return (an ? QStringLiteral("an ") : QStringLiteral("a ")) + kind;
}

} // namespace

// What libmagic's description calls the kind: its first part, before the
// details that follow a comma, a colon, a dash or a quote (sizes, versions,
// flags, names); but where that part names only the container libmagic
// found, the next, which names what it holds ("ISO Media, AVIF Image": a
// picture, not a video). Some give details after "data" with none of those
// ("Standard MIDI data (format 1) using 2 tracks"): the kind ends with
// "data" and what it says in brackets.
QString kindNamed(const QString &description)
{
    static const QRegularExpression detail(QStringLiteral(", |: | - | '| \""));
    static const QRegularExpression container(QStringLiteral("\\A(ISO Media|RIFF \\([a-z-]+\\) data|Ogg data)\\z"));
    static const QRegularExpression afterData(QStringLiteral("\\A(.*?\\bdata(?: \\([^()]*\\))*+) .*\\z"));
    QStringList parts = description.split(detail);
    if (parts.size() > 1 && container.match(parts.first()).hasMatch())
        parts.removeFirst();
    const QString kind = parts.first().trimmed();
    const QRegularExpressionMatch data = afterData.match(kind);
    return data.hasMatch() ? data.captured(1) : kind;
}

QString foreignFile(const QByteArray &head, const ByteSource &file)
{
    return firstMatch(head, file);
}

QString headerlessForeignFile(const QByteArray &head, const QString &name)
{
    // A battery save is the game's own memory, with no header to tell it by.
    // Read as a ZSNES state, a save would write into the game's save slots.
    if (namedLikeBatterySave(name))
        return QStringLiteral("it looks like a battery save (the game's own save slots), not a save state; the editor "
                              "edits save states");
    if (head.isEmpty())
        return {};
    const MagicVerdict verdict = askMagic(head);
    switch (verdict.kind) {
    case MagicVerdict::Kind::Data:
        break;
    case MagicVerdict::Kind::Text:
        return QStringLiteral("it is a text file, not a save state");
    case MagicVerdict::Kind::Named:
        return QStringLiteral("it is %1, not a save state").arg(withArticle(kindNamed(verdict.words)));
    case MagicVerdict::Kind::Failed:
        return verdict.words;
    }
    return {};
}

} // namespace formats
