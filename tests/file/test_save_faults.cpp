// Every way a load or a save can fail, made to happen: system calls on the
// file fail through a preloaded shim, on file systems that cannot lock as on
// ones that can, and on FUSE mounts. Each case checks the message, every byte
// and the length of the file, and that neither a descriptor nor a lock on the
// file is left behind.

#include "platform/file_replace.h"
#include "file/save_state_file.h"
#include "tests/support/fault_injection.h"
#include "tests/support/format_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>

using namespace fields;
using namespace file;

namespace {

// The bytes the fields span in a ZSNES file: what a save writes, in one piece (kRunLength bytes).
constexpr int kZsnesRunStart = kZsnesWramOffset + kRunStart;

const QString kInUse = QStringLiteral("another program is using the file; close it there and try again");
const QString kLeft = QStringLiteral(" The file was left as it was.");
const QString kChanged = QStringLiteral(" The file may have been changed; load it again to check it.");
const QString kEio = QStringLiteral("the disk reported an error (Input/output error)");
const QString kQuota = QStringLiteral("your disk quota is used up");

using fixture::quoted;

QString messageFor(const QString &operation, const QString &path, const QString &problem)
{
    return QStringLiteral("Could not %1 %2: %3.").arg(operation, quoted(path), problem);
}

// Caught only to tell it from both the default and "ignored".
void onFileSizeSignal(int) {}

// Loads or saves `path` with the faults in force; checks, while a save's
// target still exists, that it left no descriptor and no lock behind.
struct Outcome {
    QString message;
    ReadResult read;
    int opens = -1;
    int injected = -1;
    int descriptors = -1;
    QString locked;
};

Outcome loadOrSave(const QString &operation, const QString &path, const QString &spec, const FieldValues &values,
                   bool probeLocks)
{
    Outcome outcome;
    const int descriptorsBefore = faults::descriptorsOn(path);  // a device may be open already, as stdin say
    const faults::Scope scope(path, spec);
    if (operation == QLatin1String("load")) {
        outcome.read = readFields(path);
        outcome.message = outcome.read.error;
    } else {
        SaveTarget target(path);
        outcome.message = target.refusal();
        if (outcome.message.isEmpty())
            outcome.message = target.write(values);
        outcome.descriptors = faults::descriptorsOn(path) - descriptorsBefore;
        if (probeLocks)
            outcome.locked = faults::lockedAgainstOthers(path);
    }
    outcome.opens = scope.opens();
    outcome.injected = scope.injected();
    if (operation == QLatin1String("load")) {
        outcome.descriptors = faults::descriptorsOn(path) - descriptorsBefore;
        if (probeLocks)
            outcome.locked = faults::lockedAgainstOthers(path);
    }
    return outcome;
}

} // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void injectedFaults_data();
    void injectedFaults();
    void rewriteFaults_data();
    void rewriteFaults();
    void readsThatEndEarly_data();
    void readsThatEndEarly();
    void compressedFileLargerThanItSays_data();
    void compressedFileLargerThanItSays();
    void fuseFileSystems_data();
    void fuseFileSystems();

private:
    // Mounts `kind` (bindfs or fusefat) on a new folder; its path, or an empty
    // string with the reason in m_whyNotMounted.
    QString mountFuse(const QString &kind);
    // Holds a lock of `kind` on the file in another process until cleanup().
    bool holdLockElsewhere(const QString &path, const QString &kind);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_mounted;
    QString m_whyNotMounted;
    pid_t m_holder = -1;
};

void TestSaveFaults::init()
{
    const QString why = faults::whyNoShim();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
}

void TestSaveFaults::cleanup()
{
    if (m_holder > 0) {
        ::kill(m_holder, SIGKILL);
        ::waitpid(m_holder, nullptr, 0);
        m_holder = -1;
    }
    if (!m_mounted.isEmpty()) {
        const QByteArray mount = QFile::encodeName(m_mounted);
        if (::umount2(mount.constData(), 0) != 0)
            ::umount2(mount.constData(), MNT_DETACH);
        m_mounted.clear();
    }
    m_dir.reset();
}

void TestSaveFaults::injectedFaults_data()
{
    QTest::addColumn<QString>("operation");  // load or save
    QTest::addColumn<QString>("setup");      // the file: empty for a 272 KB save state
    QTest::addColumn<QString>("faults");     // as fault_shim.c reads them
    QTest::addColumn<QString>("problem");    // empty: it goes ahead
    QTest::addColumn<QString>("after");      // what a failed write adds
    QTest::addColumn<int>("newBytes");       // bytes of the run that hold the new values afterwards

    const auto row = [](const char *name, const char *operation, const char *setup, const char *faults,
                        const QString &problem, const QString &after, int newBytes) {
        QTest::newRow(name) << operation << setup << faults << problem << after << newBytes;
    };
    const QString none;
    row("save without faults", "save", "", "", none, none, kRunLength);
    row("load without faults", "load", "", "", none, none, 0);

    row("write fails, EIO", "save", "", "pwrite@1=EIO", kEio, kLeft, 0);
    row("write fails, disk full", "save", "", "pwrite@1=ENOSPC", "the disk is full", kLeft, 0);
    row("write fails, quota", "save", "", "pwrite@1=EDQUOT", kQuota, kLeft, 0);
    row("write cut short", "save", "", "pwrite@1=short100", "only 100 of 574 bytes could be written", kLeft, 0);
    row("write cut short, its undoing fails", "save", "", "pwrite@1=short100,pwrite@2=EIO",
        "only 100 of 574 bytes could be written", kChanged, 100);
    row("sync fails once", "save", "", "fdatasync@1=EIO", kEio, kLeft, 0);
    row("sync fails always", "save", "", "fdatasync@*=EIO", kEio, kChanged, 0);
    row("sync fails, quota", "save", "", "fdatasync@1=EDQUOT", kQuota, kLeft, 0);
    row("sync fails, its undoing fails", "save", "", "fdatasync@1=EIO,pwrite@2=EIO", kEio, kChanged, kRunLength);
    row("close fails after the write", "save", "", "close@1=EIO", kEio, kChanged, kRunLength);
    row("close fails after the write, quota", "save", "", "close@1=EDQUOT", kQuota, kChanged, kRunLength);
    row("close fails after a load", "load", "", "close@1=EIO", none, none, 0);
    // A save reads the first 64 KiB, which tell the format, the place a
    // game image keeps its header past them (HiROM's, at 0xFFC0), the
    // fields, and the fields again before the write.
    row("read before the write fails", "save", "", "pread@4=EIO", "it cannot be read (Input/output error)", kLeft, 0);
    row("read at the open of a save fails", "save", "", "pread@1=EIO", "it cannot be read (Input/output error)", none, 0);
    row("read of a game image's place at the open of a save fails", "save", "", "pread@2=EIO",
        "it cannot be read (Input/output error)", none, 0);
    row("read of the fields at the open of a save fails", "save", "", "pread@3=EIO", "it cannot be read (Input/output error)", none, 0);
    row("read of a load fails", "load", "", "pread@1=EIO", "it cannot be read (Input/output error)", none, 0);
    row("read of a game image's place in a load fails", "load", "", "pread@2=EIO", "it cannot be read (Input/output error)", none, 0);
    row("read of a load ends early", "load", "", "pread@*=short0", "it ends before 65,536 bytes, sooner than its size said", none, 0);
    row("read of a game image's place in a load ends early", "load", "", "pread@2+=short0",
        "it ends before 66,048 bytes, sooner than its size said", none, 0);

    const QString kindUnchecked = QStringLiteral("its kind and size cannot be checked (Input/output error)");
    const QString notSetUp = QStringLiteral("the system refused to set up the opened file (Input/output error)");
    row("fstat fails on a load", "load", "", "fstat@1=EIO", kindUnchecked, none, 0);
    row("fstat fails on a save", "save", "", "fstat@1=EIO", kindUnchecked, none, 0);
    row("F_GETFL fails on a load", "load", "", "getfl@1=EIO", notSetUp, none, 0);
    row("F_SETFL fails on a save", "save", "", "setfl@1=EIO", notSetUp, none, 0);

    const QString noPermission = QStringLiteral("you do not have permission to read it");
    row("load refused for permission, mode 0644", "load", "", "open@1=EACCES", noPermission, none, 0);
    row("load refused for permission, mode 0444", "load", "mode 0444", "open@1=EACCES", noPermission, none, 0);
    row("save refused for permission, mode 0644", "save", "", "open@1=EACCES",
        "you do not have permission to change it", none, 0);
    // A disk mounted read-only, or a read-only bind mount of the folder: the file's own mode allows writing.
    row("save on a read-only disk", "save", "", "open@1=EROFS", "the disk or folder it is on is read-only", none, 0);

    const QString notAFile = QStringLiteral("it is not a regular file");
    row("load of a pipe", "load", "pipe", "", notAFile, none, 0);
    row("save into a pipe", "save", "pipe", "", notAFile, none, 0);
    row("load of a device", "load", "device", "", notAFile, none, 0);
    row("save into a device", "save", "device", "", notAFile, none, 0);
    const QString tooShort = QStringLiteral("it is only 7,000 bytes long, too short for a save state (at least 7,381 bytes)");
    row("load of a file too short", "load", "short", "", tooShort, none, 0);
    row("save into a file too short", "save", "short", "", tooShort, none, 0);

    // A file system that cannot lock at all, for either kind of lock; and one
    // where another program holds the lock.
    for (const char *call : {"flock", "ofdlock"}) {
        for (const char *error : {"ENOLCK", "EOPNOTSUPP", "ENOSYS", "EINVAL"}) {
            for (const char *operation : {"load", "save"}) {
                const QByteArray faults = QByteArray(call) + "@*=" + error;
                QTest::newRow(QByteArray(QByteArray(operation) + ", " + call + " " + error).constData())
                    << operation << QString() << QString::fromLatin1(faults) << none << none
                    << (operation == QByteArray("save") ? kRunLength : 0);
            }
        }
        for (const char *error : {"EWOULDBLOCK", "EAGAIN", "EACCES"}) {
            for (const char *operation : {"load", "save"}) {
                const QByteArray faults = QByteArray(call) + "@*=" + error;
                QTest::newRow(QByteArray(QByteArray(operation) + ", " + call + " " + error).constData())
                    << operation << QString() << QString::fromLatin1(faults) << kInUse << none << 0;
            }
        }
    }
    const QString cannotLock = QStringLiteral("it cannot be locked against other programs (Input/output error)");
    row("load, flock EIO", "load", "", "flock@1=EIO", cannotLock, none, 0);
    row("save, record lock EIO", "save", "", "ofdlock@1=EIO", cannotLock, none, 0);
    row("save, flock unsupported, record lock held", "save", "", "flock@1=ENOLCK,ofdlock@1=EAGAIN", kInUse, none, 0);
}

void TestSaveFaults::injectedFaults()
{
    QFETCH(QString, operation);
    QFETCH(QString, setup);
    QFETCH(QString, faults);
    QFETCH(QString, problem);
    QFETCH(QString, after);
    QFETCH(int, newBytes);

    QString path = m_dir->filePath(QStringLiteral("game.zst"));
    QByteArray before = fixture::randomBytes(fixture::kSaveStateSize, 17);
    if (setup == QLatin1String("pipe")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (setup == QLatin1String("device")) {
        path = QStringLiteral("/dev/null");
    } else {
        if (setup == QLatin1String("short"))
            before.truncate(7000);
        fixture::writeFile(m_dir->path(), QStringLiteral("game.zst"), before);
        if (setup == QLatin1String("mode 0444"))
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    }
    const bool regular = setup != QLatin1String("pipe") && setup != QLatin1String("device");
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 18);

    struct sigaction caught {};
    caught.sa_handler = onFileSizeSignal;
    sigemptyset(&caught.sa_mask);
    struct sigaction original {};
    QVERIFY(::sigaction(SIGXFSZ, &caught, &original) == 0);
    const Outcome outcome = loadOrSave(operation, path, faults, fixture::valuesIn(source), regular);
    struct sigaction now {};
    ::sigaction(SIGXFSZ, &original, &now);

    const QString expected = problem.isEmpty() ? QString() : messageFor(operation, path, problem) + after;
    QCOMPARE(outcome.message, expected);
    if (!faults.isEmpty())
        QVERIFY2(outcome.injected > 0, "no fault fired: the case tried nothing");
    QVERIFY2(now.sa_handler == onFileSizeSignal, "the file-size signal was left changed");
    QCOMPARE(outcome.descriptors, 0);
    QVERIFY2(outcome.locked.isEmpty(), qPrintable(outcome.locked));
    // Pipes and devices are refused from what stat() says: opening one can have effects of its own.
    QCOMPARE(outcome.opens, regular ? 1 : 0);
    if (!regular)
        return;

    QByteArray expectedBytes = before;
    if (newBytes > 0) {
        const QByteArray after = fixture::withFieldsOf(before, source);
        expectedBytes.replace(kZsnesRunStart, newBytes, after.mid(kZsnesRunStart, newBytes));
    }
    const QString differ = fixture::firstDifference(fixture::readFile(path), expectedBytes);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    if (operation == QLatin1String("load") && problem.isEmpty())
        QVERIFY2(outcome.read.values == fixture::valuesIn(before), "the fields read differ from the file's");
}

void TestSaveFaults::rewriteFaults_data()
{
    QTest::addColumn<QString>("faults");   // on the temporary file of the rewrite, or on its folder
    QTest::addColumn<bool>("onFolder");
    QTest::addColumn<QString>("file");     // the file before the save: how it differs from one of root's, 0644, with user.note
    QTest::addColumn<bool>("called");      // the calls that are to fail are made at all
    QTest::addColumn<QString>("problem");  // empty: it goes ahead
    QTest::addColumn<QString>("after");    // what the failure adds

    const auto row = [](const char *name, const char *faults, const char *file, bool called, const QString &problem,
                        const QString &after = kLeft) {
        QTest::newRow(name) << faults << false << file << called << problem << after;
    };
    const QString none;
    row("no faults", "", "", false, none);
    row("creating it fails", "open@1=EACCES", "", true, "a new file cannot be created beside it (Permission denied)");
    row("creating it finds the disk full", "open@1=ENOSPC", "", true, "the disk is full");
    row("writing it fails", "write@1=EIO", "", true, kEio);
    row("writing it meets the quota", "write@*=EDQUOT", "", true, kQuota);
    row("writing it goes nowhere", "write@*=short0", "", true, "only 0 of %1 bytes could be written");
    row("giving it the owner fails", "fchown@1=EPERM", "nobody's", true,
        "the new file cannot be given the file's owner (Operation not permitted)");
    row("giving it the mode fails", "fchmod@1=EPERM", "", true,
        "the new file cannot be given the file's permissions (Operation not permitted)");
    row("copying an attribute fails", "fsetxattr@1=EOPNOTSUPP", "", true,
        "the new file cannot be given the extended attribute user.note (Operation not supported)");
    row("syncing it fails", "fsync@1=EIO", "", true, kEio);
    row("closing it fails", "close@1=EIO", "", true, kEio);
    row("the rename fails", "rename@1=EIO", "", true, "the new file cannot be put in its place (Input/output error)");
    // A FUSE or SMB mount refuses a rename for a moment while another program has the file open.
    row("the rename meets a busy mount for a moment", "rename@1=EBUSY", "", true, none);
    row("the rename meets a busy mount all along", "rename@*=EBUSY", "", true,
        "the new file cannot be put in its place (Device or resource busy)");
    row("the rename fails, and the new file cannot be removed", "rename@1=EIO,unlink@*=EIO", "", true,
        "the new file cannot be put in its place (Input/output error)",
        kLeft + QStringLiteral(" The unfinished new file %T beside it cannot be removed (Input/output error); delete it."));

    // A file system without owners, modes or extended attributes (FAT): what
    // the new file has already is kept without a call that would fail.
    const char *noOwners = "fchown@*=ENOSYS,fchmod@*=ENOSYS";
    row("no owners or modes, the new file has the file's", noOwners, "mode 0600", false, none);
    row("no owners, the file has another", noOwners, "nobody's", true,
        "the new file cannot be given the file's owner (Function not implemented)");
    row("no modes, the file has another", noOwners, "", true,
        "the new file cannot be given the file's permissions (Function not implemented)");
    const char *noAttributes = "flistxattr@*=ENOTSUP,fsetxattr@*=ENOTSUP,fremovexattr@*=ENOTSUP";
    row("no extended attributes, the file has none", noAttributes, "no attributes", true, none);
    row("no extended attributes, the file has one", noAttributes, "", true,
        "the new file cannot be given the extended attribute user.note (Operation not supported)");

    // After the rename the folder is synced, so that the new name stays; the file is new by then.
    QTest::newRow("the folder is synced") << "" << true << "" << false << none << none;
    QTest::newRow("syncing the folder fails") << "fsync@1=EIO" << true << "" << true
        << "the folder it is in could not be synced to the disk (Input/output error)" << kChanged;
}

// A compressed save state is rewritten beside itself; every step of that can
// fail, and each failure before the rename leaves the file as it was, the
// temporary file removed, and no descriptor or lock behind.
void TestSaveFaults::rewriteFaults()
{
    QFETCH(QString, faults);
    QFETCH(bool, onFolder);
    QFETCH(QString, file);
    QFETCH(bool, called);
    QFETCH(QString, problem);
    QFETCH(QString, after);
    const QByteArray wram = fixture::validWram(31);
    const fixture::StateImage before = fixture::buildState(QStringLiteral("retroarch rzip, snes9x"), wram);
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.state"), before.file);
    const QByteArray name = QFile::encodeName(path);
    const bool attribute = file != QLatin1String("no attributes") && file != QLatin1String("mode 0600");
    if (attribute && ::setxattr(name.constData(), "user.note", "kept", 4, 0) != 0)
        QSKIP("the temporary folder keeps no user attributes, which this row needs");
    QVERIFY(::chmod(name.constData(), file == QLatin1String("mode 0600") ? 0600 : 0644) == 0);
    if (file == QLatin1String("nobody's")) {
        if (::geteuid() != 0)
            QSKIP("giving the file another owner needs root");
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    }
    struct stat old {};
    QVERIFY(::stat(name.constData(), &old) == 0);
    const FieldValues values = fieldsFromBytes(fixture::validWram(32), 0);

    Outcome outcome;
    int folderSyncs = -1;
    {
        // The folder as the rewrite opens it: the file's path with links resolved.
        const QString on = onFolder ? QFileInfo(m_dir->path()).canonicalFilePath()
                                    : QLatin1String(platform::kReplacementPrefix) + QLatin1Char('*');
        const faults::Scope scope(on, faults);
        outcome.message = writeFields(path, values);
        outcome.injected = scope.injected();
        folderSyncs = scope.uses("fsync");
    }
    outcome.descriptors = faults::descriptorsOn(path);
    outcome.locked = faults::lockedAgainstOthers(path);

    QByteArray expected = before.file;
    if (problem.isEmpty() || after == kChanged) {
        QByteArray changed = wram;
        putFields(changed, values, 0);
        expected = fixture::buildState(QStringLiteral("retroarch rzip, snes9x"), changed).file;
    }
    if (problem.contains(QLatin1String("%1")))
        problem = problem.arg(before.file.size());
    // A file left beside the file is named in the words, and stays.
    const QStringList left = QDir(m_dir->path()).entryList({QLatin1String(platform::kReplacementPrefix) + QLatin1Char('*')},
                                                           QDir::Files | QDir::Hidden | QDir::System);
    QStringList expectedFiles{QStringLiteral("game.state")};
    if (after.contains(QLatin1String("%T"))) {
        QCOMPARE(left.size(), 1);
        after.replace(QLatin1String("%T"), fixture::quoted(m_dir->filePath(left.first())));
        expectedFiles.prepend(left.first());
    }
    QCOMPARE(outcome.message, problem.isEmpty() ? QString() : messageFor(QStringLiteral("save"), path, problem) + after);
    if (called)
        QVERIFY2(outcome.injected > 0, "no fault fired: the case tried nothing");
    else
        QVERIFY2(outcome.injected == 0, "a call was made that the file system would refuse");
    if (onFolder)
        QVERIFY2(folderSyncs > 0, "the folder was not synced");
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expectedFiles);
    QCOMPARE(outcome.descriptors, 0);
    QVERIFY2(outcome.locked.isEmpty(), qPrintable(outcome.locked));
    struct stat now {};
    QVERIFY(::stat(name.constData(), &now) == 0);
    QCOMPARE(now.st_uid, old.st_uid);
    QCOMPARE(now.st_gid, old.st_gid);
    QCOMPARE(now.st_mode, old.st_mode);
    char note[8] = {};
    const ssize_t noted = ::getxattr(name.constData(), "user.note", note, sizeof note);
    QCOMPARE(noted, attribute ? ssize_t(4) : ssize_t(-1));
}

void TestSaveFaults::readsThatEndEarly_data()
{
    QTest::addColumn<QString>("format");     // as fixture::buildState names it
    QTest::addColumn<QString>("operation");  // load or save
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("problem");    // empty: it goes ahead
    QTest::addColumn<QString>("after");

    const QString none;
    const QString plain = QStringLiteral("retroarch plain, snes9x");
    const QString rzip = QStringLiteral("retroarch rzip, snes9x");
    const QString gzip = QStringLiteral("snes9x gzip");
    // Reads that move fewer bytes than asked are read on from where they stopped.
    for (const QString &format : {QStringLiteral("zsnes"), plain, rzip, gzip}) {
        for (const char *operation : {"load", "save"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2, every read 100 bytes at most").arg(format, operation)))
                << format << operation << "pread@*=short100" << none << none;
        }
    }
    // A read that finds the end sooner than the size said ends the load or
    // the save with nothing shown and nothing written. Counted in the order
    // of the reads: the first 64 KiB, which tell the format, the place of a
    // game image's header past them, the headers walked to the fields, the fields,
    // and for a save the fields again just before the write.
    const QString zsnesEnds = QStringLiteral("it ends too soon for a save state (at least 7,381 bytes)");
    const QString plainEnds = QStringLiteral("it ends before 72,809 bytes, sooner than its size said");  // where the fields end
    // A header that seems to end at once would tell the format wrong: a
    // RetroArch state taken for a ZSNES one gets its fields written in the wrong place.
    const QString headEnds = QStringLiteral("it ends before 65,536 bytes, sooner than its size said");
    QTest::newRow("plain, load, the header ends at once") << plain << "load" << "pread@1=short0" << headEnds << none;
    QTest::newRow("plain, save, the header ends at once") << plain << "save" << "pread@1=short0" << headEnds << none;
    QTest::newRow("rzip, save, the header ends at once") << rzip << "save" << "pread@1=short0" << headEnds << none;
    QTest::newRow("zsnes, load, the fields end early") << "zsnes" << "load" << "pread@3+=short0" << zsnesEnds << none;
    QTest::newRow("zsnes, save, the fields end early when read again")
        << "zsnes" << "save" << "pread@4+=short0" << zsnesEnds << kLeft;
    QTest::newRow("plain, load, the fields end early") << plain << "load" << "pread@14+=short0" << plainEnds << none;
    QTest::newRow("plain, save, the fields end early when read again")
        << plain << "save" << "pread@15+=short0" << plainEnds << kLeft;
    // A compressed file is read whole, in pieces of 64 KiB; it then seems to end after the first.
    QTest::newRow("rzip, load, ends after 64 KiB") << rzip << "load" << "pread@5+=short0" << "rzip" << none;
    QTest::newRow("rzip, save, ends after 64 KiB when read again") << rzip << "save" << "pread@13+=short0" << "rzip" << kLeft;
    QTest::newRow("gzip, load, ends after 64 KiB") << gzip << "load" << "pread@5+=short0" << "gzip" << none;
    QTest::newRow("gzip, save, ends after 64 KiB when read again") << gzip << "save" << "pread@13+=short0" << "gzip" << kLeft;
}

void TestSaveFaults::readsThatEndEarly()
{
    QFETCH(QString, format);
    QFETCH(QString, operation);
    QFETCH(QString, faults);
    QFETCH(QString, problem);
    QFETCH(QString, after);
    const QByteArray wram = fixture::validWram(51);
    const QByteArray before = fixture::buildState(format, wram).file;
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.state"), before);
    const FieldValues values = fieldsFromBytes(fixture::validWram(52), 0);

    const Outcome outcome = loadOrSave(operation, path, faults, values, true);

    if (problem == QLatin1String("rzip") || problem == QLatin1String("gzip")) {
        // The container words what it found missing; it is refused either way.
        QVERIFY2(outcome.message.startsWith(messageFor(operation, path, {}).chopped(1)), qPrintable(outcome.message));
        QVERIFY2(outcome.message.endsWith(QLatin1Char('.') + after), qPrintable(outcome.message));
    } else {
        QCOMPARE(outcome.message, problem.isEmpty() ? QString() : messageFor(operation, path, problem) + after);
    }
    QVERIFY2(outcome.injected > 0, "no fault fired: the case tried nothing");
    QCOMPARE(outcome.descriptors, 0);
    QVERIFY2(outcome.locked.isEmpty(), qPrintable(outcome.locked));
    QByteArray expected = before;
    if (operation == QLatin1String("save") && problem.isEmpty()) {
        QByteArray changed = wram;
        putFields(changed, values, 0);
        expected = fixture::buildState(format, changed).file;
    }
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    if (operation == QLatin1String("load") && problem.isEmpty())
        QVERIFY2(outcome.read.values == fieldsFromBytes(wram, 0), "the fields read differ from the file's");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("game.state")});
}

void TestSaveFaults::compressedFileLargerThanItSays_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("load") << "load";
    QTest::newRow("save") << "save";
}

// The cap on a compressed file's length holds while it is read, not only
// against the size the system gives: here fstat says 1,000 bytes of a file
// of 40 MiB (sparse), whose RZIP header promises a 40 MiB content.
void TestSaveFaults::compressedFileLargerThanItSays()
{
    QFETCH(QString, operation);
    QByteArray header = fixture::rzip(QByteArray(1000, '\0')).left(20);
    header.replace(12, 4, fixture::le32Bytes(40u << 20));
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.state"), header);
    QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(40) << 20) == 0);

    const Outcome outcome = loadOrSave(operation, path, QStringLiteral("fstat@*=size1000"), {}, true);

    QCOMPARE(outcome.message, messageFor(operation, path,
                                         QStringLiteral("it is more than 33,554,432 bytes long, more than any compressed "
                                                        "save state of these emulators")));
    QVERIFY2(outcome.injected > 0, "no fault fired: the case tried nothing");
    QCOMPARE(outcome.descriptors, 0);
    QVERIFY2(outcome.locked.isEmpty(), qPrintable(outcome.locked));
    QCOMPARE(QFileInfo(path).size(), qint64(40) << 20);
    QVERIFY2(fixture::readFile(path).left(20) == header, "the file changed");
}

QString TestSaveFaults::mountFuse(const QString &kind)
{
    if (::geteuid() != 0) {
        m_whyNotMounted = QStringLiteral("mounting a FUSE file system here needs root");
        return {};
    }
    const QString program = QStandardPaths::findExecutable(kind);
    if (program.isEmpty()) {
        m_whyNotMounted = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(kind);
        return {};
    }
    const QString mount = m_dir->filePath(QStringLiteral("mount"));
    QDir().mkpath(mount);
    QStringList arguments;
    if (kind == QLatin1String("bindfs")) {
        const QString source = m_dir->filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        arguments << source << mount;
    } else {
        const QString image = m_dir->filePath(QStringLiteral("fat.img"));
        QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"));
        if (mkfs.isEmpty())
            mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const ProcessRun made = runProcess(mkfs, {QStringLiteral("-C"), image, QStringLiteral("2048")},
                                           faults::environmentWithoutShim());
        if (made.exitCode != 0) {
            m_whyNotMounted = QStringLiteral("cannot make a FAT image: %1").arg(made.describe());
            return {};
        }
        arguments << QStringLiteral("-o") << QStringLiteral("rw+") << image << mount;
    }
    // The daemon it leaves behind keeps its output: a pipe closed under it could end it.
    QProcess mounting;
    mounting.setProcessEnvironment(faults::environmentWithoutShim());
    mounting.setStandardOutputFile(QProcess::nullDevice());
    const QString errors = m_dir->filePath(QStringLiteral("mount.err"));
    mounting.setStandardErrorFile(errors);
    mounting.start(program, arguments);
    if (!mounting.waitForFinished(30000) || mounting.exitStatus() != QProcess::NormalExit || mounting.exitCode() != 0) {
        m_whyNotMounted = QStringLiteral("%1 cannot mount here: %2")
                              .arg(kind, QString::fromLocal8Bit(fixture::readFile(errors)).trimmed());
        return {};
    }
    m_mounted = mount;
    return mount;
}

bool TestSaveFaults::holdLockElsewhere(const QString &path, const QString &kind)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return false;
    const bool flockKind = kind == QLatin1String("flock");
    m_holder = ::fork();
    if (m_holder == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const bool locked = fd >= 0 && (flockKind ? ::flock(fd, LOCK_EX | LOCK_NB) : ::fcntl(fd, F_OFD_SETLK, &whole)) == 0;
        const char done = locked ? 'y' : 'n';
        if (::write(ready[1], &done, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 'n';
    const bool told = m_holder > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    return told && done == 'y';
}

void TestSaveFaults::fuseFileSystems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");  // as fixture::buildState names it
    QTest::addColumn<QString>("lock");    // held by another program; empty for none
    for (const char *kind : {"bindfs", "fusefat"}) {
        // Compressed files are rewritten and renamed there; FAT knows no owners, modes or attributes.
        for (const char *format : {"zsnes", "retroarch rzip, snes9x", "snes9x gzip", "retroarch plain, snes9x", "mesen2", "mesen2 stored"})
            QTest::newRow(QByteArray(kind).append(", ").append(format).constData()) << kind << format << QString();
        QTest::newRow(QByteArray(kind).append(", flock held").constData()) << kind << "zsnes" << "flock";
        QTest::newRow(QByteArray(kind).append(", record lock held").constData()) << kind << "zsnes" << "record lock";
    }
}

void TestSaveFaults::fuseFileSystems()
{
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(QString, lock);
    const QString mount = mountFuse(kind);
    if (mount.isEmpty())
        QSKIP(qPrintable(m_whyNotMounted));
    const QByteArray wram = fixture::validWram(23);
    const QByteArray before = fixture::buildState(format, wram).file;
    // fusefat cannot truncate: every file here is written new and whole.
    const QString path = fixture::writeFile(mount, QStringLiteral("game.state"), before);
    QVERIFY2(fixture::readFile(path) == before, "the file system does not keep what was written");
    const FieldValues values = fieldsFromBytes(fixture::validWram(24), 0);
    if (!lock.isEmpty())
        QVERIFY2(holdLockElsewhere(path, lock), "another process cannot take the lock there");

    const Outcome loaded = loadOrSave(QStringLiteral("load"), path, QString(), {}, lock.isEmpty());
    const Outcome saved = loadOrSave(QStringLiteral("save"), path, QString(), values, lock.isEmpty());

    if (lock.isEmpty()) {
        QCOMPARE(loaded.message, QString());
        QVERIFY2(loaded.read.values == fieldsFromBytes(wram, 0), "the fields read differ from the file's");
        QCOMPARE(saved.message, QString());
    } else {
        QCOMPARE(loaded.message, messageFor(QStringLiteral("load"), path, kInUse));
        QCOMPARE(saved.message, messageFor(QStringLiteral("save"), path, kInUse));
    }
    for (const Outcome *outcome : {&loaded, &saved}) {
        QCOMPARE(outcome->descriptors, 0);
        QVERIFY2(outcome->locked.isEmpty(), qPrintable(outcome->locked));
    }
    QByteArray changed = wram;
    putFields(changed, values, 0);
    const QByteArray expected = lock.isEmpty() ? fixture::buildState(format, changed).file : before;
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    QCOMPARE(QDir(mount).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("game.state")});
    if (lock.isEmpty()) {
        const ReadResult again = readFields(path);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QVERIFY2(again.values == values, "the saved values do not load back");
    }
}

int main(int argc, char *argv[])
{
    faults::preloadShim(argv);
    QCoreApplication app(argc, argv);
    TestSaveFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_faults.moc"
