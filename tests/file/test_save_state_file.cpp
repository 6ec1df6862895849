/*
 * Checks the loading and saving of a state whose fields lie at the offsets zsnesOffset gives, at
 * two levels. The first tests work on byte arrays in memory and hold decoding and encoding against
 * bytes written out by hand. The later ones put a state into a temporary folder, go through
 * readFields, checkSaveTarget and writeFields, and then compare the whole file, its mode or the
 * link that led to it. init makes a fresh folder and image before a row runs, and cleanup removes
 * the folder afterwards.
 */
#include "file/save_state_file.h"

#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>

using namespace fields;
using namespace file;

// Makes Owner known to QVariant, which addColumn<Owner> and QFETCH(Owner, ...) need to carry it
// through the data table.
Q_DECLARE_METATYPE(fields::Owner)

using fixture::valuesIn;
using fixture::withFieldsOf;

namespace {

// Pointer subtraction gives the index into FieldValues, so the argument must be an element of
// kFields itself. A copy of a Field would give a meaningless index, which is why callers hold
// fields by reference.
std::size_t rowOf(const Field &field) { return std::size_t(&field - kFields.data()); }


// Owner, group and other bits as the octal mode a user would write.
int modeOf(const QString &path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    // Ordered from the highest bit to the lowest, because the loop shifts the earlier bits left as
    // it adds the next. Read and write for the owner plus read for the group gives 110100000 in
    // binary, which is 0640.
    const QFileDevice::Permission bits[] = {
        QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
        QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
        QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther,
    };
    int mode = 0;
    for (QFileDevice::Permission bit : bits)
        mode = (mode << 1) | (p.testFlag(bit) ? 1 : 0);
    return mode;
}

bool setMode(const QString &path, int mode)
{
    QFileDevice::Permissions p;
    // The reverse order of modeOf, so that index i stands for bit i. 0640 has bits 8, 7 and 5 set,
    // which pick ReadOwner, WriteOwner and ReadGroup.
    const QFileDevice::Permission bits[] = {
        QFileDevice::ExeOther, QFileDevice::WriteOther, QFileDevice::ReadOther,
        QFileDevice::ExeGroup, QFileDevice::WriteGroup, QFileDevice::ReadGroup,
        QFileDevice::ExeOwner, QFileDevice::WriteOwner, QFileDevice::ReadOwner,
    };
    for (int i = 0; i < 9; ++i) {
        if (mode & (1 << i))
            p |= bits[i];
    }
    return QFile::setPermissions(path, p);
}

using fixture::quoted;

} // namespace

class TestSaveStateFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup by name around each row, but runs a _data function before
    // them. The _data functions must therefore not touch m_dir or m_image.
    void init();
    void cleanup();

    void encodesFieldBytes_data();
    void encodesFieldBytes();
    void putFieldsTouchesNoOtherByte();

    void readsEveryField();
    void refusesToRead_data();
    void refusesToRead();

    void writesExactlyTheFields_data();
    void writesExactlyTheFields();
    void keepsPermissions_data();
    void keepsPermissions();
    void writesThroughSymbolicLink();
    void refusesToSave_data();
    void refusesToSave();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_image;
};

void TestSaveStateFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
    m_image = fixture::randomBytes();
}

void TestSaveStateFile::cleanup()
{
    m_dir.reset();
}

void TestSaveStateFile::encodesFieldBytes_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("shown");
    // Money is four bytes and signed: all bits set is -1, and 80 in the last byte alone is the
    // lowest value, -2,147,483,648.
    QTest::newRow("money -1") << Owner::Money << 0 << QByteArray::fromHex("FFFFFFFF") << qint64(-1);
    QTest::newRow("money 9,999,999") << Owner::Money << 0 << QByteArray::fromHex("7F969800") << qint64(9999999);
    QTest::newRow("money lowest") << Owner::Money << 0 << QByteArray::fromHex("00000080") << qint64(-2147483648LL);
    // Hit points are two bytes and unsigned, so FFFF is 65,535 and not -1. 258 is 0x0102, stored
    // as 02 01; read in the wrong order it would show as 513.
    QTest::newRow("hp 65535") << Owner::HitPoints << 0 << QByteArray::fromHex("FFFF") << qint64(65535);
    QTest::newRow("hp 258") << Owner::HitPoints << 0 << QByteArray::fromHex("0201") << qint64(258);
    QTest::newRow("hp 300") << Owner::HitPoints << 0 << QByteArray::fromHex("2C01") << qint64(300);
    QTest::newRow("max hp 32768") << Owner::HitPoints << 3 << QByteArray::fromHex("0080") << qint64(32768);
    // Experience has three bytes: 9,999,999 is 0x98967F, stored as 7F 96 98 without the fourth
    // byte money has.
    QTest::newRow("experience 9,999,999") << Owner::Experience << 0 << QByteArray::fromHex("7F9698") << qint64(9999999);
    QTest::newRow("experience 5000") << Owner::Experience << 0 << QByteArray::fromHex("881300") << qint64(5000);
    // This stat is stored as the shown value less 20: 0 shows as 20, EB (235) as 255, and FF (255)
    // as 275, the highest one byte can give.
    QTest::newRow("attack 20") << Owner::Stat << 5 << QByteArray::fromHex("00") << qint64(20);
    QTest::newRow("attack 255") << Owner::Stat << 5 << QByteArray::fromHex("EB") << qint64(255);
    QTest::newRow("attack 275") << Owner::Stat << 5 << QByteArray::fromHex("FF") << qint64(275);
    // No 20 is added for this one: FE is 254 and shows as 254.
    QTest::newRow("last field") << Owner::Stat << 10 << QByteArray::fromHex("FE") << qint64(254);
}

void TestSaveStateFile::encodesFieldBytes()
{
    QFETCH(Owner, owner);
    QFETCH(int, index);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, shown);
    const Field &f = fieldOf(owner, index);
    QCOMPARE(bytes.size(), f.width);

    QByteArray image = m_image;
    image.replace(zsnesOffset(f), f.width, bytes);
    QCOMPARE(shownValue(f, fieldsFromBytes(image)[rowOf(f)]), shown);

    // The opposite direction: one field is changed among the image's own values, so attack 255
    // must pass through storedValue as 235 and come out as EB.
    FieldValues values = valuesIn(m_image);
    values[rowOf(f)] = storedValue(f, shown);
    QByteArray written = m_image;
    putFields(written, values);
    QCOMPARE(written.mid(zsnesOffset(f), f.width).toHex(' '), bytes.toHex(' '));
}

void TestSaveStateFile::putFieldsTouchesNoOtherByte()
{
    // Values with bits above each field's width must not spill into the next bytes.
    std::mt19937 gen(7);
    FieldValues values{};
    QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 2);
    for (const Field &f : kFields) {
        // A full 32 random bits, more than a field of one, two or three bytes can hold. source
        // gets the same value at the field's width, as the reference for what putFields may write.
        values[rowOf(f)] = quint32(gen());
        fixture::putLE(source, zsnesOffset(f), f.width, values[rowOf(f)]);
    }
    QByteArray written = m_image;
    putFields(written, values);
    const QByteArray expected = withFieldsOf(m_image, source);
    // Must come before the loop, which indexes written up to the length of expected.
    QCOMPARE(written.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(written[i] == expected[i], qPrintable(QStringLiteral("byte %1 differs").arg(i)));
}

void TestSaveStateFile::readsEveryField()
{
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.zst"), m_image);
    const ReadResult result = readFields(path);
    QVERIFY2(result.ok(), qPrintable(result.error));
    for (const Field &f : kFields) {
        QVERIFY2(result.values[rowOf(f)] == fixture::getLE(m_image, zsnesOffset(f), f.width),
                 qPrintable(QStringLiteral("%1 read wrongly").arg(f.name)));
    }
    QCOMPARE(fixture::readFile(path), m_image);
}

void TestSaveStateFile::refusesToRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << "missing" << "the file does not exist.";
    QTest::newRow("folder") << "folder" << "it is a folder, not a file.";
    // One byte under the minimum of 7,381. This row and the next two also fix the wording of the
    // count: digits grouped by thousands, and the singular for 1 byte.
    QTest::newRow("7380 bytes") << "7380"
                                << "it is only 7,380 bytes long, too short for a save state (at least 7,381 bytes).";
    QTest::newRow("one byte") << "1" << "it is only 1 byte long, too short for a save state (at least 7,381 bytes).";
    QTest::newRow("empty") << "0" << "it is only 0 bytes long, too short for a save state (at least 7,381 bytes).";
#ifdef Q_OS_UNIX
    QTest::newRow("device") << "device" << "it is not a regular file.";
#endif
#ifdef Q_OS_LINUX
    // A regular file whose size the system gives as 0 while it holds text.
    QTest::newRow("size misreported") << "/proc/self/status"
                                      << "it is only 0 bytes long, too short for a save state (at least 7,381 bytes).";
#endif
}

void TestSaveStateFile::refusesToRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QString path = QDir(m_dir->path()).filePath(QStringLiteral("game.zst"));
    QByteArray before;
    if (kind == QLatin1String("folder")) {
        QVERIFY2(QDir().mkpath(path), "cannot make the folder");
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/null");
    } else if (kind.startsWith(QLatin1Char('/'))) {
        path = kind;
    } else if (kind != QLatin1String("missing")) {
        // A zero first: a short file of text alone is refused as text.
        before = m_image.left(kind.toInt());
        if (!before.isEmpty())
            before[0] = '\0';
        fixture::writeFile(m_dir->path(), QStringLiteral("game.zst"), before);
    }

    const ReadResult result = readFields(path);
    QCOMPARE(result.error, QStringLiteral("Could not load %1: %2").arg(quoted(path), problem));
    QVERIFY2(!result.ok(), "an error reported as success");
    if (kind == QLatin1String("missing"))
        QVERIFY2(!QFileInfo::exists(path), "reading created the file");
    // before stays null in the rows that write no file, such as the folder and the device, so they
    // skip this comparison.
    if (!before.isNull())
        QVERIFY2(fixture::readFile(path) == before, "reading changed the file");
}

void TestSaveStateFile::writesExactlyTheFields_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("full save state") << fixture::kSaveStateSize;
    QTest::newRow("just long enough") << kMinimumFileSize;
    QTest::newRow("one byte more") << kMinimumFileSize + 1;
}

void TestSaveStateFile::writesExactlyTheFields()
{
    QFETCH(int, size);
    const QByteArray original = m_image.left(size);
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.zs1"), original);
    const QByteArray source = fixture::randomBytes(size, 99);

    QCOMPARE(checkSaveTarget(path), QString());
    const QString error = writeFields(path, valuesIn(source));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QByteArray after = fixture::readFile(path);
    const QByteArray expected = withFieldsOf(original, source);
    QCOMPARE(after.size(), size);
    QVERIFY2(after == expected, "the file differs from the original with the new fields");

    const ReadResult reread = readFields(path);
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY2(reread.values == valuesIn(source), "the fields read back differ from those written");
}

void TestSaveStateFile::keepsPermissions_data()
{
    QTest::addColumn<int>("mode");
    // Each mode leaves the owner write permission, since a read-only file is refused. A file
    // recreated under a common umask of 022 would get 0644, which none of these rows uses, so lost
    // bits show.
    QTest::newRow("0640") << 0640;
    QTest::newRow("0600") << 0600;
    QTest::newRow("0604") << 0604;
    QTest::newRow("0755") << 0755;
    QTest::newRow("0666") << 0666;
}

void TestSaveStateFile::keepsPermissions()
{
#ifndef Q_OS_UNIX
    QSKIP("No permission bits here; the Windows file-layer test checks the attributes kept");
#endif
    QFETCH(int, mode);
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.zst"), m_image);
    QVERIFY2(setMode(path, mode), "cannot set the mode");
    // Confirms the starting mode, so a file system that keeps no such bits fails here and not
    // after the save.
    QCOMPARE(modeOf(path), mode);

    const QString error = writeFields(path, FieldValues{});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(modeOf(path) == mode, qPrintable(QStringLiteral("mode %1 after saving").arg(modeOf(path), 4, 8, QLatin1Char('0'))));
    // A kept mode would prove nothing if the save had done nothing. The values written are all
    // zero, unlike the random image.
    QVERIFY2(fixture::readFile(path) != m_image, "nothing was written");
}

void TestSaveStateFile::writesThroughSymbolicLink()
{
#ifndef Q_OS_UNIX
    QSKIP("QFile::link makes a shortcut here, not a symbolic link");
#endif
    const QString target = fixture::writeFile(m_dir->path(), QStringLiteral("real.zst"), m_image);
    const QString link = QDir(m_dir->path()).filePath(QStringLiteral("link.zst"));
    QVERIFY2(QFile::link(target, link), "cannot make the link");
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 5);

    const QString error = writeFields(link, valuesIn(source));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QFileInfo info(link);
    // Renaming a new file over the link's name would leave a regular file here and the target
    // unchanged.
    QVERIFY2(info.isSymLink(), "the link was replaced by a file");
    QCOMPARE(info.symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QVERIFY2(fixture::readFile(target) == withFieldsOf(m_image, source), "the link's target was not updated");
}

void TestSaveStateFile::refusesToSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << "missing" << "the file no longer exists.";
    QTest::newRow("folder") << "folder" << "it is a folder, not a file.";
    QTest::newRow("read-only") << "read-only" << "the file is read-only.";
    QTest::newRow("7380 bytes") << "7380"
                                << "it is only 7,380 bytes long, too short for a save state (at least 7,381 bytes).";
    QTest::newRow("empty") << "0" << "it is only 0 bytes long, too short for a save state (at least 7,381 bytes).";
#ifdef Q_OS_UNIX
    QTest::newRow("device") << "device" << "it is not a regular file.";
#endif
}

void TestSaveStateFile::refusesToSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QString path = QDir(m_dir->path()).filePath(QStringLiteral("game.zst"));
    QByteArray before;
    int modeBefore = 0;
    if (kind == QLatin1String("folder")) {
        QVERIFY2(QDir().mkpath(path), "cannot make the folder");
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/null");
    } else if (kind != QLatin1String("missing")) {
        // The read-only row uses the whole image, long enough to be accepted, so the mode is what
        // must cause the refusal.
        before = kind == QLatin1String("read-only") ? m_image : m_image.left(kind.toInt());
        fixture::writeFile(m_dir->path(), QStringLiteral("game.zst"), before);
        if (kind == QLatin1String("read-only"))
            QVERIFY2(setMode(path, 0444), "cannot make the file read-only");
        // Taken after setMode, so that a save which lifts the read-only mode and does not restore
        // it is caught.
        modeBefore = modeOf(path);
    }
    const QString expected = QStringLiteral("Could not save %1: %2").arg(quoted(path), problem);

    QCOMPARE(checkSaveTarget(path), expected);
    FieldValues values{};
    // All bits set in all fields, so that even a partial write would be very likely to alter the
    // random bytes.
    values.fill(0xFFFFFFFFu);
    QCOMPARE(writeFields(path, values), expected);

    if (kind == QLatin1String("missing"))
        QVERIFY2(!QFileInfo::exists(path), "saving created the file");
    if (kind == QLatin1String("folder"))
        QVERIFY2(QFileInfo(path).isDir(), "the folder was replaced");
    if (!before.isNull()) {
        QVERIFY2(fixture::readFile(path) == before, "a refused save changed the file");
        QCOMPARE(modeOf(path), modeBefore);
    }
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSaveStateFile)
#include "test_save_state_file.moc"
