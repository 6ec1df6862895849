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

using namespace savestate;

namespace {

using fixture::quoted;

using base::grouped;

QByteArray withRun(QByteArray wram, const FieldValues &values)
{
    putFields(wram, values, 0);
    return wram;
}

} // namespace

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
    void keepsAFilePutInItsPlace_data();
    void keepsAFilePutInItsPlace();

private:
    void checkRefused(const QString &name, const QByteArray &file, const QString &problem);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSaveStateFormats::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
}

void TestSaveStateFormats::cleanup()
{
    m_dir.reset();
}

void TestSaveStateFormats::loadsAndSaves_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : fixture::stateKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestSaveStateFormats::loadsAndSaves()
{
    QFETCH(QString, kind);
    const QByteArray wram = fixture::validWram(3);
    const fixture::StateImage before = fixture::buildState(kind, wram);
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("slot.state"), before.file);

    const ReadResult read = readFields(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY2(read.values == fieldsFromBytes(wram, 0), "the fields loaded are not those in WRAM");
    QVERIFY2(fieldsFromBytes(before.content, before.wramInContent) == read.values, "the fixture misplaces WRAM");

    const FieldValues values = fieldsFromBytes(fixture::validWram(4), 0);
    const QString error = writeFields(path, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const fixture::StateImage expected = fixture::buildState(kind, withRun(wram, values));
    const QByteArray after = fixture::readFile(path);
    if (before.gzip) {
        const QString differ = fixture::firstDifference(fixture::unpackGzip(after), expected.content);
        QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("unpacked: %1").arg(differ)));
        QVERIFY2(after.left(23) == before.file.left(23), "the gzip header changed");
    } else if (before.rzip) {
        QVERIFY2(fixture::unpackRzip(after) == expected.content, "the unpacked content is not the old one with the new fields");
        QVERIFY2(after.left(20) == before.file.left(20), "the RZIP header changed");
        const QList<QByteArray> old = fixture::rzipChunks(before.file);
        const QList<QByteArray> now = fixture::rzipChunks(after);
        QCOMPARE(now.size(), old.size());
        const qint64 first = (before.wramInContent + kRunStart) / 131072;
        const qint64 last = (before.wramInContent + kRunStart + kRunLength - 1) / 131072;
        for (int i = 0; i < old.size(); ++i) {
            if (i < first || i > last)
                QVERIFY2(now[i] == old[i], qPrintable(QStringLiteral("chunk %1 changed").arg(i + 1)));
        }
    }
    // Uncompressed: the run alone changed. Compressed: zlib at the same level packs the same bytes.
    const QString differ = fixture::firstDifference(after, expected.file);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    QCOMPARE(readFields(path).values, values);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("slot.state")});
}

void TestSaveStateFormats::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");

    const QByteArray wram = fixture::validWram(5);
    const QByteArray snes9x = fixture::snes9xSnapshot(wram);
    const QByteArray bsnes = fixture::bsnesBlob(wram, "Performance", 0);
    const QByteArray rzip = fixture::rzip(fixture::rastate(snes9x));
    const QString snes9xBut = QStringLiteral("it is a Snes9x save state, but ");
    const QString bsnesBut = QStringLiteral("it is a bsnes-mercury save state, but ");
    const QString rastateBut = QStringLiteral("it is a RetroArch save state, but ");
    const QString rzipBut = QStringLiteral("it is a RetroArch compressed (RZIP) file, but ");
    const QString gzipBut = QStringLiteral("it is a gzip-compressed file, but ");

    QByteArray shortRam = snes9x;
    shortRam.replace(68503 - 7, 6, "131071");
    QTest::newRow("Snes9x RAM block one byte short") << shortRam.left(shortRam.size() - 1)
        << snes9xBut + "its RAM block is 131,071 bytes long, not 131,072";
    // A longer RAM block is no WRAM whose layout anybody checked: it is never taken.
    QByteArray longRam = snes9x;
    longRam.replace(68503 - 7, 6, "131073").insert(68503 + 131072, 'x');
    QTest::newRow("Snes9x RAM block one byte long") << longRam
        << snes9xBut + "its RAM block is 131,073 bytes long, not 131,072";
    QByteArray newerLongRam = QByteArray(snes9x).replace(9, 4, "0015");
    newerLongRam.replace(68503 - 7, 6, "262144").insert(68503 + 131072, QByteArray(131072, 'x'));
    QTest::newRow("Snes9x newer version with a larger RAM block") << newerLongRam
        << snes9xBut + "of version 15, newer than those this editor knows (1 to 14), and its RAM block is 262,144 bytes long, not 131,072";
    QTest::newRow("Snes9x cut inside RAM") << snes9x.left(100000)
        << snes9xBut + "its block \"RAM\" of 131,072 bytes runs past the end of the state";
    QTest::newRow("Snes9x newer version without its RAM block") << QByteArray(snes9x).replace(9, 4, "0015").left(68503 - 11)
        << snes9xBut + "of version 15, newer than those this editor knows (1 to 14), and it holds no RAM block";
    QByteArray newerShortRam = QByteArray(snes9x).replace(9, 4, "0015");
    newerShortRam.replace(68503 - 7, 6, "065536");
    QTest::newRow("Snes9x newer version with a RAM block of another size") << newerShortRam.left(68503 + 65536)
        << snes9xBut + "of version 15, newer than those this editor knows (1 to 14), and its RAM block is 65,536 bytes long, not 131,072";
    QByteArray damagedBlock = snes9x;
    damagedBlock[14 + 5] = 'x';
    QTest::newRow("Snes9x damaged block header") << damagedBlock << snes9xBut + "the header of a block at byte 14 is damaged";
    QTest::newRow("Snes9x without RAM") << snes9x.left(68503 - 11)
        << snes9xBut + "it holds no RAM block";

    QTest::newRow("bsnes unknown serializer version") << QByteArray(bsnes).replace(4, 4, fixture::le32Bytes(28))
        << bsnesBut + "of serializer version 28, which this editor does not know (it knows 27)";
    QTest::newRow("bsnes unknown profile") << QByteArray(bsnes).replace(584, 8, "Fastest\0")
        << bsnesBut + "its emulation profile is none this editor knows (Performance, Balanced, Accuracy)";
    // The name is followed by zeros to the end of its field.
    QTest::newRow("bsnes profile with more after a known name") << QByteArray(bsnes).replace(584, 12, "Performance2")
        << bsnesBut + "its emulation profile is none this editor knows (Performance, Balanced, Accuracy)";
    const QString uncertain = bsnesBut + "its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                         "the game's memory lies is unknown";
    QTest::newRow("bsnes cartridge RAM of 100 bytes") << bsnes + QByteArray(100, '\0') << uncertain.arg("321,041");
    QTest::newRow("bsnes shorter than its profile") << bsnes.left(300000) << uncertain.arg("300,000");

    const QByteArray v115 = fixture::bsnesState(wram, 0);
    const QString v115But = QStringLiteral("it is a bsnes save state, but ");
    QTest::newRow("bsnes v115 of an unknown version") << QByteArray(v115).replace(8, 16, QByteArray("116\0\0\0\0\0\0\0\0\0\0\0\0\0", 16))
        << v115But + "of version \"116\", which this editor does not know (it knows 115, 115.1 and 114.2)";
    // The version string is followed by zeros to the end of its field.
    for (const char *version : {"1150", "115.2", "114.25"}) {
        QTest::addRow("bsnes v115 of version %s", version)
            << QByteArray(v115).replace(8, 16, QByteArray(version).leftJustified(16, '\0'))
            << v115But + QStringLiteral("of version \"%1\", which this editor does not know (it knows 115, 115.1 and 114.2)")
                             .arg(QLatin1String(version));
    }
    QTest::newRow("bsnes v115 cut short") << v115.left(v115.size() - 1000)
        << v115But + QStringLiteral("its header says it is %1 bytes long, and it is %2; it is cut short or damaged")
                         .arg(grouped(v115.size()), grouped(v115.size() - 1000));
    QByteArray v115Odd = v115 + QByteArray(1536, '\0');
    v115Odd.replace(4, 4, fixture::le32Bytes(quint32(v115Odd.size())));
    QTest::newRow("bsnes v115 with 1,536 bytes of cartridge RAM") << v115Odd
        << v115But + QStringLiteral("its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                    "the game's memory lies is unknown").arg(grouped(v115Odd.size()));
    QTest::newRow("RetroArch holding a bsnes v115 state of an unknown version")
        << fixture::rastate(QByteArray(v115).replace(8, 5, "999.9"))
        << v115But + "of version \"999.9\", which this editor does not know (it knows 115, 115.1 and 114.2)";

    QTest::newRow("RetroArch unknown version") << QByteArray(fixture::rastate(snes9x)).replace(7, 1, "\x02")
        << rastateBut + "of version 2, which this editor does not know (it knows 1)";
    QTest::newRow("RetroArch MEM past the end") << fixture::rastate(snes9x).left(snes9x.size())
        << rastateBut + QStringLiteral("its block \"MEM\" of %1 bytes runs past the end of the state").arg(grouped(snes9x.size()));
    QTest::newRow("RetroArch unknown core") << fixture::rastate(fixture::randomBytes(300000, 8))
        << "it is a RetroArch save state, but of a core this editor does not know (it knows Snes9x, bsnes-mercury, bsnes and Snes9x 2005)";
    QTest::newRow("RetroArch without MEM") << QByteArray("RASTATE\x01", 8) + fixture::rastateBlock("ACHV", "12345") + fixture::rastateBlock("END ", {})
        << rastateBut + "it holds no core state (no \"MEM\" block)";

    QTest::newRow("RZIP cut short") << rzip.left(rzip.size() - 10)
        << rzipBut + "chunk 4 of 4 runs past the end of the file; the file is cut short";
    // The first chunk unpacks to 10 bytes fewer than the chunk size the header gives.
    QByteArray shortChunk = rzip.left(20) + fixture::rzip(fixture::rastate(snes9x).left(131072 - 10)).mid(20);
    for (const QByteArray &chunk : fixture::rzipChunks(rzip).mid(1))
        shortChunk += chunk;
    QTest::newRow("RZIP chunk that unpacks short") << shortChunk << rzipBut + "chunk 1 of 4 is damaged";
    QTest::newRow("RZIP with bytes after its last chunk") << rzip + QByteArray(100, 'x')
        << rzipBut + "100 bytes follow its last chunk";
    QByteArray damaged = rzip;
    for (int i = 1000; i < 1100; ++i)
        damaged[i] = char(damaged[i] ^ 0x55);
    QTest::newRow("RZIP chunk damaged") << damaged << rzipBut + "chunk 1 of 4 is damaged";
    QTest::newRow("RZIP unknown version") << QByteArray(rzip).replace(6, 1, "\x02")
        << rzipBut + "of version 2, which this editor does not know (it knows 1)";
    QTest::newRow("RZIP claims 1 GiB") << QByteArray(rzip).replace(12, 8, fixture::le32Bytes(1u << 30) + fixture::le32Bytes(0))
        << rzipBut + "it says it unpacks to 1,073,741,824 bytes, more than the 16 MiB any save state needs; it is damaged or no save state";
    QTest::newRow("RZIP of 16-byte chunks") << fixture::rzip(fixture::rastate(snes9x), 16)
        << rzipBut + "its chunk size of 16 bytes is outside what this editor takes (1 KiB to 16 MiB)";
    QTest::newRow("RZIP holding an unknown core") << fixture::rzip(fixture::randomBytes(1000, 9))
        << "it is a RetroArch save state, but of a core this editor does not know (it knows Snes9x, bsnes-mercury, bsnes and Snes9x 2005)";

    const QByteArray gzip = fixture::gzip(snes9x);
    QTest::newRow("gzip with a second member") << gzip + fixture::gzip("more")
        << gzipBut + QStringLiteral("%1 bytes follow its compressed data").arg(fixture::gzip("more").size());
    QTest::newRow("gzip cut short") << gzip.left(gzip.size() - 100) << gzipBut + "its compressed data is damaged or cut short";
    QByteArray badCrc = gzip;
    badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 1);
    QTest::newRow("gzip checksum wrong") << badCrc << gzipBut + "its data does not match its checksum; it is damaged";
    QTest::newRow("gzip bomb") << fixture::gzip(QByteArray(17 * 1024 * 1024, '\0'))
        << gzipBut + "it unpacks to more than the 16 MiB any save state needs; it is damaged or no save state";
    QTest::newRow("gzip of something else") << fixture::gzip(bsnes) << gzipBut + "it holds no Snes9x save state";
}

void TestSaveStateFormats::refusesBadInput()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    checkRefused(QStringLiteral("slot.state"), file, problem);
}

void TestSaveStateFormats::refusesOtherKindsOfFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");

    for (const fixture::ForeignFile &f : fixture::foreignFiles())
        QTest::newRow(f.row.constData()) << f.name << f.bytes << f.problem;

    const QString mesen = QStringLiteral(EMULATOR_STATES_DIR "/mesen2-2.1.1-test-rom.mss");
    if (QFile::exists(mesen)) {
        QTest::newRow("Mesen2 2.1.1's own state") << "Game_1.mss" << fixture::readFile(mesen)
                                                  << "it is a Mesen2 save state, which this editor cannot edit yet";
    }
}

void TestSaveStateFormats::refusesOtherKindsOfFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    checkRefused(name, file, problem);
}

void TestSaveStateFormats::loadsFileWithoutHeaderAsZsnes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");

    const QByteArray random = fixture::randomBytes(fixture::kSaveStateSize, 31);
    QTest::newRow("random bytes") << "slot.zs1" << random;
    QTest::newRow("random bytes starting with %") << "slot.zs2" << QByteArray(random).replace(0, 1, "%");
    QTest::newRow("zeros") << "slot.zs3" << QByteArray(fixture::kSaveStateSize, '\0');
    QTest::newRow("random bytes starting with ZSNES's text") << "slot.zst"
                                                            << QByteArray(random).replace(0, 21, "ZSNES Save State File");
    // Content cannot tell a battery save: named otherwise, it is read as ZSNES's, as it always was.
    QTest::newRow("battery save named .bin") << "Game.bin" << fixture::randomBytes(8192, 77);
    QTest::newRow("named almost as a battery save") << "Game.srm.state" << fixture::randomBytes(8192, 77);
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
    QVERIFY2(read.values == fieldsFromBytes(file), "the fields loaded are not the file's bytes where ZSNES keeps them");

    const FieldValues values = fieldsFromBytes(fixture::validWram(8), 0);
    const QString error = writeFields(path, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));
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

    const bool headerless = kind == QLatin1String("zsnes") || kind.startsWith(QLatin1String("zsnes, random"))
                            || kind.startsWith(QLatin1String("snes9x 2005"));
    if (headerless) {
        checkRefused(QStringLiteral("Game.srm"), file,
                     QStringLiteral("it looks like a battery save (the game's own save slots), not a save state; the editor "
                                    "edits save states"));
        return;
    }
    const ReadResult read = readFields(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY2(read.values == fieldsFromBytes(wram, 0), "the fields loaded are not those in WRAM");
}

void TestSaveStateFormats::checkRefused(const QString &name, const QByteArray &file, const QString &problem)
{
    const QString path = fixture::writeFile(m_dir->path(), name, file);

    QCOMPARE(readFields(path).error, QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem));
    FieldValues values{};
    values.fill(0xA5A5A5A5u);
    QCOMPARE(writeFields(path, values), QStringLiteral("Could not save %1: %2.").arg(quoted(path), problem));
    QVERIFY2(fixture::readFile(path) == file, "a refused save changed the file");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
}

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
    const QString other = fixture::writeFile(m_dir->path(), QStringLiteral("incoming"), newer.file);

    SaveTarget target(path);
    QVERIFY2(target.refusal().isEmpty(), qPrintable(target.refusal()));
    QVERIFY(QFile::rename(other, path) || (QFile::remove(path) && QFile::rename(other, path)));

    const QString error = target.write(fieldsFromBytes(fixture::validWram(7), 0));
    QCOMPARE(error, QStringLiteral("Could not save %1: it changed while it was open; load it again. "
                                   "The file was left as it was.").arg(quoted(path)));
    QVERIFY2(fixture::readFile(path) == newer.file, "the file put in its place was overwritten");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("slot.state")});
}

QTEST_GUILESS_MAIN(TestSaveStateFormats)
#include "test_save_state_formats.moc"
