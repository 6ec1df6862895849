// Every way a load or a save can fail, made to happen: system calls on the
// file fail through a preloaded shim, on file systems that cannot lock as on
// ones that can, and on FUSE mounts. Each case checks the message, every byte
// and the length of the file, and that neither a descriptor nor a lock on the
// file is left behind.

#include "savestate/file_replace.h"
#include "savestate/save_state_file.h"
#include "tests/support/fault_injection.h"
#include "tests/support/format_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QFile>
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

using namespace savestate;

namespace {

// The bytes the fields span in a ZSNES file: what a save writes, in one piece (kRunLength bytes).
constexpr int kZsnesRunStart = kZsnesWramOffset + kRunStart;

// Problem texts have no capital and no full stop, because messageFor() supplies the sentence
// around them. kLeft and kChanged start with a space because they are appended after that
// sentence's full stop.
const QString kInUse = QStringLiteral("another program is using the file; close it there and try again");
const QString kLeft = QStringLiteral(" The file was left as it was.");
const QString kChanged = QStringLiteral(" The file may have been changed; load it again to check it.");
const QString kEio = QStringLiteral("the disk reported an error (Input/output error)");
const QString kQuota = QStringLiteral("your disk quota is used up");

QString quoted(const QString &path) { return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'); }

// For "load" and kQuota this gives: Could not load "/tmp/x/game.zst": your disk quota is used up.
// All three texts go into one arg() call, so a "%1" inside a path is not taken for a placeholder.
QString messageFor(const QString &operation, const QString &path, const QString &problem)
{
    return QStringLiteral("Could not %1 %2: %3.").arg(operation, quoted(path), problem);
}

// Caught only to tell it from both the default and "ignored".
void onFileSizeSignal(int) {}

// Loads or saves `path` with the faults in force; checks, while a save's
// target still exists, that it left no descriptor and no lock behind.
struct Outcome {
    // Empty when the load or save went ahead; otherwise the whole text the user would see.
    QString message;
    ReadResult read;
    // The counters keep -1 where nobody fills them in or the shim is not loaded, which no check
    // mistakes for a real count.
    int opens = -1;
    int injected = -1;
    int descriptors = -1;
    // Empty also when the probe was not run, so it proves something only with probeLocks set.
    QString locked;
};

// Any operation other than "load" is a save, and a load ignores `values`. Pass false for
// probeLocks when another process holds a lock on purpose, since the probe cannot tell whose lock
// it met.
Outcome loadOrSave(const QString &operation, const QString &path, const QString &spec, const FieldValues &values,
                   bool probeLocks)
{
    Outcome outcome;
    const int descriptorsBefore = faults::descriptorsOn(path);  // a device may be open already, as stdin say
    // Has to exist before the file is opened: the shim follows only descriptors opened while the
    // file is set.
    const faults::Scope scope(path, spec);
    if (operation == QLatin1String("load")) {
        outcome.read = readFields(path);
        outcome.message = outcome.read.error;
    } else {
        SaveTarget target(path);
        outcome.message = target.refusal();
        // A refused target is never written to, and its refusal stays the message that the caller
        // compares.
        if (outcome.message.isEmpty())
            outcome.message = target.write(values);
        // Counted inside this block because the end of `target` could release what write() left
        // open and so hide the leak.
        outcome.descriptors = faults::descriptorsOn(path) - descriptorsBefore;
        if (probeLocks)
            outcome.locked = faults::lockedAgainstOthers(path);
    }
    // Read while the scope still lives. Its end unsets the faults, and the shim clears its counts
    // at the next intercepted call that sees a different setting.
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

// Qt Test runs init(), one data row and cleanup() in turn, so each row gets a new folder, and the
// mount and the lock holder never outlive their row. injectedFaults() covers files changed in
// place, rewriteFaults() compressed ones replaced by a new file, and fuseFileSystems() real mounts
// with no faults injected.
class TestSaveFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void injectedFaults_data();
    void injectedFaults();
    void rewriteFaults_data();
    void rewriteFaults();
    void fuseFileSystems_data();
    void fuseFileSystems();

private:
    // Mounts `kind` (bindfs or fusefat) on a new folder; its path, or an empty
    // string with the reason in m_whyNotMounted.
    QString mountFuse(const QString &kind);
    // Holds a lock of `kind` on the file in another process until cleanup().
    bool holdLockElsewhere(const QString &path, const QString &kind);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only once a mount has succeeded; cleanup() unmounts whatever is named here.
    QString m_mounted;
    QString m_whyNotMounted;
    // Anything not above 0 means that no process holds a lock. cleanup() must keep testing for
    // that, because kill() with -1 signals every process it may reach.
    pid_t m_holder = -1;
};

// A failed check here keeps the test function from running, so a missing shim shows up as a
// failure and not as rows that quietly tried nothing.
void TestSaveFaults::init()
{
    const QString why = faults::whyNoShim();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
}

// The order matters. The lock holder has a file open on the mount and would keep it busy, so it is
// killed and reaped first. The mount goes before the folder, or removing the folder would delete
// through the mount and then stop at the mount point.
void TestSaveFaults::cleanup()
{
    if (m_holder > 0) {
        ::kill(m_holder, SIGKILL);
        ::waitpid(m_holder, nullptr, 0);
        m_holder = -1;
    }
    if (!m_mounted.isEmpty()) {
        const QByteArray mount = QFile::encodeName(m_mounted);
        // A mount that is still busy is detached lazily: it leaves the folder tree at once, and
        // the kernel finishes when the last user is gone.
        if (::umount2(mount.constData(), 0) != 0)
            ::umount2(mount.constData(), MNT_DETACH);
        m_mounted.clear();
    }
    m_dir.reset();
}

// Each row names one way to fail and the exact result. newBytes counts from the start of the run,
// so 0 means the old contents, kRunLength a complete save and 100 a save that stopped part of the
// way.
void TestSaveFaults::injectedFaults_data()
{
    QTest::addColumn<QString>("operation");  // load or save
    QTest::addColumn<QString>("setup");      // the file: empty for a 272 KB save state
    QTest::addColumn<QString>("faults");     // as fault_shim.c reads them
    QTest::addColumn<QString>("problem");    // empty: it goes ahead
    QTest::addColumn<QString>("after");      // what a failed write adds
    QTest::addColumn<int>("newBytes");       // bytes of the run that hold the new values afterwards

    // The order and types of the values have to follow the addColumn() calls above; Qt Test turns
    // the plain C strings into QString.
    const auto row = [](const char *name, const char *operation, const char *setup, const char *faults,
                        const QString &problem, const QString &after, int newBytes) {
        QTest::newRow(name) << operation << setup << faults << problem << after << newBytes;
    };
    const QString none;
    row("save without faults", "save", "", "", none, none, kRunLength);
    row("load without faults", "load", "", "", none, none, 0);

    // The first pwrite is the save itself and the second is the one that puts the old bytes back.
    // A failed first write therefore ends with the file as it was.
    row("write fails, EIO", "save", "", "pwrite@1=EIO", kEio, kLeft, 0);
    row("write fails, disk full", "save", "", "pwrite@1=ENOSPC", "the disk is full", kLeft, 0);
    row("write fails, quota", "save", "", "pwrite@1=EDQUOT", kQuota, kLeft, 0);
    // The shim really lets 100 bytes through and reports no error, so the save has to notice the
    // short count itself. newBytes of 0 demands that those 100 bytes are put back.
    row("write cut short", "save", "", "pwrite@1=short100", "only 100 of 574 bytes could be written", kLeft, 0);
    // Here the undoing fails too, so the first 100 bytes of the run stay new, the other 474 stay
    // old, and the message has to warn of a change.
    row("write cut short, its undoing fails", "save", "", "pwrite@1=short100,pwrite@2=EIO",
        "only 100 of 574 bytes could be written", kChanged, 100);
    // The new bytes are already in the file when the sync fails. They are undone, and the second
    // sync succeeds, so the file counts as left alone.
    row("sync fails once", "save", "", "fdatasync@1=EIO", kEio, kLeft, 0);
    // The old bytes are back, hence 0, but the sync after the undoing failed as well. Nothing
    // shows that they reached the disk, so the message may not promise an unchanged file.
    row("sync fails always", "save", "", "fdatasync@*=EIO", kEio, kChanged, 0);
    row("sync fails, quota", "save", "", "fdatasync@1=EDQUOT", kQuota, kLeft, 0);
    // The second pwrite, the undoing, fails after a complete first one, so the whole run keeps the
    // new values.
    row("sync fails, its undoing fails", "save", "", "fdatasync@1=EIO,pwrite@2=EIO", kEio, kChanged, kRunLength);
    // Once close has failed there is no descriptor left to undo through: the new bytes stay and
    // the message warns.
    row("close fails after the write", "save", "", "close@1=EIO", kEio, kChanged, kRunLength);
    row("close fails after the write, quota", "save", "", "close@1=EDQUOT", kQuota, kChanged, kRunLength);
    // The fields were read before the close, so its failure must not spoil a load.
    row("close fails after a load", "load", "", "close@1=EIO", none, none, 0);
    // A save reads the header that tells the format, the fields, and the fields again before the write.
    row("read before the write fails", "save", "", "pread@3=EIO", "it cannot be read (Input/output error)", kLeft, 0);
    // Refused before anything was written, so the message says nothing about the state of the
    // file.
    row("read at the open of a save fails", "save", "", "pread@1=EIO", "it cannot be read (Input/output error)", none, 0);
    row("read of the fields at the open of a save fails", "save", "", "pread@2=EIO", "it cannot be read (Input/output error)", none, 0);
    row("read of a load fails", "load", "", "pread@1=EIO", "it cannot be read (Input/output error)", none, 0);
    // Reads that move 0 bytes look like the end of the file, although fstat reported the full
    // length. The load has to stop there with a message, not loop or use an unfilled buffer.
    row("read of a load ends early", "load", "", "pread@*=short0",
        "it ends too soon for a save state (at least 7,381 bytes)", none, 0);

    // These calls come after a successful open. The rows therefore still count one open, and the
    // descriptor has to be closed on the way out.
    const QString kindUnchecked = QStringLiteral("its kind and size cannot be checked (Input/output error)");
    const QString notSetUp = QStringLiteral("the system refused to set up the opened file (Input/output error)");
    row("fstat fails on a load", "load", "", "fstat@1=EIO", kindUnchecked, none, 0);
    row("fstat fails on a save", "save", "", "fstat@1=EIO", kindUnchecked, none, 0);
    row("F_GETFL fails on a load", "load", "", "getfl@1=EIO", notSetUp, none, 0);
    row("F_SETFL fails on a save", "save", "", "setfl@1=EIO", notSetUp, none, 0);

    // Mode 0444 allows reading, so it would not refuse a load by itself. The shim refuses the
    // open, and the text must be the same for both modes.
    const QString noPermission = QStringLiteral("you do not have permission to read it");
    row("load refused for permission, mode 0644", "load", "", "open@1=EACCES", noPermission, none, 0);
    row("load refused for permission, mode 0444", "load", "mode 0444", "open@1=EACCES", noPermission, none, 0);
    row("save refused for permission, mode 0644", "save", "", "open@1=EACCES",
        "you do not have permission to change it", none, 0);

    const QString notAFile = QStringLiteral("it is not a regular file");
    row("load of a pipe", "load", "pipe", "", notAFile, none, 0);
    row("save into a pipe", "save", "pipe", "", notAFile, none, 0);
    row("load of a device", "load", "device", "", notAFile, none, 0);
    row("save into a device", "save", "device", "", notAFile, none, 0);
    // The 7,000 has to match the length to which injectedFaults() cuts the file for "short".
    const QString tooShort = QStringLiteral("it is only 7,000 bytes long, too short for a save state (at least 7,381 bytes)");
    row("load of a file too short", "load", "short", "", tooShort, none, 0);
    row("save into a file too short", "save", "short", "", tooShort, none, 0);

    // A file system that cannot lock at all, for either kind of lock; and one
    // where another program holds the lock.
    for (const char *call : {"flock", "ofdlock"}) {
        // These errors mean that the file system has no such lock. The load or save goes ahead
        // without it, so no problem is expected and a save writes the whole run.
        for (const char *error : {"ENOLCK", "EOPNOTSUPP", "ENOSYS", "EINVAL"}) {
            for (const char *operation : {"load", "save"}) {
                // For flock, ENOLCK and load this gives the faults "flock@*=ENOLCK" in a row named
                // "load, flock ENOLCK".
                const QByteArray faults = QByteArray(call) + "@*=" + error;
                // The comparison for the last column goes through QByteArray because two plain
                // char pointers would be compared by address, not by text.
                QTest::newRow(QByteArray(QByteArray(operation) + ", " + call + " " + error).constData())
                    << operation << QString() << QString::fromLatin1(faults) << none << none
                    << (operation == QByteArray("save") ? kRunLength : 0);
            }
        }
        // These errors mean that somebody else holds the lock, so both operations are refused and
        // the file stays untouched. EWOULDBLOCK and EAGAIN are the same number on Linux; both
        // names are kept as rows.
        for (const char *error : {"EWOULDBLOCK", "EAGAIN", "EACCES"}) {
            for (const char *operation : {"load", "save"}) {
                const QByteArray faults = QByteArray(call) + "@*=" + error;
                QTest::newRow(QByteArray(QByteArray(operation) + ", " + call + " " + error).constData())
                    << operation << QString() << QString::fromLatin1(faults) << kInUse << none << 0;
            }
        }
    }
    // An error that means neither "no locks here" nor "held" is a refusal of its own, not a reason
    // to go on unlocked.
    const QString cannotLock = QStringLiteral("it cannot be locked against other programs (Input/output error)");
    row("load, flock EIO", "load", "", "flock@1=EIO", cannotLock, none, 0);
    row("save, record lock EIO", "save", "", "ofdlock@1=EIO", cannotLock, none, 0);
    // A missing flock must not end the locking early: the record lock still has to be tried, and
    // it decides here.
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
        // Replaces the path in the folder, so nothing is created for this row.
        path = QStringLiteral("/dev/null");
    } else {
        // `before` is cut as well as the file, so the comparison at the end expects the short file
        // unchanged.
        if (setup == QLatin1String("short"))
            before.truncate(7000);
        fixture::writeFile(m_dir->path(), QStringLiteral("game.zst"), before);
        if (setup == QLatin1String("mode 0444"))
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    }
    const bool regular = setup != QLatin1String("pipe") && setup != QLatin1String("device");
    // Has to differ from `before` within the fields, or a save that wrote nothing would pass.
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 18);

    // A handler of the test's own is in force during the call, so a save that changes how SIGXFSZ
    // is handled and does not put it back is noticed.
    struct sigaction caught {};
    caught.sa_handler = onFileSizeSignal;
    sigemptyset(&caught.sa_mask);
    struct sigaction original {};
    QVERIFY(::sigaction(SIGXFSZ, &caught, &original) == 0);
    // Nothing that can leave the function may stand between the two sigaction() calls, or the
    // handler would stay in place for later rows. That is why all checks wait until after the
    // second one.
    const Outcome outcome = loadOrSave(operation, path, faults, fixture::valuesIn(source), regular);
    struct sigaction now {};
    ::sigaction(SIGXFSZ, &original, &now);

    // An empty problem means success and an empty message; `after` is then ignored.
    const QString expected = problem.isEmpty() ? QString() : messageFor(operation, path, problem) + after;
    QCOMPARE(outcome.message, expected);
    // Without this a misspelt count, such as the ninth pwrite of a save that makes one, would pass
    // as a save without faults.
    if (!faults.isEmpty())
        QVERIFY2(outcome.injected > 0, "no fault fired: the case tried nothing");
    QVERIFY2(now.sa_handler == onFileSizeSignal, "the file-size signal was left changed");
    QCOMPARE(outcome.descriptors, 0);
    QVERIFY2(outcome.locked.isEmpty(), qPrintable(outcome.locked));
    // Pipes and devices are refused from what stat() says: opening one can have effects of its own.
    QCOMPARE(outcome.opens, regular ? 1 : 0);
    if (!regular)
        return;

    // With newBytes at 100, the first 100 bytes of the run come from the changed image and
    // everything else from `before`. The replacement has the length of what it replaces, so the
    // file's length is checked too.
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

// The faults here hit the temporary file, not the save state. Its creation by mkostemp counts as
// an open, and it is filled with write, not pwrite.
void TestSaveFaults::rewriteFaults_data()
{
    QTest::addColumn<QString>("faults");   // on the temporary file of the rewrite
    QTest::addColumn<QString>("problem");  // empty: it goes ahead
    QTest::newRow("no faults") << "" << QString();
    QTest::newRow("creating it fails") << "open@1=EACCES" << "a new file cannot be created beside it (Permission denied)";
    QTest::newRow("creating it finds the disk full") << "open@1=ENOSPC" << "the disk is full";
    QTest::newRow("writing it fails") << "write@1=EIO" << kEio;
    QTest::newRow("writing it meets the quota") << "write@*=EDQUOT" << kQuota;
    // rewriteFaults() puts the length of the original file in place of %1, since that is known
    // only once the file is built. The rewritten file is thus taken to be equally long.
    QTest::newRow("writing it goes nowhere") << "write@*=short0" << "only 0 of %1 bytes could be written";
    QTest::newRow("giving it the owner fails") << "fchown@1=EPERM"
                                               << "the new file cannot be given the file's owner (Operation not permitted)";
    QTest::newRow("giving it the mode fails") << "fchmod@1=EPERM"
                                              << "the new file cannot be given the file's permissions (Operation not permitted)";
    QTest::newRow("copying an attribute fails") << "fsetxattr@1=EOPNOTSUPP"
        << "the new file cannot be given the extended attribute user.note (Operation not supported)";
    QTest::newRow("syncing it fails") << "fsync@1=EIO" << kEio;
    QTest::newRow("closing it fails") << "close@1=EIO" << kEio;
    // The shim matches a rename by the name it starts from, so the temporary file's pattern
    // catches this call as well.
    QTest::newRow("the rename fails") << "rename@1=EIO" << "the new file cannot be put in its place (Input/output error)";
}

// A compressed save state is rewritten beside itself; every step of that can
// fail, and each failure leaves the file as it was, the temporary file
// removed, and no descriptor or lock behind.
void TestSaveFaults::rewriteFaults()
{
    QFETCH(QString, faults);
    QFETCH(QString, problem);
    const QByteArray wram = fixture::validWram(31);
    const fixture::StateImage before = fixture::buildState(QStringLiteral("retroarch rzip, snes9x"), wram);
    const QString path = fixture::writeFile(m_dir->path(), QStringLiteral("game.state"), before.file);
    // The attribute gives the fsetxattr row something to copy, and the last check of every row
    // looks for it.
    if (::setxattr(QFile::encodeName(path).constData(), "user.note", "kept", 4, 0) != 0)
        QSKIP("the temporary folder keeps no user attributes, which one row needs");
    const FieldValues values = fieldsFromBytes(fixture::validWram(32), 0);

    Outcome outcome;
    {
        // The pattern matches any file whose name starts with the replacement prefix, so calls on
        // game.state itself go through. The inner block ends the faults before the probes below.
        const faults::Scope scope(QLatin1String(kReplacementPrefix) + QLatin1Char('*'), faults);
        outcome.message = writeFields(path, values);
        outcome.injected = scope.injected();
    }
    // A plain count, with no earlier one to subtract: writeFields() has returned, and nothing else
    // here keeps the file open.
    outcome.descriptors = faults::descriptorsOn(path);
    outcome.locked = faults::lockedAgainstOthers(path);

    // A success is compared byte for byte with a state built anew from the changed memory, so the
    // save has to compress exactly as buildState() does.
    QByteArray expected = before.file;
    if (problem.isEmpty()) {
        QByteArray changed = wram;
        putFields(changed, values, 0);
        expected = fixture::buildState(QStringLiteral("retroarch rzip, snes9x"), changed).file;
    }
    if (problem.contains(QLatin1String("%1")))
        problem = problem.arg(before.file.size());
    // Every problem ends with kLeft, because the original is not touched until the rename, the
    // last step that can fail.
    QCOMPARE(outcome.message, problem.isEmpty() ? QString() : messageFor(QStringLiteral("save"), path, problem) + kLeft);
    if (!faults.isEmpty())
        QVERIFY2(outcome.injected > 0, "no fault fired: the case tried nothing");
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    // Hidden and system entries are listed too, so a leftover temporary file is found whatever its
    // name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("game.state")});
    QCOMPARE(outcome.descriptors, 0);
    QVERIFY2(outcome.locked.isEmpty(), qPrintable(outcome.locked));
    // getxattr() returns the length of the value, 4 for "kept". After a successful save this is
    // the new file, so the attribute must have been copied.
    char note[8] = {};
    QVERIFY2(::getxattr(QFile::encodeName(path).constData(), "user.note", note, sizeof note) == 4, "the attribute was lost");
}

// Each early return leaves its reason in m_whyNotMounted, which the caller shows when it skips the
// row. Any kind other than bindfs takes the FAT image branch.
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
        // The tool often lives in an sbin folder that is not on the PATH, hence the second search.
        QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"));
        if (mkfs.isEmpty())
            mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        // With -C mkfs.fat creates the image itself, and 2048 counts blocks of 1,024 bytes: 2 MB,
        // enough for one save state.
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
    // The mount's daemon would otherwise inherit the shim along with the environment.
    mounting.setProcessEnvironment(faults::environmentWithoutShim());
    mounting.setStandardOutputFile(QProcess::nullDevice());
    const QString errors = m_dir->filePath(QStringLiteral("mount.err"));
    mounting.setStandardErrorFile(errors);
    mounting.start(program, arguments);
    // The program that was started ends once its daemon is in the background, so a normal exit
    // with 0 means that the mount is ready.
    if (!mounting.waitForFinished(30000) || mounting.exitStatus() != QProcess::NormalExit || mounting.exitCode() != 0) {
        m_whyNotMounted = QStringLiteral("%1 cannot mount here: %2")
                              .arg(kind, QString::fromLocal8Bit(fixture::readFile(errors)).trimmed());
        return {};
    }
    m_mounted = mount;
    return mount;
}

// The child reports over a pipe whether it got the lock, so the caller never goes on before the
// lock is in force. It then sleeps with the file open, which keeps the lock until cleanup() kills
// it.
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
        // With start and length left at 0, the record lock covers the whole file, however long it
        // grows.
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
    // The parent has closed its own writing end, so a child that dies early gives an end of file,
    // and thus false, instead of a wait without end.
    const bool told = m_holder > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    return told && done == 'y';
}

// Two file systems, each with no lock, an flock and a record lock: six rows. The lock texts are
// what holdLockElsewhere() compares.
void TestSaveFaults::fuseFileSystems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lock");  // held by another program; empty for none
    for (const char *kind : {"bindfs", "fusefat"}) {
        QTest::newRow(kind) << kind << QString();
        QTest::newRow(QByteArray(kind).append(", flock held").constData()) << kind << "flock";
        QTest::newRow(QByteArray(kind).append(", record lock held").constData()) << kind << "record lock";
    }
}

void TestSaveFaults::fuseFileSystems()
{
    QFETCH(QString, kind);
    QFETCH(QString, lock);
    const QString mount = mountFuse(kind);
    // A machine that cannot mount skips the row; only a wrong result on a working mount is a
    // failure.
    if (mount.isEmpty())
        QSKIP(qPrintable(m_whyNotMounted));
    const QByteArray before = fixture::randomBytes(fixture::kSaveStateSize, 23);
    const QString path = fixture::writeFile(mount, QStringLiteral("game.zst"), before);
    // Checks the mount before the code under test, so a file system that loses data is not blamed
    // on a save.
    QVERIFY2(fixture::readFile(path) == before, "the file system does not keep what was written");
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 24);
    if (!lock.isEmpty())
        QVERIFY2(holdLockElsewhere(path, lock), "another process cannot take the lock there");

    // The lock probe is left out while another process holds the lock, since it would report that
    // lock as a leak.
    const Outcome loaded = loadOrSave(QStringLiteral("load"), path, QString(), {}, lock.isEmpty());
    const Outcome saved = loadOrSave(QStringLiteral("save"), path, QString(), fixture::valuesIn(source), lock.isEmpty());

    if (lock.isEmpty()) {
        QCOMPARE(loaded.message, QString());
        QVERIFY2(loaded.read.values == fixture::valuesIn(before), "the fields read differ from the file's");
        QCOMPARE(saved.message, QString());
    } else {
        QCOMPARE(loaded.message, messageFor(QStringLiteral("load"), path, kInUse));
        QCOMPARE(saved.message, messageFor(QStringLiteral("save"), path, kInUse));
    }
    for (const Outcome *outcome : {&loaded, &saved}) {
        QCOMPARE(outcome->descriptors, 0);
        QVERIFY2(outcome->locked.isEmpty(), qPrintable(outcome->locked));
    }
    // With a lock held, both operations must be refused and the file must keep every old byte.
    const QByteArray expected = lock.isEmpty() ? fixture::withFieldsOf(before, source) : before;
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

int main(int argc, char *argv[])
{
    // On success this restarts the program and does not return, so it comes before
    // QCoreApplication, which may also take arguments out of argv.
    faults::preloadShim(argv);
    QCoreApplication app(argc, argv);
    TestSaveFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_faults.moc"
