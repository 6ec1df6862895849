// Every format and nesting this editor knows, built small in the emulators'
// layouts: a load gives the fields from WRAM, a save changes only the 574
// bytes they span (for compressed files: in the unpacked content, with every
// chunk or block that does not hold them kept byte for byte), and bad input
// is refused in words that name the format, with nothing written.

#include "base/grouped.h"
#include "fields/field_map.h"
#include "platform/file_replace.h"
#include "file/save_state_file.h"
#include "tests/support/foreign_fixture.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fields;
using namespace file;

namespace {

using fixture::quoted;

using base::grouped;

// Takes its own copy of the WRAM, so the caller's image stays as it was and can still serve as the
// old content. The base of 0 is needed because the array starts at WRAM itself; without that
// argument putFields writes where ZSNES keeps the fields in its file.
QByteArray withRun(QByteArray wram, const FieldValues &values)
{
    putFields(wram, values, 0);
    return wram;
}

// Mesen2 2.1.1's own state of a test ROM that writes byte i = (i * 7 + 3) & 255 from $7E0E84 on.
const QString kMesen2State = QStringLiteral(EMULATOR_STATES_DIR "/mesen2-2.1.1-test-rom.mss");
// The pattern's start as an offset into WRAM, $7E0E84 less $7E0000. Field offsets count from the
// same place, so f.offset - kPatternAt is the i of the formula above.
constexpr int kPatternAt = 0x0E84;

// Shared by the test that skips without the real state and by the one that falls back to a built
// state, so both tell the reader where the file is looked for.
QString noMesen2State()
{
    return QStringLiteral("no Mesen2 state at %1: put the project's shared folder, with "
                          "emulators/states/mesen2-2.1.1-test-rom.mss, beside the project").arg(kMesen2State);
}

// Works on a copy and replaces four bytes by four, so every later offset in the state still holds.
// That lets a row damage one header number and leave the rest intact.
QByteArray withLe32(QByteArray bytes, qint64 at, quint32 value)
{
    return bytes.replace(int(at), 4, fixture::le32Bytes(value));
}

// Where the field named `key` starts in a list (its name), and its value.
const fixture::Mesen2Field &fieldNamed(const QList<fixture::Mesen2Field> &list, const QByteArray &key)
{
    // Static, so that a name not found can still be answered with a reference that stays valid.
    // Callers notice the miss by comparing the size with kWramSize. A field that is found is a
    // reference into the list, which must therefore outlive it.
    static const fixture::Mesen2Field none;
    for (const fixture::Mesen2Field &f : list) {
        if (f.key == key)
            return f;
    }
    return none;
}
// A field is laid out as its name, a zero byte, a size of four bytes and then the value, which is
// where `at` points. For "memoryManager.workRam", 21 letters long, the name starts 21 + 1 + 4 = 26
// bytes before the value.
qint64 nameAt(const fixture::Mesen2Field &f) { return f.at - 4 - 1 - f.key.size(); }

} // namespace

// Qt Test finds the tests by their names among the private slots: a slot ending in _data fills a
// table, and the slot without that ending runs once for each of its rows. init and cleanup run
// around each row, so no row sees the files of another.
class TestSaveStateFormats : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsAndSaves_data();
    void loadsAndSaves();
    void refusesBadInput_data();
    void refusesBadInput();
    void refusesOtherKindsOfFile_data();
    void refusesOtherKindsOfFile();
    void loadsFileWithoutHeaderAsZsnes_data();
    void loadsFileWithoutHeaderAsZsnes();
    void takesNameOfBatterySaveOnlyWithoutHeader_data();
    void takesNameOfBatterySaveOnlyWithoutHeader();
    void editsMesen2sOwnState_data();
    void editsMesen2sOwnState();
    void refusesMesen2StatesItCannotEdit_data();
    void refusesMesen2StatesItCannotEdit();
    void keepsAFilePutInItsPlace_data();
    void keepsAFilePutInItsPlace();

private:
    // QVERIFY2 and QCOMPARE leave just the function they stand in, so a failure in this helper
    // does not stop its caller. The tests call it as their last step for that reason; anything put
    // after a call would run even when the check had failed.
    void checkRefused(const QString &name, const QByteArray &file, const QString &problem);

    // Held by pointer because a QTemporaryDir makes its folder on construction and deletes it on
    // destruction: replacing the object gives the next row an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A new folder for each row is what allows the tests to compare the whole directory listing with
// one expected name. If the folder cannot be made, Qt Test does not run the row.
void TestSaveStateFormats::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
}

// Destroying the object removes the folder with what the row left in it. Qt Test calls this after
// a failed row too.
void TestSaveStateFormats::cleanup()
{
    m_dir.reset();
}

// The rows come from the fixture's own list, so a kind added there is tested here without a
// change, provided buildState can build it.
void TestSaveStateFormats::loadsAndSaves_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : fixture::stateKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Loads a built state, saves other values into it, and compares the result with a second state
// that the fixture builds from the edited WRAM. The narrower checks before the whole-file
// comparison are there to say which part differs when it fails.
void TestSaveStateFormats::loadsAndSaves()
{
    QFETCH(QString, kind);
    const QByteArray wram = fixture::validWram(3);
    const fixture::StateImage before = fixture::buildState(kind, wram);
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("slot.state"), before.file);

    const ReadResult read = readFields(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY2(read.values == fieldsFromBytes(wram, 0), "the fields loaded are not those in WRAM");
    // Checks the fixture and not the editor: wramInContent must really point at WRAM in the
    // unpacked content. The chunk arithmetic below relies on it, and would otherwise excuse the
    // wrong chunks.
    QVERIFY2(fieldsFromBytes(before.content, before.wramInContent) == read.values, "the fixture misplaces WRAM");

    // The new values come from a different WRAM image than the one in the file, so a save that
    // wrote nothing would not pass for a good one.
    const FieldValues values = fieldsFromBytes(fixture::validWram(4), 0);
    const QString error = writeFields(path, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Built from scratch with the same kind and the edited WRAM, so whatever the fixture puts
    // around WRAM is the same as before, and a difference can come only from the save.
    const fixture::StateImage expected = fixture::buildState(kind, withRun(wram, values));
    const QByteArray after = fixture::readFile(path);
    if (before.gzip) {
        const QString differ = fixture::firstDifference(fixture::unpackGzip(after), expected.content);
        QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("unpacked: %1").arg(differ)));
        // Ten bytes, and the file's name after them where its flag says so.
        const qsizetype header = before.file[3] & 8 ? before.file.indexOf('\0', 10) + 1 : 10;
        // The zero that ends the name belongs to the header, hence the + 1 above. With a name of
        // four letters it stands at byte 14, and the first 15 bytes must match.
        QVERIFY2(after.left(header) == before.file.left(header), "the gzip header changed");
    } else if (before.rzip) {
        QVERIFY2(fixture::unpackRzip(after) == expected.content, "the unpacked content is not the old one with the new fields");
        // These 20 bytes hold the version, the chunk size and the unpacked size. A save alters
        // none of them, because fields are replaced by as many bytes as they had.
        QVERIFY2(after.left(20) == before.file.left(20), "the RZIP header changed");
        const QList<QByteArray> old = fixture::rzipChunks(before.file);
        const QList<QByteArray> now = fixture::rzipChunks(after);
        QCOMPARE(now.size(), old.size());
        // Finds the chunks, counted from 0, that hold the run of fields; 131072 is the unpacked
        // size of a chunk. A run of 574 bytes starting at 131,000 would end at 131,573, giving
        // first 0 and last 1, so two chunks may change.
        const qint64 first = (before.wramInContent + kRunStart) / 131072;
        // The - 1 takes the run's last byte and not the one after it. Without it, a run that ends
        // exactly at a chunk's end would excuse the next chunk from the check.
        const qint64 last = (before.wramInContent + kRunStart + kRunLength - 1) / 131072;
        // Chunks outside that range are compared in their packed form: packing them again, even to
        // the same content, is not what the test asks for. The message counts chunks from 1.
        for (int i = 0; i < old.size(); ++i) {
            if (i < first || i > last)
                QVERIFY2(now[i] == old[i], qPrintable(QStringLiteral("chunk %1 changed").arg(i + 1)));
        }
    }
    // Stands apart from the chain above and compares the field lists unpacked, because one changed
    // value can alter much of a packed stream and the offset of a packed difference would tell
    // little.
    if (before.mesen2Packed) {
        const QString differ = fixture::firstDifference(fixture::mesen2FieldsOf(after), fixture::mesen2FieldsOf(expected.file));
        QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("unpacked fields: %1").arg(differ)));
    }
    // Uncompressed: the run alone changed. Compressed: zlib at the same level packs the same bytes.
    const QString differ = fixture::firstDifference(after, expected.file);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    // Reads the saved file back through the editor's own loader, so a save must also leave a file
    // that it accepts again.
    QCOMPARE(readFields(path).values, values);
    // Hidden and system files are listed as well, so a temporary or backup file that a save left
    // behind fails the row.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("slot.state")});
}

// Each row pairs a bad file with the middle part of the message expected for it. checkRefused puts
// the "Could not load" or "Could not save" text before it and the full stop after it, so a problem
// here ends without one.
void TestSaveStateFormats::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");

    // The intact states below share this WRAM. Rows damage copies of them, which is why many start
    // with QByteArray(...): replace changes the array it is called on.
    const QByteArray wram = fixture::validWram(5);
    const QByteArray snes9x = fixture::snes9xSnapshot(wram);
    const QByteArray bsnes = fixture::bsnesBlob(wram, "Performance", 0);
    const QByteArray rzip = fixture::rzip(fixture::rastate(snes9x));
    // The prefixes name the format that was recognised. They keep a row from passing when the file
    // is refused for the right reason under the wrong format.
    const QString snes9xBut = QStringLiteral("it is a Snes9x save state, but ");
    const QString bsnesBut = QStringLiteral("it is a bsnes-mercury save state, but ");
    const QString rastateBut = QStringLiteral("it is a RetroArch save state, but ");
    const QString rzipBut = QStringLiteral("it is a RetroArch compressed (RZIP) file, but ");
    const QString gzipBut = QStringLiteral("it is a gzip-compressed file, but ");

    // Byte 68503 is where the RAM block's data starts. Its header before it is 11 bytes,
    // "RAM:131072:", so the six digits stand from 68503 - 7 on. Digits and data are shortened
    // together, so that the size is what gets refused and not a cut file.
    QByteArray shortRam = snes9x;
    shortRam.replace(68503 - 7, 6, "131071");
    QTest::newRow("Snes9x RAM block one byte short") << shortRam.left(shortRam.size() - 1)
        << snes9xBut + "its RAM block is 131,071 bytes long, not 131,072";
    // A longer RAM block is no WRAM whose layout anybody checked: it is never taken.
    QByteArray longRam = snes9x;
    // The extra byte goes in right behind the 131,072 bytes of RAM, so the block is as long as its
    // header now says and whatever follows it still starts where a reader looks for it.
    longRam.replace(68503 - 7, 6, "131073").insert(68503 + 131072, 'x');
    QTest::newRow("Snes9x RAM block one byte long") << longRam
        << snes9xBut + "its RAM block is 131,073 bytes long, not 131,072";
    // The format version is the four digits at byte 9. The size is made to agree with the data
    // again, 131,072 + 131,072 = 262,144, so a newer version is refused for a whole block of
    // another size, and the message must give both facts.
    QByteArray newerLongRam = QByteArray(snes9x).replace(9, 4, "0015");
    newerLongRam.replace(68503 - 7, 6, "262144").insert(68503 + 131072, QByteArray(131072, 'x'));
    QTest::newRow("Snes9x newer version with a larger RAM block") << newerLongRam
        << snes9xBut + "of version 15, newer than those this editor knows (1 to 14), and its RAM block is 262,144 bytes long, not 131,072";
    // The cut leaves the RAM block's header whole but just 100,000 - 68,503 = 31,497 bytes of its
    // data.
    QTest::newRow("Snes9x cut inside RAM") << snes9x.left(100000)
        << snes9xBut + "its block \"RAM\" of 131,072 bytes runs past the end of the state";
    // Cutting 11 bytes before the data removes the RAM block's header too, so the state ends
    // cleanly between two blocks.
    QTest::newRow("Snes9x newer version without its RAM block") << QByteArray(snes9x).replace(9, 4, "0015").left(68503 - 11)
        << snes9xBut + "of version 15, newer than those this editor knows (1 to 14), and it holds no RAM block";
    // The size field is six digits wide, so the smaller number needs its leading zero. Five digits
    // would shift the colon and make this a damaged header instead.
    QByteArray newerShortRam = QByteArray(snes9x).replace(9, 4, "0015");
    newerShortRam.replace(68503 - 7, 6, "065536");
    QTest::newRow("Snes9x newer version with a RAM block of another size") << newerShortRam.left(68503 + 65536)
        << snes9xBut + "of version 15, newer than those this editor knows (1 to 14), and its RAM block is 65,536 bytes long, not 131,072";
    // The first block's header starts at byte 14, after the nine bytes before the version, its
    // four digits and one byte more. A block's size digits begin four bytes into its header, so
    // this puts a letter in place of the second digit.
    QByteArray damagedBlock = snes9x;
    damagedBlock[14 + 5] = 'x';
    QTest::newRow("Snes9x damaged block header") << damagedBlock << snes9xBut + "the header of a block at byte 14 is damaged";
    QTest::newRow("Snes9x without RAM") << snes9x.left(68503 - 11)
        << snes9xBut + "it holds no RAM block";

    // The serializer version is the 32-bit number at byte 4, set here to one more than the version
    // the editor knows.
    QTest::newRow("bsnes unknown serializer version") << QByteArray(bsnes).replace(4, 4, fixture::le32Bytes(28))
        << bsnesBut + "of serializer version 28, which this editor does not know (it knows 27)";
    QTest::newRow("bsnes unknown profile") << QByteArray(bsnes).replace(584, 8, "Fastest\0")
        << bsnesBut + "its emulation profile is none this editor knows (Performance, Balanced, Accuracy)";
    // The name is followed by zeros to the end of its field.
    QTest::newRow("bsnes profile with more after a known name") << QByteArray(bsnes).replace(584, 12, "Performance2")
        << bsnesBut + "its emulation profile is none this editor knows (Performance, Balanced, Accuracy)";
    const QString uncertain = bsnesBut + "its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                         "the game's memory lies is unknown";
    // The cartridge RAM's size is what remains of the file's length. The state without any is
    // 320,941 bytes, so 100 more make 321,041, and the message gives the whole length and not the
    // remainder.
    QTest::newRow("bsnes cartridge RAM of 100 bytes") << bsnes + QByteArray(100, '\0') << uncertain.arg("321,041");
    QTest::newRow("bsnes shorter than its profile") << bsnes.left(300000) << uncertain.arg("300,000");

    // This format keeps its own length at byte 4 and its version as text in the 16 bytes from byte
    // 8. The rows below alter one or the other.
    const QByteArray v115 = fixture::bsnesState(wram, 0);
    const QString v115But = QStringLiteral("it is a bsnes save state, but ");
    // The length of 16 has to be given: a plain literal would end at its first zero, the
    // replacement would be 3 bytes for 16, and the file would shrink and be refused for its length
    // instead.
    QTest::newRow("bsnes v115 of an unknown version") << QByteArray(v115).replace(8, 16, QByteArray("116\0\0\0\0\0\0\0\0\0\0\0\0\0", 16))
        << v115But + "of version \"116\", which this editor does not know (it knows 115, 115.1 and 114.2)";
    // The version string is followed by zeros to the end of its field.
    for (const char *version : {"1150", "115.2", "114.25"}) {
        // These versions each begin with the text of a known one or differ from it at the end,
        // such as "1150" beside "115" and "114.25" beside "114.2". A comparison of beginnings
        // would let some of them through.
        QTest::addRow("bsnes v115 of version %s", version)
            << QByteArray(v115).replace(8, 16, QByteArray(version).leftJustified(16, '\0'))
            << v115But + QStringLiteral("of version \"%1\", which this editor does not know (it knows 115, 115.1 and 114.2)")
                             .arg(QLatin1String(version));
    }
    QTest::newRow("bsnes v115 cut short") << v115.left(v115.size() - 1000)
        << v115But + QStringLiteral("its header says it is %1 bytes long, and it is %2; it is cut short or damaged")
                         .arg(grouped(v115.size()), grouped(v115.size() - 1000));
    QByteArray v115Odd = v115 + QByteArray(1536, '\0');
    // The length in the header is brought up to date with the added bytes. Otherwise the row would
    // fail on the length, as the one above does, and not reach the question of the cartridge RAM's
    // size.
    v115Odd.replace(4, 4, fixture::le32Bytes(quint32(v115Odd.size())));
    QTest::newRow("bsnes v115 with 1,536 bytes of cartridge RAM") << v115Odd
        << v115But + QStringLiteral("its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                    "the game's memory lies is unknown").arg(grouped(v115Odd.size()));
    // The message names the state inside and not the RetroArch wrapping, so a problem in a nested
    // state is reported in the words used for a bare one.
    QTest::newRow("RetroArch holding a bsnes v115 state of an unknown version")
        << fixture::rastate(QByteArray(v115).replace(8, 5, "999.9"))
        << v115But + "of version \"999.9\", which this editor does not know (it knows 115, 115.1 and 114.2)";

    // ares: where the processor's clock stands tells the cartridge RAM's size.
    const fixture::AresLayout v146;
    const QByteArray ares = fixture::aresState(wram, v146);
    // Where WRAM starts in a state of this layout. The cuts and changes below are measured from
    // it, so they stay in place if the fixture's layout moves.
    const qint64 aresWram = fixture::aresWram(v146);
    const QString aresBut = QStringLiteral("it is an ares save state, but ");
    // Two places are left open, for the length found and the smallest length that the layout
    // allows; the rows fill them in.
    const QString aresShort = aresBut + QStringLiteral("it is cut short: it is %1 bytes long, where ares writes %2 or more");
    QTest::newRow("ares cut within its header") << ares.left(400) << aresBut + "it ends within its header";
    // 600 bytes get past the header but stop short of the processor. No full length can be named
    // yet, because the cartridge RAM's size is read from where the processor stands, so the
    // message differs from the other cuts.
    QTest::newRow("ares cut before its processor") << ares.left(600)
        << aresBut + "it is cut short: it is 600 bytes long, and ends before the game's memory";
    QTest::newRow("ares cut within its memory") << ares.left(int(aresWram + 1000))
        << aresShort.arg(grouped(aresWram + 1000), grouped(ares.size()));
    // The fields are still whole in this file, which lacks just its last byte. It must be refused
    // all the same: being able to read WRAM is not enough for a state to be edited.
    QTest::newRow("ares v146 cut after its memory") << ares.left(ares.size() - 1) << aresShort.arg(grouped(ares.size() - 1), grouped(ares.size()));
    // The version text that a state carries is not the program's number: states of ares v126 say
    // "125". This layout has its own full length, so the cut after the memory is tried again for
    // it.
    fixture::AresLayout v126;
    v126.version = "125";
    const QByteArray ares126 = fixture::aresState(wram, v126);
    QTest::newRow("ares 125 cut after its memory") << ares126.left(ares126.size() - 1)
        << aresShort.arg(grouped(ares126.size() - 1), grouped(ares126.size()));
    // The choice of video processor is a layout setting of its own, so the same version has a
    // second full length to be checked against.
    fixture::AresLayout accurate;
    accurate.accurate = true;
    const QByteArray aresAccurate = fixture::aresState(wram, accurate);
    QTest::newRow("ares v146, accurate video processor, cut after its memory") << aresAccurate.left(aresAccurate.size() - 1)
        << aresShort.arg(grouped(aresAccurate.size() - 1), grouped(aresAccurate.size()));
    // Byte 4 tells a state saved to a file from one kept for rewinding. The one-byte array is
    // spelled out because a literal holding a zero would count as empty, and replace would then
    // delete the byte.
    QTest::newRow("ares state kept for rewinding") << QByteArray(ares).replace(4, 1, QByteArray(1, '\0'))
        << aresBut + "one ares keeps for rewinding, which it never saves to a file; this editor cannot edit it";
    const QString aresVersions = QStringLiteral("it is an ares save state of version \"%1\", which this editor does not know (it knows "
                                                "those of ares v126 to v148: 125, 127 to 131, v131, v143.1, v144 and v146)");
    // "126" and "132" lie just beside the known versions, in the gap between 125 and 127 and after
    // 131, so a test for a range from 125 on would take them by mistake.
    for (const char *version : {"118", "126", "132"}) {
        QTest::addRow("ares of version %s", version) << QByteArray(ares).replace(5, 16, QByteArray(version).leftJustified(16, '\0'))
            << aresVersions.arg(QLatin1String(version));
    }
    // A later version is accepted if it is laid out as v146. The four bytes go in 10 bytes before
    // WRAM, behind the processor's 16 bytes at aresWram - 50, so these are still found while the
    // memory has moved.
    QByteArray shifted = QByteArray(ares).replace(5, 16, QByteArray("v150").leftJustified(16, '\0'));
    shifted.insert(int(aresWram - 10), QByteArray(4, '\0'));
    QTest::newRow("ares of a later version laid out otherwise") << shifted
        << "it is an ares save state of version \"v150\", which is laid out as none this editor knows (it knows those of ares "
           "v126 to v148, and later ones laid out as v146)";
    // Blanks the 16 bytes by which the processor is recognised, in a version that is known, so the
    // refusal comes from the missing processor and not from the version.
    QByteArray noProcessor = QByteArray(ares).replace(5, 16, QByteArray("v131").leftJustified(16, '\0'));
    noProcessor.replace(int(aresWram - 50), 16, QByteArray(16, '\0'));
    QTest::newRow("ares v131 of another system") << noProcessor
        << "it is an ares save state of another system, or a damaged one: the Super Famicom's processor is nowhere ares puts it";
    QTest::newRow("ares video processor byte 2") << QByteArray(ares).replace(533, 1, "\x02")
        << aresBut + "the byte that says which video processor wrote it is 2, neither 0 nor 1; it is damaged";
    // The processor's 16 bytes stand in the cartridge RAM too, where 8 KiB of it would put them.
    fixture::AresLayout large;
    // The true layout has 32 KiB of cartridge RAM. A reader trying 8 KiB looks 32,768 - 8,192 =
    // 24,576 bytes earlier, so a copy of the processor's bytes there makes both sizes fit.
    // Guessing one would risk writing the fields in the wrong place.
    large.cartridgeRam = 32768;
    QByteArray twice = fixture::aresState(wram, large);
    const qint64 clockAt = fixture::aresWram(large) - 50;
    twice.replace(int(clockAt - 32768 + 8192), 16, twice.mid(int(clockAt), 16));
    QTest::newRow("ares processor at two places") << twice
        << aresBut + "the Super Famicom's processor fits 2 of the places ares may put it, so the cartridge RAM's size, and with "
                     "it where the game's memory lies, is not certain";

    // The version is the last of the eight bytes that open a RetroArch state, right after the text
    // "RASTATE".
    QTest::newRow("RetroArch unknown version") << QByteArray(fixture::rastate(snes9x)).replace(7, 1, "\x02")
        << rastateBut + "of version 2, which this editor does not know (it knows 1)";
    // The wrapping makes the file longer than the state in it, so cutting it to the bare state's
    // length takes the end off the MEM block while its header still gives the full size.
    QTest::newRow("RetroArch MEM past the end") << fixture::rastate(snes9x).left(snes9x.size())
        << rastateBut + QStringLiteral("its block \"MEM\" of %1 bytes runs past the end of the state").arg(grouped(snes9x.size()));
    QTest::newRow("RetroArch unknown core") << fixture::rastate(fixture::randomBytes(300000, 8))
        << "it is a RetroArch save state, but of a core this editor does not know (it knows Snes9x, bsnes-mercury, bsnes and Snes9x 2005)";
    // The blocks here are well formed but of other kinds, so the reader has to walk past one it
    // does not need and reach the end before it may say that no core state is there.
    QTest::newRow("RetroArch without MEM") << QByteArray("RASTATE\x01", 8) + fixture::rastateBlock("ACHV", "12345") + fixture::rastateBlock("END ", {})
        << rastateBut + "it holds no core state (no \"MEM\" block)";

    QTest::newRow("RZIP cut short") << rzip.left(rzip.size() - 10)
        << rzipBut + "chunk 4 of 4 runs past the end of the file; the file is cut short";
    // The first chunk unpacks to 10 bytes fewer than the chunk size the header gives.
    QByteArray shortChunk = rzip.left(20) + fixture::rzip(fixture::rastate(snes9x).left(131072 - 10)).mid(20);
    // The other chunks are added as they stood, so the file still has the four chunks its header
    // calls for and the first is the one at odds with it.
    for (const QByteArray &chunk : fixture::rzipChunks(rzip).mid(1))
        shortChunk += chunk;
    QTest::newRow("RZIP chunk that unpacks short") << shortChunk << rzipBut + "chunk 1 of 4 is damaged";
    // Nothing is missing from this file, but a rewrite has no place for bytes that belong to no
    // chunk, so they are refused and not dropped.
    QTest::newRow("RZIP with bytes after its last chunk") << rzip + QByteArray(100, 'x')
        << rzipBut + "100 bytes follow its last chunk";
    // XOR with a value other than zero changes every byte it touches, and bytes 1000 to 1099 lie
    // in the first chunk's packed data, so it cannot unpack as before.
    QByteArray damaged = rzip;
    for (int i = 1000; i < 1100; ++i)
        damaged[i] = char(damaged[i] ^ 0x55);
    QTest::newRow("RZIP chunk damaged") << damaged << rzipBut + "chunk 1 of 4 is damaged";
    QTest::newRow("RZIP unknown version") << QByteArray(rzip).replace(6, 1, "\x02")
        << rzipBut + "of version 2, which this editor does not know (it knows 1)";
    // The unpacked size is a 64-bit number at byte 12, written here as its low and high halves.
    // The claim itself must be refused, before memory is set aside for it.
    QTest::newRow("RZIP claims 1 GiB") << QByteArray(rzip).replace(12, 8, fixture::le32Bytes(1u << 30) + fixture::le32Bytes(0))
        << rzipBut + "it says it unpacks to 1,073,741,824 bytes, more than the 16 MiB any save state needs; it is damaged or no save state";
    QTest::newRow("RZIP of 16-byte chunks") << fixture::rzip(fixture::rastate(snes9x), 16)
        << rzipBut + "its chunk size of 16 bytes is outside what this editor takes (1 KiB to 16 MiB)";
    // An RZIP file may hold a core's state without the RetroArch wrapping, so unknown content in
    // one is reported as an unknown core.
    QTest::newRow("RZIP holding an unknown core") << fixture::rzip(fixture::randomBytes(1000, 9))
        << "it is a RetroArch save state, but of a core this editor does not know (it knows Snes9x, bsnes-mercury, bsnes and Snes9x 2005)";

    const QByteArray gzip = fixture::gzip(snes9x);
    QTest::newRow("gzip with a second member") << gzip + fixture::gzip("more")
        << gzipBut + QStringLiteral("%1 bytes follow its compressed data").arg(fixture::gzip("more").size());
    QTest::newRow("gzip cut short") << gzip.left(gzip.size() - 100) << gzipBut + "its compressed data is damaged or cut short";
    // A gzip file ends with a checksum of four bytes and a length of four, so the eighth byte from
    // the end is the checksum's first. The data still unpacks in full, and the comparison
    // afterwards is what must catch it.
    QByteArray badCrc = gzip;
    badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 1);
    QTest::newRow("gzip checksum wrong") << badCrc << gzipBut + "its data does not match its checksum; it is damaged";
    // Zeros pack to very little, so the file is small and gives no hint of the 17 MiB in it. The
    // limit has to hold while unpacking.
    QTest::newRow("gzip bomb") << fixture::gzip(QByteArray(17 * 1024 * 1024, '\0'))
        << gzipBut + "it unpacks to more than the 16 MiB any save state needs; it is damaged or no save state";
    // The bsnes state loads when it is bare; what is refused is finding it in gzip, where the
    // editor takes Snes9x states alone.
    QTest::newRow("gzip of something else") << fixture::gzip(bsnes) << gzipBut + "it holds no Snes9x save state";
    // A movie's input takes a standalone Snes9x state past 16 MiB only as far
    // as its blocks say: "MOV" gives the length of "MID", which comes last.
    const QByteArray movie = snes9x + fixture::snes9xStandaloneBlocks(1 << 20);
    // The MID block's header is 11 bytes: "MID:--", four bytes of binary length and a colon. What
    // follows it to the end is the movie's data.
    const int midAt = int(movie.lastIndexOf("MID:--"));
    const qint64 movieLength = movie.size() - midAt - 11;
    // Builds a gzip file whose two blocks claim the given lengths. Both are written high byte
    // first: MOV's in the four bytes just before MID, MID's after its dashes. 300,000,000 is
    // 0x11E1A300 and becomes 11 E1 A3 00. The data keeps its real length, so the claims can be at
    // odds with it.
    const auto saying = [&](qint64 mov, qint64 mid) {
        QByteArray said = movie;
        for (int i = 0; i < 4; ++i) {
            said[midAt - 4 + i] = char(mov >> (24 - 8 * i));
            said[midAt + 6 + i] = char(mid >> (24 - 8 * i));
        }
        return fixture::gzip(said);
    };
    // The claim alone is above the limit of 268,435,456 bytes. The data is far shorter, so this
    // must be refused from the blocks' lengths and not by unpacking up to them.
    QTest::newRow("gzip Snes9x state whose movie takes it past 256 MiB") << saying(300000000, 300000000)
        << snes9xBut + QStringLiteral("with the movie it holds it unpacks to %1 bytes, more than the 256 MiB this editor takes")
                           .arg(grouped(midAt + 11 + 300000000));
    // Both blocks agree on 16 bytes fewer than there are. They are believed, so the limit becomes
    // the total they give, and the 16 bytes beyond it are what is refused.
    QTest::newRow("gzip Snes9x state with more movie than its blocks say") << saying(movieLength - 16, movieLength - 16)
        << gzipBut + QStringLiteral("it unpacks to more than the %1 bytes the save state in it says it holds; it is damaged")
                         .arg(grouped(movie.size() - 16));
    // MID tells the truth here, but MOV contradicts it. Lengths that disagree raise no limit, so
    // the ordinary 16 MiB applies.
    QTest::newRow("gzip Snes9x state whose movie's blocks disagree on its length") << saying(movieLength - 16, movieLength)
        << gzipBut + "it unpacks to more than the 16 MiB any save state needs; it is damaged or no save state";
}

void TestSaveStateFormats::refusesBadInput()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    checkRefused(QStringLiteral("slot.state"), file, problem);
}

// The name is a column here because for some files it takes part in the decision: content without
// a header cannot always tell what a file is.
void TestSaveStateFormats::refusesOtherKindsOfFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");

    for (const fixture::ForeignFile &f : fixture::foreignFiles())
        QTest::newRow(f.row.constData()) << f.name << f.bytes << f.problem;
}

void TestSaveStateFormats::refusesOtherKindsOfFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    checkRefused(name, file, problem);
}

// These rows guard against refusing too much. Each comes close to something that is turned away,
// such as a text, a game or a battery save, and must still load.
void TestSaveStateFormats::loadsFileWithoutHeaderAsZsnes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");

    const QByteArray random = fixture::randomBytes(fixture::kSaveStateSize, 31);
    QTest::newRow("random bytes") << "slot.zs1" << random;
    // The first byte alone looks like the start of some text format. One such byte in random data
    // must not be enough to refuse the file.
    QTest::newRow("random bytes starting with %") << "slot.zs2" << QByteArray(random).replace(0, 1, "%");
    QTest::newRow("zeros") << "slot.zs3" << QByteArray(fixture::kSaveStateSize, '\0');
    QTest::newRow("random bytes starting with ZSNES's text") << "slot.zst"
                                                            << QByteArray(random).replace(0, 21, "ZSNES Save State File");
    // Content cannot tell a battery save: named otherwise, it is read as ZSNES's, as it always was.
    QTest::newRow("battery save named .bin") << "Game.bin" << fixture::randomBytes(8192, 77);
    // The name ends in .state and has .srm just in the middle, so only the last ending may count.
    QTest::newRow("named almost as a battery save") << "Game.srm.state" << fixture::randomBytes(8192, 77);
    // A game's header at 0x7FC0 but for its checksum and complement, which do not add up to 0xFFFF.
    QByteArray lookalike = fixture::gameImage(fixture::kSaveStateSize, 0x7FC0, 0x20, 32);
    fixture::putLE(lookalike, 0x7FC0 + 0x1C, 2, 0x1234);
    fixture::putLE(lookalike, 0x7FC0 + 0x1E, 2, 0x1234);
    QTest::newRow("random bytes with a game header at 0x7FC0 but for its checksum") << "slot.zs5" << lookalike;
    // Text, but for the last of the first 8 KiB.
    QTest::newRow("text up to 8 KiB less a byte") << "slot.zs4"
                                                  << QByteArray(random).replace(0, 8192, QByteArray(8191, 'a') + '\x01');
}

// A file with no header of a format known, and of no other kind, is a ZSNES
// state: its fields are its own bytes, and a save writes them alone.
void TestSaveStateFormats::loadsFileWithoutHeaderAsZsnes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    const QString path = fixture::writeFile(m_dir->path(), name, file);

    const ReadResult read = readFields(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    // With no base given, fieldsFromBytes reads at ZSNES's own offsets. The tests for WRAM images
    // pass 0 instead.
    QVERIFY2(read.values == fieldsFromBytes(file), "the fields loaded are not the file's bytes where ZSNES keeps them");

    const FieldValues values = fieldsFromBytes(fixture::validWram(8), 0);
    const QString error = writeFields(path, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The expected file is the old one with the fields put in directly. No container has to be
    // rebuilt, so any byte changed outside the fields shows up in the comparison.
    QByteArray expected = file;
    putFields(expected, values);
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

void TestSaveStateFormats::takesNameOfBatterySaveOnlyWithoutHeader_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : fixture::stateKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Named as a battery save, a state of every format with a header still
// loads; one without (ZSNES's headerless states, Snes9x 2005, known by its
// size alone) is refused, and nothing is written.
void TestSaveStateFormats::takesNameOfBatterySaveOnlyWithoutHeader()
{
    QFETCH(QString, kind);
    const QByteArray wram = fixture::validWram(9);
    const QByteArray file = fixture::buildState(kind, wram).file;
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("Game.srm"), file);

    // The kinds without a header are picked by their names in the fixture's list. A new one must
    // be named to match here, or the test will expect it to load.
    const bool headerless = kind == QLatin1String("zsnes") || kind.startsWith(QLatin1String("zsnes, random"))
                            || kind.startsWith(QLatin1String("snes9x 2005"));
    if (headerless) {
        // checkRefused writes the same bytes to the same path again, which is harmless, and then
        // tries both a load and a save.
        checkRefused(QStringLiteral("Game.srm"), file,
                     QStringLiteral("it looks like a battery save (the game's own save slots), not a save state; the editor "
                                    "edits save states"));
        return;
    }
    const ReadResult read = readFields(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY2(read.values == fieldsFromBytes(wram, 0), "the fields loaded are not those in WRAM");
}

void TestSaveStateFormats::editsMesen2sOwnState_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("packed, as Mesen2 wrote it") << false;
    QTest::newRow("stored: its fields unpacked in place of the stream") << true;
}

// The real state: every field loads as the ROM wrote it, and a save changes
// the bytes of the fields alone; the header, the screenshot, the ROM's name
// and every other field stay as they were.
void TestSaveStateFormats::editsMesen2sOwnState()
{
    QFETCH(bool, stored);
    // The real state lies outside the project, so its absence is no failure. The check comes
    // before anything reads it.
    if (!QFile::exists(kMesen2State))
        QSKIP(qPrintable(noMesen2State()));
    const QByteArray real = fixture::readFile(kMesen2State);
    const QByteArray fields = fixture::mesen2FieldsOf(real);
    QVERIFY2(!fields.isEmpty(), "the real state does not unpack");
    // The flag byte tells packed fields from stored ones. After it a packed state has two sizes of
    // four bytes and then the stream, while a stored one has the fields at once.
    const qint64 fieldsAt = fixture::mesen2FlagAt(real) + 1;
    // The stored variant keeps everything before the flag, sets the flag to 0 and puts the
    // unpacked fields straight after it, without the two sizes.
    const QByteArray before = stored ? real.left(int(fieldsAt - 1)) + '\0' + fields : real;
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("d128k_1.mss"), before);

    const ReadResult read = readFields(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        quint32 expected = 0;
        // Works out what the ROM's formula leaves in the field, low byte first. A field of two
        // bytes at 0x0E84 has the bytes 3 and 10, so it must load as 3 + 10 * 256 = 2563.
        for (int b = 0; b < f.width; ++b)
            expected |= quint32(((f.offset - kPatternAt + b) * 7 + 3) & 255) << (8 * b);
        QVERIFY2(read.values[i] == expected, qPrintable(QStringLiteral("%1 loads as %2, not %3")
                                                            .arg(QLatin1String(f.name)).arg(read.values[i]).arg(expected)));
    }

    FieldValues values = read.values;
    // Inverting changes every bit of every field, so a field that was not saved cannot go
    // unnoticed. The mask keeps the field's own width: in one byte, 3 becomes 252. The shift is
    // made in 64 bits because a field of four bytes shifts by 32, which a 32-bit number does not
    // allow.
    for (std::size_t i = 0; i < kFieldCount; ++i)
        values[i] = ~values[i] & quint32((quint64(1) << (8 * kFields[i].width)) - 1);
    const QString error = writeFields(path, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QList<fixture::Mesen2Field> list = fixture::mesen2FieldList(fields);
    const fixture::Mesen2Field &ram = fieldNamed(list, "memoryManager.workRam");
    QCOMPARE(ram.size, qint64(kWramSize));
    QByteArray expectedFields = fields;
    // The new WRAM is as long as the old, so the fields behind it keep their places and the two
    // lists can be compared byte by byte.
    expectedFields.replace(int(ram.at), int(ram.size), withRun(fields.mid(int(ram.at), int(ram.size)), values));
    const QByteArray after = fixture::readFile(path);
    // The part compared includes the flag, so a packed state must stay packed and a stored one
    // stored.
    QVERIFY2(after.left(int(fieldsAt)) == before.left(int(fieldsAt)), "the header, the screenshot or the ROM's name changed");
    const QString differ = fixture::firstDifference(fixture::mesen2FieldsOf(after), expectedFields);
    QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("the fields: %1").arg(differ)));
    if (stored) {
        QVERIFY2(after.size() == before.size(), "a stored state changed its length");
    } else {
        // The unpacked size must be unchanged, but the stream may come out longer or shorter, so
        // the packed size has to be written anew. It covers what follows the flag and the two
        // sizes, hence the - 8.
        QCOMPARE(fixture::getLE(after, int(fieldsAt), 4), quint32(fields.size()));
        QCOMPARE(fixture::getLE(after, int(fieldsAt) + 4, 4), quint32(after.size() - fieldsAt - 8));
    }
    QCOMPARE(readFields(path).values, values);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("d128k_1.mss")});
}

// Starts from one good state and spoils a single thing in each row. The offsets used are read from
// that state, because the screenshot and the ROM's name before the fields vary in length.
void TestSaveStateFormats::refusesMesen2StatesItCannotEdit_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");

    // The real state where the shared folder is beside the project, else one built as Mesen2 writes them.
    const bool real = QFile::exists(kMesen2State);
    if (!real)
        qInfo("%s; the refusals are made from a state built by the tests", qPrintable(noMesen2State()));
    const QByteArray base = real ? fixture::readFile(kMesen2State)
                                 : fixture::mesen2State(fixture::mesen2Fields(fixture::validWram(5)));
    const qint64 flagAt = fixture::mesen2FlagAt(base);
    const QByteArray fields = fixture::mesen2FieldsOf(base);
    // The rows below index and cut by these values. If the base could not be read, they would be
    // built at meaningless positions and fail in misleading ways.
    QVERIFY2(flagAt > 0 && !fields.isEmpty(), "the state to refuse cannot be read");
    const QList<fixture::Mesen2Field> list = fixture::mesen2FieldList(fields);
    const fixture::Mesen2Field &ram = fieldNamed(list, "memoryManager.workRam");
    QVERIFY2(ram.size == kWramSize, "the state to refuse has no work RAM");
    // The screenshot's packed length stands at byte 31 and its data starts at byte 35. The ROM
    // name's length comes right after that data.
    const qint64 shotLength = fixture::getLE(base, 31, 4);
    // The 9 bytes taken off are the flag and the two sizes; what is left is the stream.
    const qint64 packedLength = base.size() - flagAt - 9;
    // Packs a changed field list into the base state again, so that the container is sound and the
    // refusal has to come from the list inside it.
    const auto withFields = [&base](const QByteArray &f) { return fixture::withMesen2Fields(base, f); };
    const QString but = QStringLiteral("it is a Mesen2 save state, but ");

    // Ordered by Mesen2's console types from 1 to 6, since the loop looks names up by type - 1.
    // Type 0 is the SNES, which the editor takes.
    const char *const consoles[] = {"a Game Boy game", "an NES game", "a PC Engine game", "a Master System game",
                                    "a Game Boy Advance game", "a WonderSwan game"};
    for (quint32 type = 1; type <= 6; ++type) {
        QTest::addRow("console type %u, %s", type, consoles[type - 1])
            << withLe32(base, 11, type) << QStringLiteral("it is a Mesen2 save state of %1").arg(QLatin1String(consoles[type - 1]));
    }
    QTest::newRow("console type 7") << withLe32(base, 11, 7)
        << but + "of console type 7, which this editor does not know (it knows 0, the SNES)";
    QTest::newRow("format version 5") << withLe32(base, 7, 5)
        << but + "of format version 5, which this editor does not know (it knows 3 and 4)";
    QTest::newRow("format version 2") << withLe32(base, 7, 2)
        << but + "of format version 2, which this editor does not know (it knows 3 and 4)";
    // The emulator's version is the number at byte 3, one byte for each part: 0x400 is 0, 4, 0.
    // Such a state is refused as a whole, by the age of the program that wrote it.
    QTest::newRow("Mesen-S 0.4.0") << withLe32(base, 3, 0x400)
        << "it is a save state of Mesen 0.4.0, older than Mesen2, which this editor cannot edit";
    // The console type takes bytes 11 to 14, so 13 bytes end in the middle of it.
    QTest::newRow("ends within its header") << base.left(13) << but + "it ends within its header";
    // One byte over the limit. The size must be refused for itself, before it is compared with the
    // file's length.
    QTest::newRow("screenshot over 2 MiB") << withLe32(base, 31, 2 * 1024 * 1024 + 1)
        << but + "its screenshot's compressed size of 2,097,153 bytes is more than the 2 MiB Mesen2 takes; it is damaged";
    QTest::newRow("cut within the screenshot") << base.left(int(35 + shotLength / 2))
        << but + QStringLiteral("its screenshot of %1 compressed bytes runs past the end of the file; it is cut short or damaged")
                     .arg(grouped(shotLength));
    QTest::newRow("ROM name past the end") << withLe32(base, 35 + shotLength, 1000000)
        << but + "its ROM name of 1,000,000 bytes runs past the end of the file; it is cut short or damaged";
    QTest::newRow("ends after its ROM name") << base.left(int(flagAt)) << but + "it ends before its fields";
    QTest::newRow("flag 2") << QByteArray(base).replace(int(flagAt), 1, "\x02")
        << but + "the flag before its fields is 2, neither 0 (stored) nor 1 (compressed); it is damaged";
    // Five bytes from the flag on are the flag and the first size, so the second size is missing.
    QTest::newRow("ends within its fields' sizes") << base.left(int(flagAt + 5)) << but + "it ends within the sizes of its fields";
    // Exactly 10 MiB is already too much, so this row holds the border itself. The one below does
    // the same for the packed size.
    QTest::newRow("unpacked size of 10 MiB") << withLe32(base, flagAt + 1, 10 * 1024 * 1024)
        << but + QStringLiteral("its fields are 10,485,760 bytes unpacked and %1 packed, and Mesen2 refuses either from 10 MiB on; "
                                "it is damaged").arg(grouped(packedLength));
    QTest::newRow("packed size of 10 MiB") << withLe32(base, flagAt + 5, 10 * 1024 * 1024)
        << but + QStringLiteral("its fields are %1 bytes unpacked and 10,485,760 packed, and Mesen2 refuses either from 10 MiB on; "
                                "it is damaged").arg(grouped(fields.size()));
    QTest::newRow("cut within its packed fields") << base.left(base.size() - 1000)
        << but + QStringLiteral("its %1 bytes of compressed fields run past the end of the file; it is cut short").arg(grouped(packedLength));
    QTest::newRow("bytes after its packed fields") << base + QByteArray(100, 'x') << but + "100 bytes follow its compressed fields";
    // Counted in the packed size, they would be lost to a save that packs the fields anew.
    QTest::newRow("bytes after the stream within the packed size")
        << withLe32(base + QByteArray(100, 'x'), flagAt + 5, quint32(packedLength + 100))
        << but + "its compressed fields are damaged or cut short";
    // A zlib stream ends with a checksum of its unpacked data, so changing the last byte leaves
    // the data readable and spoils the check alone.
    QByteArray damaged = base;
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55);
    QTest::newRow("packed fields' checksum wrong") << damaged << but + "its compressed fields are damaged or cut short";
    // The size in the header is one too small here and one too large two rows on. The first shows
    // as more data than was promised, the second as a stream that ends too early, hence the
    // different messages.
    QTest::newRow("unpacks to more than it says") << withLe32(base, flagAt + 1, quint32(fields.size() - 1))
        << but + QStringLiteral("its fields unpack to more than the %1 bytes its header says; it is damaged").arg(grouped(fields.size() - 1));
    QTest::newRow("unpacks to less than it says") << withLe32(base, flagAt + 1, quint32(fields.size() + 1))
        << but + "its compressed fields are damaged or cut short";

    QByteArray badName = fields;
    // Changes the second letter of the third field's name to a control character. The message must
    // give the place where the name starts, not that of the bad letter.
    badName[int(nameAt(list[2]) + 1)] = '\x01';
    QTest::newRow("a field's name damaged") << withFields(badName)
        << but + QStringLiteral("the name of its field at byte %1 of the field list is damaged").arg(grouped(nameAt(list[2])));
    // The five zeros are an empty name's closing zero and a size of 0. Apart from the missing name
    // the field is well formed, and the list after it is whole.
    QTest::newRow("a field with no name") << withFields(QByteArray(5, '\0') + fields)
        << but + "its field at byte 0 of the field list has no name; it is damaged";
    QTest::newRow("field list cut within work RAM") << withFields(fields.left(int(ram.at + 1000)))
        << but + "its field \"memoryManager.workRam\" of 131,072 bytes runs past the end of the field list; it is cut short or damaged";
    // Two bytes before the value lies the middle of its four size bytes, so the name can be read
    // but the size cannot.
    QTest::newRow("field list cut within work RAM's size") << withFields(fields.left(int(ram.at - 2)))
        << but + QStringLiteral("its field list ends within the field at byte %1; it is cut short or damaged").arg(grouped(nameAt(ram)));
    // The replacement has the same 21 letters but for the last, so the list still reads through to
    // its end and just the name is not found.
    QTest::newRow("no work RAM") << withFields(QByteArray(fields).replace(int(nameAt(ram)), 21, "memoryManager.workRan"))
        << but + "it holds no field \"memoryManager.workRam\"";
    QByteArray smallRam = fields;
    // The whole field is replaced, from its name to its last byte, 26 + 131,072 bytes in all. Its
    // stated size therefore matches its data, and the list goes on correctly behind it.
    smallRam.replace(int(nameAt(ram)), int(ram.at + ram.size - nameAt(ram)),
                     fixture::mesen2Field("memoryManager.workRam", fields.mid(int(ram.at), 65536)));
    QTest::newRow("work RAM of 65,536 bytes") << withFields(smallRam)
        << but + "its field \"memoryManager.workRam\" is 65,536 bytes long, not 131,072";
    QByteArray largeRam = fields;
    largeRam.replace(int(nameAt(ram)), int(ram.at + ram.size - nameAt(ram)),
                     fixture::mesen2Field("memoryManager.workRam", fields.mid(int(ram.at), int(ram.size)) + '\0'));
    QTest::newRow("work RAM of 131,073 bytes") << withFields(largeRam)
        << but + "its field \"memoryManager.workRam\" is 131,073 bytes long, not 131,072";
    // A second copy at the end of the list would leave it open which one holds the game's memory,
    // so a save must not pick one.
    QTest::newRow("work RAM twice") << withFields(fields + fields.mid(int(nameAt(ram)), int(ram.at + ram.size - nameAt(ram))))
        << but + "it holds the field \"memoryManager.workRam\" twice; it is damaged";
    // Mesen2 reads no state whose fields take 10 MiB or more, stored as packed.
    const qint64 elevenMiB = 11 * 1024 * 1024;
    // Fills the list up to exactly 11 MiB. The 16 bytes taken off are what the field needs besides
    // its value: 11 for the name, 1 for its zero and 4 for the size.
    const QByteArray padding = fixture::mesen2Field("ppu.padding", QByteArray(int(elevenMiB - fields.size() - 16), '\0'));
    QTest::newRow("stored, fields of 11 MiB") << base.left(int(flagAt)) + '\0' + fields + padding
        << but + "its fields take 11,534,336 bytes, 10 MiB or more, which no Mesen2 state holds; it is damaged or no save state";
    const fixture::Mesen2Field &last = list.last();
    QTest::newRow("stored, cut within its last field") << base.left(int(flagAt)) + '\0' + fields.left(fields.size() - 1)
        << but + QStringLiteral("its field \"%1\" of %2 bytes runs past the end of the field list; it is cut short or damaged")
                     .arg(QString::fromLatin1(last.key), grouped(last.size));
}

void TestSaveStateFormats::refusesMesen2StatesItCannotEdit()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    checkRefused(QStringLiteral("d128k_1.mss"), file, problem);
}

// Tries a load and then a save on the same bad file. Both must give the same problem in full, and
// the file and its folder must come out as they went in.
void TestSaveStateFormats::checkRefused(const QString &name, const QByteArray &file, const QString &problem)
{
    const QString path = fixture::writeFile(m_dir->path(), name, file);

    QCOMPARE(readFields(path).error, QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem));
    FieldValues values{};
    // One pattern in every field, so that bytes written before the refusal would show in the
    // comparison of the file below.
    values.fill(0xA5A5A5A5u);
    QCOMPARE(writeFields(path, values), QStringLiteral("Could not save %1: %2.").arg(quoted(path), problem));
    QVERIFY2(fixture::readFile(path) == file, "a refused save changed the file");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
}

// Both kinds are compressed, so a save cannot change the fields in place and has to write the file
// anew. That is where an old copy could replace a newer file.
void TestSaveStateFormats::keepsAFilePutInItsPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("gzip") << QStringLiteral("snes9x gzip");
    QTest::newRow("rzip") << QStringLiteral("retroarch rzip, bsnes");
}

// Another program may rename a newer file to the name while a save holds the
// old one open: the rewrite must not put a copy of the old one over it.
void TestSaveStateFormats::keepsAFilePutInItsPlace()
{
    QFETCH(QString, kind);
    const fixture::StateImage old = fixture::buildState(kind, fixture::validWram(5));
    const fixture::StateImage newer = fixture::buildState(kind, fixture::validWram(6));
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("slot.state"), old.file);
    // Written to the same folder, so that giving it the other name is a plain rename within one
    // file system.
    const QString other = fixture::writeFile(m_dir->path(), QStringLiteral("incoming"), newer.file);

    // The order matters here: the target has to be opened on the old file before the other takes
    // its name, and written to after that.
    SaveTarget target(path);
    QVERIFY2(target.refusal().isEmpty(), qPrintable(target.refusal()));
    // QFile::rename does not replace a file that exists, so the old one is removed first if the
    // rename alone fails. The target still has the removed file open.
    if (!QFile::rename(other, path) && !(QFile::remove(path) && QFile::rename(other, path))) {
#ifdef Q_OS_UNIX
        // Unix lets a file that is open be removed or renamed, so a failure there is a real one
        // and not a limit of the system.
        QFAIL("cannot put the other file in its place");
#else
        QSKIP("This system lets no file take the name of one that is open, so no other program can do it either");
#endif
    }

    const QString error = target.write(fieldsFromBytes(fixture::validWram(7), 0));
    QCOMPARE(error, QStringLiteral("Could not save %1: it changed while it was open; load it again. "
                                   "The file was left as it was.").arg(quoted(path)));
    // Compared with the newer file as a whole: keeping its fields but changing its packing would
    // count as overwriting too.
    QVERIFY2(fixture::readFile(path) == newer.file, "the file put in its place was overwritten");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("slot.state")});
}

QTEST_GUILESS_MAIN(TestSaveStateFormats)
#include "test_save_state_formats.moc"
