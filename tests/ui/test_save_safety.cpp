// Saves through the window that the system cuts short: under a file-size
// limit, on a full disk, or while another program holds the file. The file
// stays as it was, and the message says why; never "Saved, Happy Gaming!".

#include "fields/field_map.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/small_disk.h"
#include "tests/support/window_test.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

class TestSaveSafety final : public WindowTest {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void failedSaveIsReportedAndChangesNothing_data();
    void failedSaveIsReportedAndChangesNothing();
    void refusedEntryLeavesTheFileToOtherPrograms();
};

// Three causes, each with a file of the minimum size and one of full size. The problem text must
// appear word for word in the message.
void TestSaveSafety::failedSaveIsReportedAndChangesNothing_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("problem");
    const QString tooLarge = QStringLiteral("the file reaches beyond the file-size limit this program runs under");
    const QString inUse = QStringLiteral("another program is using the file; close it there and try again");
    QTest::newRow("7,381 bytes, file-size limit") << fields::kMinimumFileSize << "limit" << tooLarge;
    QTest::newRow("272 KB, file-size limit") << fixture::kSaveStateSize << "limit" << tooLarge;
    QTest::newRow("7,381 bytes, locked by another program") << fields::kMinimumFileSize << "flock" << inUse;
    QTest::newRow("272 KB, locked by another program") << fixture::kSaveStateSize << "flock" << inUse;
    QTest::newRow("7,381 bytes, disk full") << fields::kMinimumFileSize << "disk full" << "the disk is full";
    QTest::newRow("272 KB, disk full") << fixture::kSaveStateSize << "disk full" << "the disk is full";
}

void TestSaveSafety::failedSaveIsReportedAndChangesNothing()
{
    QFETCH(int, size);
    QFETCH(QString, cause);
    QFETCH(QString, problem);
    QString folder = dir_->path();
    // Declared outside the branch so that the small disk lasts until the final checks have read
    // the file. It stays null for the other causes.
    std::unique_ptr<SmallDisk> disk;
    if (cause == QLatin1String("disk full")) {
        folder = dir_->filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        disk = std::make_unique<SmallDisk>(folder);
        // A machine that cannot provide the small disk skips the row instead of failing it.
        if (!disk->whyNot().isEmpty())
            QSKIP(qPrintable(disk->whyNot()));
    }
    // In the short rows this keeps only the first 7,381 bytes of the state.
    QByteArray before = fixture::validSaveState(81).left(size);
    const QString path = fixture::writeFile(folder, QStringLiteral("state.zst"), before);
    QStringList names{QStringLiteral("state.zst")};
    if (disk) {
        // The fields' page gets no disk block until written, and the disk has none left.
        QVERIFY2(SmallDisk::punchHole(path, fields::zsnesOffset(fields::kFields.front())), "cannot punch a hole");
        // Filled after the hole is punched: the other way round, the block freed by the hole would
        // give the save room to succeed.
        QVERIFY2(disk->fill(), "cannot fill the small disk");
        // Punching the hole turned part of the file into zeros, so the expected bytes are read
        // again from the disk.
        before = fixture::readFile(path);
        // Put in front because the folder is listed by name at the end, and "filler" sorts before
        // "state.zst".
        names.prepend(QStringLiteral("filler"));
    }
    load(path);
    // A message from loading would otherwise be counted as the save's own below.
    QVERIFY2(dialogs_->messages().isEmpty(), qPrintable(dialogs_->messages().join("; ")));
    element<QLineEdit>(QStringLiteral("txtMoney"))->setText(QStringLiteral("1234"));

    if (cause == QLatin1String("limit")) {
        // Only around the save: the limit binds the whole test process.
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit small = old;
        // Both file sizes lie above 1024 bytes. Only the soft limit is lowered; the hard limit
        // stays, so the old value can be put back without special rights.
        small.rlim_cur = 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        save();
        // No check stands between setting the limit and lifting it, since a failed one would
        // return early and leave the limit on the tests that follow.
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &old) == 0);
    } else if (cause == QLatin1String("flock")) {
        // A flock lock belongs to the open file description, so this separate open conflicts with
        // the window's save just as another program's would, although both are in one process.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (locked)
            save();
        ::close(fd);
        // Checked only after the descriptor is closed, because a failing check returns at once and
        // would leave it open with its lock.
        QVERIFY2(locked, "cannot take the other program's lock");
    } else {
        save();
    }

    const QString reason = QStringLiteral("Could not save \"%1\": %2.").arg(QDir::toNativeSeparators(path), problem);
    QCOMPARE(dialogs_->messages().size(), 1);
    // Only the start is compared, so the message may go on after the reason.
    QVERIFY2(dialogs_->messages().first().startsWith(reason), qPrintable(dialogs_->messages().first()));
    const QString differ = fixture::firstDifference(fixture::readFile(path), before);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    // Hidden and system files are listed too, so a temporary file left behind by the failed save
    // would show up here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), names);
}

// The user may read a refusal for as long as they like; meanwhile the
// emulator must be able to lock and write its own save state.
void TestSaveSafety::refusedEntryLeavesTheFileToOtherPrograms()
{
    const QByteArray before = fixture::validSaveState(82);
    const QString path = fixture::writeFile(dir_->path(), QStringLiteral("state.zs1"), before);
    load(path);
    element<QLineEdit>(QStringLiteral("txtQty(2)"))->setText(QStringLiteral("100"));

    bool lockedMeanwhile = false;
    // Runs inside save(), while the refusal is on show. It only records its result, which is
    // checked once save() has returned.
    dialogs_->whileMessageShown = [&](const QString &) {
        // Opened for writing as well, because a write lock through fcntl needs a writable
        // descriptor.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        // Start and length stay zero, which with SEEK_SET covers the whole file to its end,
        // however long it grows.
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Both kinds are tried because on Linux flock and fcntl locks do not generally see each
        // other. Neither call waits: a blocking one could hang the test, as the save cannot go on
        // until this returns.
        lockedMeanwhile = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        if (fd >= 0)
            ::close(fd);
    };
    save();

    QCOMPARE(dialogs_->messages(), QStringList{QStringLiteral("Please set all items to 99 or below")});
    // Also fails if no message was shown at all, since the flag starts out false.
    QVERIFY2(lockedMeanwhile, "the file stayed locked while the refusal was shown");
    const QString differ = fixture::firstDifference(fixture::readFile(path), before);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

QTEST_MAIN(TestSaveSafety)
#include "test_save_safety.moc"
