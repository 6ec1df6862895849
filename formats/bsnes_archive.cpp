/*
 * Turns a ZIP archive of states into one editable state and back. The constructor lists the
 * entries that look like packed states, sorts them and lets choose() settle on one, check it and
 * unpack it; a refusal on the way leaves its message in problem_ and chosen_ at -1. rewritten()
 * needs that to have succeeded: it lays the new bytes over the unpacked content, packs it again
 * and has the ZIP layer replace that one entry. Sorting separates a state's position in states_
 * from its position in the archive, so State carries the archive index along.
 */
#include "formats/bsnes_archive.h"

#include "formats/byte_source.h"
#include "formats/zlib_codec.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace formats {

namespace {

constexpr int kLocalLength = 30;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
// In ZIP's flags, bit 0 marks an encrypted entry and bit 3 one whose sizes and checksum follow its
// data; 0x0009 tests for either.
constexpr quint16 kEncryptedOrDescribedAfter = 0x0009;

QString archiveProblem(const QString &what)
{
    return QStringLiteral("it is a standalone bsnes save-state archive, but %1").arg(what);
}

bool namedAsState(const QByteArray &name) { return name.endsWith(".bst"); }

// As bsnes names its states to its user: its menus' quick slots, Undo and
// Redo, and a managed state by the name its user gave it.
QString shownName(const QString &path)
{
    // The anchors make the whole path count: "Quick/Slot 1.bst" becomes "Quick slot 1", but
    // "Managed/Quick/Slot 1.bst" falls through and keeps its own name.
    static const QRegularExpression slot(QStringLiteral("\\AQuick/Slot ([0-9]+)\\.bst\\z"));
    if (const QRegularExpressionMatch m = slot.match(path); m.hasMatch())
        return QStringLiteral("Quick slot %1").arg(m.captured(1));
    if (path == QLatin1String("Quick/Undo.bst"))
        return QStringLiteral("Undo");
    if (path == QLatin1String("Quick/Redo.bst"))
        return QStringLiteral("Redo");
    // Relies on the path ending in ".bst", the four characters dropped here: "Managed/Boss.bst"
    // becomes "Boss".
    QString name = path.chopped(4);
    if (name.startsWith(QLatin1String("Managed/")))
        name.remove(0, 8);
    return name;
}

// MS-DOS time keeps seconds in steps of two, and no time zone: bsnes writes local time.
QDateTime savedAt(quint32 stamp)
{
    // The high half is the date: 7 bits of years since 1980, 4 of month, 5 of day. A stamp of
    // 0x58E27A10 gives 44, 7 and 2, then 15, 16 and 16 from the low half: 2 July 2024, 15:16:32.
    const quint16 date = quint16(stamp >> 16);
    const quint16 time = quint16(stamp & 0xFFFF);
    const QDate day(1980 + (date >> 9), (date >> 5) & 15, date & 31);
    const QTime moment((time >> 11) & 31, (time >> 5) & 63, (time & 31) * 2);
    // A stamp of zero has month 0 and day 0, which is no date, so the entry gets an invalid time.
    if (!day.isValid() || !moment.isValid())
        return {};
    return QDateTime(day, moment, Qt::LocalTime);
}

ArchiveEntry entryOf(const ZipArchive::Entry &e)
{
    ArchiveEntry entry;
    entry.path = QString::fromUtf8(e.name);
    entry.name = shownName(entry.path);
    entry.saved = savedAt(e.stamp);
    entry.stamp = e.stamp;
    entry.crc32 = e.crc32;
    entry.size = e.size;
    return entry;
}

// What bsnes would load: a stored entry that starts as a packed state does,
// or a deflated one, which bsnes inflates (what it holds shows only then).
bool holdsPackedState(const ZipArchive &zip, const ZipArchive::Entry &e)
{
    if (!namedAsState(e.name))
        return false;
    // Listed without a look inside, so that choose() can refuse it by name and say why instead of
    // reporting an archive with no states.
    if (e.method == kDeflated)
        return true;
    return e.method == kStored && startsPackedBsnesState(zip.dataInPlace(e));
}

} // namespace

bool startsBsnesArchive(const QByteArray &head)
{
    if (head.size() < kLocalLength || !head.startsWith("PK\x03\x04"))
        return false;
    const int nameLength = quint8(head[26]) | quint8(head[27]) << 8;
    return namedAsState(head.mid(kLocalLength, nameLength));
}

BsnesArchive::BsnesArchive(QByteArray file, const ArchiveEntry *chosen)
    : zip_(std::move(file))
{
    if (!zip_.problem().isEmpty()) {
        problem_ = archiveProblem(zip_.problem());
        return;
    }
    const std::vector<ZipArchive::Entry> &entries = zip_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (holdsPackedState(zip_, entries[i]))
            states_.push_back({entryOf(entries[i]), i});
    }
    // bsnes puts the state it saves last; a later entry of the same time is the newer.
    std::stable_sort(states_.begin(), states_.end(), [](const State &a, const State &b) {
        // Stamps compare as plain numbers because the date fills the high half, with the year on
        // top.
        return a.entry.stamp != b.entry.stamp ? a.entry.stamp > b.entry.stamp : a.index > b.index;
    });
    choose(chosen);
}

void BsnesArchive::choose(const ArchiveEntry *chosen)
{
    if (states_.empty()) {
        problem_ = archiveProblem(QStringLiteral("it holds no state as bsnes packs them (an entry named *.bst that starts "
                                                 "with bsnes's signature)"));
        return;
    }
    // With nothing chosen this points at the first state, which is used only if it is the sole
    // one; with a choice, -1 stands until its path is found.
    int found = chosen ? -1 : 0;
    for (std::size_t i = 0; chosen && i < states_.size(); ++i) {
        if (states_[i].entry.path == chosen->path)
            found = int(i);
    }
    // The path alone is not enough: a slot saved again keeps its path but changes its stamp,
    // checksum or size, and the edit would land in a different state.
    if (chosen && (found < 0 || !states_[std::size_t(found)].entry.sameState(*chosen))) {
        problem_ = archiveProblem(QStringLiteral("its state \"%1\" is no longer the one that was loaded (bsnes saved over it "
                                                 "or removed it since); load the file again").arg(chosen->name));
        return;
    }
    if (!chosen && states_.size() > 1) {
        severalToChoose_ = true;
        problem_ = archiveProblem(QStringLiteral("it holds %1 states, and none was chosen").arg(states_.size()));
        return;
    }
    const State &state = states_[std::size_t(found)];
    const ZipArchive::Entry &e = zip_.entries()[state.index];
    const QString name = state.entry.name;
    // The order matters: the checksum is computed over the bytes in place only once the entry is
    // known to be stored plainly, with records that agree and equal sizes.
    QString what;
    if (e.method == kDeflated) {
        what = QStringLiteral("its state \"%1\" is compressed (deflated), as bsnes never stores one: another program "
                              "rewrote the archive, and the editor saves only states stored as bsnes stores them").arg(name);
    } else if (e.flags & kEncryptedOrDescribedAfter) {
        what = QStringLiteral("its state \"%1\" is encrypted or has its sizes after its data, as bsnes never stores one: "
                              "another program rewrote the archive").arg(name);
    } else if (!e.recordsAgree || e.packedSize != e.size) {
        what = QStringLiteral("the two records of its state \"%1\" disagree on how it is stored (its flags, method, sizes or "
                              "checksum); it is damaged").arg(name);
    } else if (crc32Of(zip_.dataInPlace(e)) != e.crc32) {
        what = QStringLiteral("its state \"%1\" does not match its checksum (CRC-32); it is damaged").arg(name);
    }
    if (!what.isEmpty()) {
        problem_ = archiveProblem(what);
        return;
    }
    state_ = BsnesPackedState(zip_.dataInPlace(e));
    if (!state_.problem().isEmpty()) {
        problem_ = archiveProblem(QStringLiteral("its state \"%1\" %2").arg(name, state_.problem()));
        return;
    }
    // Set last, so entry() stays null after any refusal.
    chosen_ = found;
}

QString BsnesArchive::rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const
{
    Q_ASSERT(problem_.isEmpty() && chosen_ >= 0);
    QByteArray content = state_.content().bytes();
    // Removes as many bytes as it inserts, so the unpacked state keeps its length and the fields
    // behind the edit stay where they were.
    content.replace(int(offset), int(bytes.size()), bytes);
    QString problem;
    file = zip_.withData(states_[std::size_t(chosen_)].index, state_.repacked(content), problem);
    return problem.isEmpty() ? QString() : archiveProblem(problem);
}

const ArchiveEntry *BsnesArchive::entry() const
{
    return chosen_ >= 0 ? &states_[std::size_t(chosen_)].entry : nullptr;
}

std::vector<ArchiveEntry> BsnesArchive::choices() const
{
    std::vector<ArchiveEntry> entries;
    if (severalToChoose_) {
        for (const State &state : states_)
            entries.push_back(state.entry);
    }
    return entries;
}

// Parses the rewritten archive afresh to get the entry's current stamp, checksum and size, the
// values sameState() compares; an entry noted before the rewrite may no longer match.
std::optional<ArchiveEntry> BsnesArchive::stateIn(const QByteArray &file, const QString &path)
{
    const ZipArchive zip(file);
    for (const ZipArchive::Entry &e : zip.entries()) {
        if (QString::fromUtf8(e.name) == path)
            return entryOf(e);
    }
    return std::nullopt;
}

} // namespace formats
