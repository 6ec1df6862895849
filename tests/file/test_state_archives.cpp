// Standalone bsnes's archive of states (.bsz) and its loose .bst files, built
// as bsnes writes them: the states are listed as bsnes names them, most
// recent first; the state chosen loads and saves alone, every other entry
// byte for byte as it was, and a state that changed since it was loaded is
// never written; and each kind of damage is refused in words, with nothing
// written.

#include "base/grouped.h"
#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fields;
using namespace file;
using base::grouped;
using fixture::quoted;
using fixture::ZipEntry;

namespace {

// Takes the WRAM by value, so the caller's array keeps its bytes. The base offset 0 is the one
// these tests also give fieldsFromBytes, so the fields land where a load looks for them.
QByteArray withRun(QByteArray wram, const FieldValues &values)
{
    putFields(wram, values, 0);
    return wram;
}

// A state of its own WRAM for each seed, packed as bsnes packs it.
QByteArray packedState(quint32 seed) { return fixture::bsnesPacked(fixture::bsnesStandaloneState(fixture::validWram(seed))); }

// Puts four bytes in place of four, so the length and every later offset stay as they were. That
// lets the damage rows nest these calls and still use offsets worked out on the undamaged archive.
QByteArray withLe32(QByteArray bytes, qint64 at, quint32 value)
{
    return bytes.replace(int(at), 4, fixture::le32Bytes(value));
}

QByteArray withLe16(QByteArray bytes, qint64 at, quint32 value)
{
    // The low half comes first in little-endian order, so the first two bytes are the 16-bit
    // value: 8 gives 08 00. Anything above 0xFFFF would lose its upper half.
    return bytes.replace(int(at), 2, fixture::le32Bytes(value).left(2));
}

// Looks for the name as listed, not the entry's path: "Quick slot 1" finds the entry Quick/Slot
// 1.bst. Of equal names the first in the list wins, and a missing one gives nullopt, which the
// caller has to check.
std::optional<StoredState> choiceNamed(const std::vector<StoredState> &choices, const QString &name)
{
    for (const StoredState &state : choices) {
        if (state.name == name)
            return state;
    }
    return std::nullopt;
}

} // namespace

// QtTest runs each test once for every row that the slot with the same name and _data adds, with
// init before and cleanup after each run. No row therefore sees files that another row left.
class TestStateArchives : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsStatesMostRecentFirst();
    void savesTheChosenStateAlone_data();
    void savesTheChosenStateAlone();
    void savesNoStateThatChangedSinceLoaded_data();
    void savesNoStateThatChangedSinceLoaded();
    void refusesDamage_data();
    void refusesDamage();

private:
    // Game.bsz is then the only file in the folder, so a test can list the folder after a save and
    // notice anything left beside it.
    QString write(const QByteArray &bytes) const { return fixture::writeFile(m_dir->path(), QStringLiteral("Game.bsz"), bytes); }

    // A pointer, so that each run can have a new folder instead of one for the lifetime of the
    // test object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStateArchives::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init makes QtTest skip the test function, so the tests can use m_dir
    // without checking it.
    QVERIFY2(m_dir->isValid(), "no temporary folder");
}

void TestStateArchives::cleanup()
{
    // Destroying a QTemporaryDir removes the folder and its contents, as automatic removal is on
    // by default.
    m_dir.reset();
}

// Names as bsnes's menus and State Manager give them; newest first, and of
// two of the same time the one bsnes wrote later. Entries that are no state
// of bsnes's are no choice.
void TestStateArchives::listsStatesMostRecentFirst()
{
    // The two entries that are no choice carry the newest stamps, 9 and 8, so either would head
    // the list if it were taken. Undo and "Before the boss" share stamp 5, and Undo stands later
    // in the archive, so it must come first.
    const QList<ZipEntry> entries{
        {"Quick/Slot 2.bst", packedState(1), fixture::dosStamp(3)},
        {"Managed/Before the boss.bst", packedState(2), fixture::dosStamp(5)},
        {"notes.txt", "bring the key", fixture::dosStamp(9)},
        {"Quick/Slot 1.bst", packedState(3), fixture::dosStamp(1)},
        {"Quick/Undo.bst", packedState(4), fixture::dosStamp(5)},
        {"Quick/Redo.bst", packedState(5), fixture::dosStamp(4)},
        {"Quick/Slot 3.bst", QByteArray(100, 'x'), fixture::dosStamp(8)},
    };
    const QString path = write(fixture::bsnesArchive(entries));

    // Reading with no state chosen fails when there are several, yet the result still carries the
    // choices. A caller can offer those and read again with one of them.
    const ReadResult unchosen = readFields(path);
    QCOMPARE(unchosen.error, QStringLiteral("Could not load %1: it is a standalone bsnes save-state archive, but it holds 5 "
                                            "states, and none was chosen.").arg(quoted(path)));
    QStringList names;
    QStringList times;
    for (const StoredState &state : unchosen.choices) {
        names << state.name;
        times << state.saved.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    QCOMPARE(names, QStringList({"Undo", "Before the boss", "Redo", "Quick slot 2", "Quick slot 1"}));
    // ZIP stamps count in steps of two seconds: stamp 5 is 18:32:10, stamp 4 is 18:32:08 and stamp
    // 1 is 18:32:02.
    QCOMPARE(times, QStringList({"2026-08-12 18:32:10", "2026-08-12 18:32:10", "2026-08-12 18:32:08",
                                 "2026-08-12 18:32:06", "2026-08-12 18:32:02"}));

    // The seeds in the order listed, not the order in the archive: Undo was packed from seed 4,
    // "Before the boss" from 2, Redo from 5. The comparison of names above has already settled
    // that there are five choices, so the index stays in range.
    const quint32 seeds[] = {4, 2, 5, 1, 3};
    for (std::size_t i = 0; i < unchosen.choices.size(); ++i) {
        const ReadResult read = readFields(path, unchosen.choices[i]);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // Each entry has WRAM from a seed of its own, so a choice that led to the wrong entry
        // would show here.
        QVERIFY2(read.values == fieldsFromBytes(fixture::validWram(seeds[i]), 0),
                 qPrintable(unchosen.choices[i].name + QStringLiteral(" loads another state's fields")));
        QVERIFY2(read.state && read.state->sameState(unchosen.choices[i]), "the state read is not the one chosen");
    }
}

void TestStateArchives::savesTheChosenStateAlone_data()
{
    // The position decides what has to move: after the first entry three others and the central
    // directory shift, after the last only the directory and the end record.
    QTest::addColumn<int>("chosen");  // in the archive
    QTest::newRow("the first entry") << 0;
    QTest::newRow("an entry between others") << 2;
    QTest::newRow("the last entry") << 3;
}

// The archive as saved is the one bsnes would write with the chosen state
// packed anew: every other entry, its records and the bytes of another kind
// stay as they were; the entry's lengths, checksum and sizes, the offsets
// after it and the end record follow its new size. The state is then known
// by its new checksum, and no longer by its old one.
void TestStateArchives::savesTheChosenStateAlone()
{
    QFETCH(int, chosen);
    // The seeds run on from 11, so the entry at index chosen was made from seed 11 + chosen, which
    // is used below to rebuild its WRAM.
    QList<ZipEntry> entries{
        {"Quick/Slot 1.bst", packedState(11), fixture::dosStamp(1)},
        {"Quick/Slot 2.bst", packedState(12), fixture::dosStamp(2)},
        {"Managed/Town.bst", packedState(13), fixture::dosStamp(3)},
        {"Quick/Undo.bst", packedState(14), fixture::dosStamp(4)},
    };
    const QString path = write(fixture::bsnesArchive(entries));
    const std::vector<StoredState> choices = readFields(path).choices;
    QCOMPARE(int(choices.size()), 4);
    std::optional<StoredState> state;
    // The choices are listed newest first and the stamps here rise, so entry 0 is the last choice.
    // The state is therefore found by its path and not by the index.
    for (const StoredState &s : choices) {
        if (s.path == QString::fromLatin1(entries[chosen].name))
            state = s;
    }
    QVERIFY(state);

    const QByteArray wram = fixture::validWram(quint32(11 + chosen));
    // Zeros pack shorter than the seeded bytes they replace: the entries after it move.
    const FieldValues values{};
    const qint64 before = fixture::readFile(path).size();
    // The target is opened on the state as loaded, and its refusal is checked before anything is
    // written. After a successful write its state() describes the entry as it now stands.
    SaveTarget target(path, state);
    QVERIFY2(target.refusal().isEmpty(), qPrintable(target.refusal()));
    const QString error = target.write(values);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Only the data of the chosen entry is replaced in the expected list. Its stamp stays, so a
    // save that put in the current time would differ from the archive built here.
    entries[chosen].data = fixture::bsnesPacked(fixture::bsnesStandaloneState(withRun(wram, values)));
    const QString differ = fixture::firstDifference(fixture::readFile(path), fixture::bsnesArchive(entries));
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    // Guards the test itself: with an unchanged size, stale offsets after the entry would still be
    // right and the comparison would prove less.
    QVERIFY2(fixture::readFile(path).size() < before, "the state packed anew is no shorter");
    // Hidden and system files are listed too, so a temporary file left by the save would be found.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("Game.bsz")});

    // The checksum follows the new contents, so the old and new descriptions must not match, while
    // the stamp is the entry's own and must.
    QVERIFY2(target.state() && !target.state()->sameState(*state) && target.state()->stamp == state->stamp,
             "the state saved is not known anew, with its time kept");
    QCOMPARE(readFields(path, target.state()).values, values);
    QVERIFY2(!readFields(path, state).ok(), "the state as it was before the save is still taken");
}

void TestStateArchives::savesNoStateThatChangedSinceLoaded_data()
{
    QTest::addColumn<QList<ZipEntry>>("meanwhile");  // the archive as another program left it
    QTest::addColumn<bool>("saves");

    // Both entries equal those in the archive that the test loads first, where Undo comes before
    // the slot. A row that reuses slot thus has the very state that was loaded.
    const ZipEntry slot{"Quick/Slot 1.bst", packedState(31), fixture::dosStamp(1)};
    const ZipEntry undo{"Quick/Undo.bst", packedState(32), fixture::dosStamp(2)};
    QTest::newRow("bsnes saved it again") << QList<ZipEntry>{undo, {slot.name, packedState(33), fixture::dosStamp(3)}} << false;
    // Name and stamp are both unchanged here, so only the contents can tell the new state from the
    // one loaded.
    QTest::newRow("bsnes saved it again within the same two seconds")
        << QList<ZipEntry>{undo, {slot.name, packedState(33), slot.stamp}} << false;
    QTest::newRow("it was removed") << QList<ZipEntry>{undo} << false;
    // bsnes saved the game as Undo, rewriting the archive: the state moved, but is the same.
    QTest::newRow("another state was saved") << QList<ZipEntry>{slot, {undo.name, packedState(34), fixture::dosStamp(4)}} << true;
}

void TestStateArchives::savesNoStateThatChangedSinceLoaded()
{
    QFETCH(QList<ZipEntry>, meanwhile);
    QFETCH(bool, saves);
    const QString path = write(fixture::bsnesArchive({{"Quick/Undo.bst", packedState(32), fixture::dosStamp(2)},
                                                      {"Quick/Slot 1.bst", packedState(31), fixture::dosStamp(1)}}));
    // The state is taken from the archive before it is replaced, as an editor would hold it while
    // bsnes goes on running.
    const std::optional<StoredState> state = choiceNamed(readFields(path).choices, QStringLiteral("Quick slot 1"));
    QVERIFY(state);
    QVERIFY2(readFields(path, state).ok(), "the state chosen does not load");
    const QByteArray now = fixture::bsnesArchive(meanwhile);
    // Replaces the archive under the same path, so the save below meets a file other than the one
    // that was read.
    fixture::writeFile(m_dir->path(), QStringLiteral("Game.bsz"), now);

    const FieldValues values = fieldsFromBytes(fixture::validWram(35), 0);
    const QString error = writeFields(path, values, state);
    if (!saves) {
        QCOMPARE(error, QStringLiteral("Could not save %1: it is a standalone bsnes save-state archive, but its state \"Quick "
                                       "slot 1\" is no longer the one that was loaded (bsnes saved over it or removed it "
                                       "since); load the file again.").arg(quoted(path)));
        // The archive must stay as the other program left it, not go back to what was loaded.
        QVERIFY2(fixture::readFile(path) == now, "a refused save changed the file");
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Index 0 is the slot in the one row that saves. Undo, now from seed 34, must survive, so the
    // save has to start from the file as it is now and not from what was loaded.
    meanwhile[0].data = fixture::bsnesPacked(fixture::bsnesStandaloneState(withRun(fixture::validWram(31), values)));
    const QString differ = fixture::firstDifference(fixture::readFile(path), fixture::bsnesArchive(meanwhile));
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

void TestStateArchives::refusesDamage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");

    const QByteArray state = fixture::bsnesStandaloneState(fixture::validWram(41));
    const QByteArray packed = fixture::bsnesPacked(state);
    const auto oneState = [](const QByteArray &data) { return fixture::bsnesArchive({{"Quick/Slot 1.bst", data, fixture::dosStamp(0)}}); };
    const QByteArray base = oneState(packed);
    // A local record is 30 bytes and the name, here the 16 of "Quick/Slot 1.bst", so the data
    // starts at byte 46. A central record is 46 bytes and the name, which puts the end record 62
    // bytes after the directory's start.
    const qint64 dataAt = 30 + 16;
    const qint64 directoryAt = dataAt + packed.size();
    const qint64 endAt = directoryAt + 46 + 16;
    // The packed state has a 12-byte header: the signature, then at 4 the length of the packed
    // state and at 8 that of the preview. The two lengths must add up to all that follows.
    const qint64 stateLength = fixture::getLE(packed, 4, 4);
    const qint64 previewLength = fixture::getLE(packed, 8, 4);
    const QString but = QStringLiteral("it is a standalone bsnes save-state archive, but ");
    const QString theState = but + QStringLiteral("its state \"Quick slot 1\" ");
    const QString entry = QStringLiteral("its entry \"Quick/Slot 1.bst\" ");
    const auto row = [](const char *what, const QByteArray &file, const QString &problem) {
        QTest::newRow(what) << QStringLiteral("Game.bsz") << file << problem;
    };

    row("no state as bsnes packs them", oneState(QByteArray(packed.size(), 'x')),
        but + "it holds no state as bsnes packs them (an entry named *.bst that starts with bsnes's signature)");
    // An end record takes at least 22 bytes, so with 10 cut off no whole one is left to find.
    row("cut short", base.left(base.size() - 10), but + "it has no end record; it is cut short or damaged");
    // Offset 16 of the end record says where the central directory starts; the size of the file is
    // the first byte that does not exist.
    row("central directory past the end of the file", withLe32(base, endAt + 16, quint32(base.size())),
        but + "its central directory runs past the end of the file; it is cut short or damaged");
    row("local record past the end of the file", withLe32(base, directoryAt + 42, quint32(base.size() + 5000)),
        but + "the local record of " + entry
            + QStringLiteral("is not where its central directory says (byte %1); it is damaged").arg(grouped(base.size() + 5000)));
    // Both sizes in the central record grow alike while the local record keeps the true ones. The
    // expected words show that the range is reported before the disagreement between the records.
    QByteArray longer = withLe32(base, directoryAt + 20, quint32(packed.size() + 100000));
    row("entry past the end of the file", withLe32(longer, directoryAt + 24, quint32(packed.size() + 100000)),
        but + entry + QStringLiteral("of %1 bytes runs past the end of the entries' data; it is cut short or damaged")
                          .arg(grouped(packed.size() + 100000)));
    // Flips one bit in the last byte of data, just before the directory. Every length still holds,
    // so the checksum alone gives it away.
    QByteArray damaged = base;
    damaged[int(directoryAt - 1)] = char(damaged[int(directoryAt - 1)] ^ 1);
    row("checksum wrong", damaged, theState + "does not match its checksum (CRC-32); it is damaged");
    // The shorter state is packed properly, so the archive and its checksum are in order. The
    // refusal comes from the state inside, and its words therefore name a bsnes save state and no
    // archive.
    row("unpacks one byte shorter than its BST1 header says", oneState(fixture::bsnesPacked(state.chopped(1))),
        QStringLiteral("it is a bsnes save state, but its header says it is %1 bytes long, and it is %2; it is cut short or damaged")
            .arg(grouped(state.size()), grouped(state.size() - 1)));
    // The method is at offset 8 of the local record and 10 of the central one. Both are set to 8,
    // deflate, or the row would be refused for records that disagree.
    row("deflated", withLe16(withLe16(base, 8, 8), directoryAt + 10, 8),
        theState + "is compressed (deflated), as bsnes never stores one: another program rewrote the archive, and the "
                   "editor saves only states stored as bsnes stores them");
    // 0xFFFF in both entry counts is how a ZIP file says that the real counts are in a ZIP64
    // record.
    row("ZIP64 end record", withLe16(withLe16(base, endAt + 8, 0xFFFF), endAt + 10, 0xFFFF),
        but + "it is a ZIP64 archive, which bsnes cannot read");
    QByteArray zip64Sizes = withLe32(withLe32(base, directoryAt + 20, 0xFFFFFFFF), directoryAt + 24, 0xFFFFFFFF);
    row("ZIP64 sizes", zip64Sizes, but + entry + "needs ZIP64, which bsnes cannot read");
    row("split over disks", withLe16(base, endAt + 4, 1), but + "it is split over several disks, which bsnes cannot read");
    // The value 8 is bit 3 of the flags, at offset 6 of the local record and 8 of the central one.
    // Here both have it; a row below sets it in the local record alone and gets another refusal.
    row("sizes after its data", withLe16(withLe16(base, 6, 8), directoryAt + 8, 8),
        theState + "is encrypted or has its sizes after its data, as bsnes never stores one: another program rewrote the archive");
    row("records disagree on its checksum", withLe32(base, 14, 0x12345678),
        but + "the two records of its state \"Quick slot 1\" disagree on how it is stored (its flags, method, sizes or checksum); "
              "it is damaged");
    row("local record alone says its sizes follow its data", withLe16(base, 6, 8),
        but + "the two records of its state \"Quick slot 1\" disagree on how it is stored (its flags, method, sizes or checksum); "
              "it is damaged");
    // The first byte of the central record belongs to its signature, "PK", so the record is no
    // longer recognised.
    QByteArray badRecord = base;
    badRecord[int(directoryAt)] = 'Q';
    row("central directory damaged", badRecord, but + "its central directory is damaged at record 1 of 1");
    QByteArray renamed = base;
    // Byte 6 of the name is the S of Slot. The central record keeps its spelling, and that is the
    // name the refusal quotes.
    renamed[30 + 6] = 's';
    row("local record names another entry", renamed, but + "the two records of " + entry + "name it differently; it is damaged");
    QByteArray gap = base;
    // The end record still gives the directory's old start and size, so the directory now ends 5
    // bytes before the end record begins.
    gap.insert(int(endAt), QByteArray(5, '\0'));
    row("bytes before the end record", gap, but + "5 bytes lie between its central directory and its end record; it is damaged");
    QByteArray twice = fixture::bsnesArchive({{"Quick/Slot 1.bst", packed, fixture::dosStamp(0)},
                                              {"Quick/Slot 1.bst", packed, fixture::dosStamp(1)}});
    // Two equal entries take 2 * directoryAt bytes, and the first central record 62 more. Offset
    // 42 of the second is where its local record starts; 0 sends it to the first entry, whose name
    // and checksum it matches, so the overlap is what is left to refuse.
    row("two entries in one place", withLe32(twice, 2 * directoryAt + 46 + 16 + 42, 0),
        but + "its entries \"Quick/Slot 1.bst\" and \"Quick/Slot 1.bst\" overlap; it is damaged");

    // The state itself, as bsnes packed it.
    row("lengths that do not add up", oneState(withLe32(packed, 4, quint32(stateLength + 1))),
        theState + QStringLiteral("says it packs %1 bytes of state and %2 of preview, and holds %3; it is damaged")
                       .arg(grouped(stateLength + 1), grouped(previewLength), grouped(packed.size() - 12)));
    // Moves 5 bytes from one length to the other, so the sum still holds and the check on lengths
    // passes. The fault shows only when the state is unpacked; the next row moves them the other
    // way.
    row("packed state longer than its length",
        oneState(withLe32(withLe32(packed, 4, quint32(stateLength - 5)), 8, quint32(previewLength + 5))),
        theState + "holds a packed state that is damaged or cut short");
    row("packed state shorter than its length",
        oneState(withLe32(withLe32(packed, 4, quint32(stateLength + 5)), 8, quint32(previewLength - 5))),
        theState + "holds a packed state that is damaged or cut short");
    // The size the state unpacks to stands in the first four bytes after the 12-byte header. 17 *
    // 1024 * 1024 is the 17,825,792 in the refusal.
    row("unpacks to 17 MiB", oneState(withLe32(packed, 12, 17 * 1024 * 1024)),
        theState + "says its state unpacks to 17,825,792 bytes, more than the 16 MiB any save state needs; it is damaged");
    row("packs no bsnes v115 state", oneState(fixture::bsnesPacked(fixture::randomBytes(300000, 42))),
        QStringLiteral("it is a standalone bsnes save state, but the state it packs is none of bsnes v115 (\"BST1\" and its size)"));

    // A state kept as a file of its own.
    const QString loose = QStringLiteral("it is a standalone bsnes save state (.bst), but it ");
    // Eight bytes hold the signature and the state's length, but not the preview's length.
    QTest::newRow(".bst ending within its header") << QStringLiteral("Slot 1.bst") << packed.left(8) << loose + "ends within its header";
    // One byte less in the file leaves packed.size() - 1 - 12 bytes after the header, hence the
    // 13.
    QTest::newRow(".bst whose lengths do not add up") << QStringLiteral("Slot 1.bst") << packed.chopped(1)
        << loose + QStringLiteral("says it packs %1 bytes of state and %2 of preview, and holds %3; it is damaged")
                       .arg(grouped(stateLength), grouped(previewLength), grouped(packed.size() - 13));
}

void TestStateArchives::refusesDamage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    const QString path = fixture::writeFile(m_dir->path(), name, file);

    // Load and save must refuse for the same reason, with only the opening words different. No
    // state is passed to either, and for the archive with two entries the overlap is reported, not
    // the missing choice.
    QCOMPARE(readFields(path).error, QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem));
    FieldValues values{};
    values.fill(0xA5A5A5A5u);
    QCOMPARE(writeFields(path, values), QStringLiteral("Could not save %1: %2.").arg(quoted(path), problem));
    QVERIFY2(fixture::readFile(path) == file, "a refused save changed the file");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
}

QTEST_GUILESS_MAIN(TestStateArchives)
#include "test_state_archives.moc"
