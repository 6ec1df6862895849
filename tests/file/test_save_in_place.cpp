// A save patches the file where it lies: the file stays the same file (owner,
// group, mode, ACL, extended attributes, hard links), other programs' locks
// are honoured, huge and odd files do no harm, and a save that cannot be
// completed leaves every byte as it was and says why. A compressed file is
// rewritten and renamed into place instead: the same rows show it keeps what
// a rename can keep, refuses where it cannot, and leaves the file wholly old
// or wholly new.

#include "platform/file_replace.h"
#include "file/save_state_file.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace fields;
using namespace file;

namespace {

// The same number serves as user id and group id: becomeNobody() passes it to both setgid and
// setuid, and aclForNobody() puts it in the ACL entry for a named user.
constexpr uid_t kNobody = 65534;  // nobody and nogroup on Debian

// This stands between the "Could not save ...:" opening and the closing full stop, so it starts in
// lower case and has no stop of its own. The load test puts it into its own sentence in the same
// way.
const QString kInUse = QStringLiteral("another program is using the file; close it there and try again");
// It starts with a space because it is appended to the finished sentence that saveError() returns.
const QString kLeftAsItWas = QStringLiteral(" The file was left as it was.");

using fixture::quoted;

QString saveError(const QString &path, const QString &problem)
{
    // The two-argument form of arg() fills both places in one pass, so a path that happens to
    // contain "%2" is not taken for a place to fill.
    return QStringLiteral("Could not save %1: %2.").arg(quoted(path), problem);
}

// Everything a save must keep of a file.
struct Facts {
    QByteArray bytes;
    // This stays -1 when stat fails, which is how a test tells "no such file" from an empty one:
    // keepsTheFileItIs() insists on a size above 0 before it saves.
    qint64 size = -1;
    uint uid = 0;
    uint gid = 0;
    // Holds the permission bits together with set-user-ID, set-group-ID and sticky, without the
    // file type.
    uint mode = 0;
    quint64 links = 0;
    QMap<QByteArray, QByteArray> xattrs;
};

// Takes the name as raw bytes, so it also reads files whose names Qt cannot encode. A file that
// cannot be opened gives the same empty result as an empty file, so callers compare the bytes with
// content they know.
QByteArray readRaw(const QByteArray &name)
{
    QByteArray bytes;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    // The loop ends at the end of the file (0) and also on a read error (-1); what was read until
    // then is returned.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Used before and after a save so that the two results can be compared. stat, open and getxattr
// follow symbolic links here, so the facts are those of the file a link leads to.
Facts factsOf(const QByteArray &name)
{
    Facts facts;
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return facts;
    facts.size = st.st_size;
    facts.uid = st.st_uid;
    facts.gid = st.st_gid;
    // The mask drops the file type bits that st_mode also carries: a regular file with st_mode
    // 0100640 gives 0640.
    facts.mode = st.st_mode & 07777;
    facts.links = st.st_nlink;
    facts.bytes = readRaw(name);
    char names[4096];
    // Returns the names one after another, each ended by a zero byte, and the total length. On
    // failure it returns -1, the loop below does not run, and the map stays empty.
    const ssize_t length = ::listxattr(name.constData(), names, sizeof names);
    // Each step skips one name and its zero byte: "user.note" has 9 characters, so the next name
    // starts 10 further on.
    for (ssize_t i = 0; i < length; i += ssize_t(std::strlen(names + i)) + 1) {
        char value[4096];
        const ssize_t n = ::getxattr(name.constData(), names + i, value, sizeof value);
        // An attribute that is listed but cannot be fetched, or is longer than the buffer, still
        // gets an entry, so that losing it in a save would show as a difference.
        facts.xattrs.insert(QByteArray(names + i), n < 0 ? QByteArray("(unreadable)") : QByteArray(value, int(n)));
    }
    return facts;
}

// What differs, in words; empty when the facts are alike.
QString differences(const Facts &actual, const Facts &expected)
{
    QStringList found;
    if (actual.size != expected.size)
        found << QStringLiteral("length %1, expected %2").arg(actual.size).arg(expected.size);
    if (actual.bytes != expected.bytes)
        found << fixture::firstDifference(actual.bytes, expected.bytes);
    if (actual.uid != expected.uid || actual.gid != expected.gid)
        found << QStringLiteral("owner %1:%2, expected %3:%4").arg(actual.uid).arg(actual.gid).arg(expected.uid).arg(expected.gid);
    // Printed in octal, four digits wide and padded with zeros, so that 0640 appears as "0640" and
    // not as 416.
    if (actual.mode != expected.mode)
        found << QStringLiteral("mode %1, expected %2").arg(actual.mode, 4, 8, QLatin1Char('0')).arg(expected.mode, 4, 8, QLatin1Char('0'));
    if (actual.links != expected.links)
        found << QStringLiteral("%1 links, expected %2").arg(actual.links).arg(expected.links);
    // The comparison covers names and values but the message lists only the names. Two equal lists
    // in a failure therefore mean that some value differs.
    if (actual.xattrs != expected.xattrs) {
        found << QStringLiteral("extended attributes %1, expected %2")
                     .arg(QString::fromLatin1(QList<QByteArray>(actual.xattrs.keyBegin(), actual.xattrs.keyEnd()).join(' ')),
                          QString::fromLatin1(QList<QByteArray>(expected.xattrs.keyBegin(), expected.xattrs.keyEnd()).join(' ')));
    }
    return found.join(QStringLiteral("; "));
}

// Runs `work` in a child process and returns the message it gave, or what
// went wrong with the child (killed by a signal, say).
QString inChild(const std::function<QString()> &work)
{
    // The work runs behind a fork so that changes it makes to its process, such as giving up root
    // or setting a file-size limit, end with the child and do not touch the test program.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return QStringLiteral("(no pipe)");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // The child cannot hand a QString to the parent, so the message crosses the pipe as UTF-8
        // and is decoded again at the end. An empty message, which means a successful save, sends
        // no bytes at all.
        const QByteArray message = work().toUtf8();
        // A short or failed write becomes exit status 3, so a lost message is reported as a failed
        // child and not mistaken for an empty one. _exit then leaves without running the exit
        // handlers and static destructors the child copied from the test program.
        const bool sent = ::write(out[1], message.constData(), std::size_t(message.size())) == message.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(out[1]);
    QByteArray message;
    char buffer[1024];
    // This reads until every write end is closed, which is why the parent closes its own first;
    // otherwise the loop would wait for ever. Reading comes before waitpid so that a child with a
    // long message cannot block on a full pipe while the parent waits for it.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    // When fork fails, pid is -1 and the condition is true at once, so the unset status is not
    // looked at.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return QStringLiteral("(no child process)");
    // The signal case comes first because the exit status has a meaning only for a process that
    // exited. A save stopped by SIGXFSZ ends up here.
    if (WIFSIGNALED(status))
        return QStringLiteral("(the saving process was killed by signal %1)").arg(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("(the saving process failed with status %1)").arg(WEXITSTATUS(status));
    return QString::fromUtf8(message);
}

bool becomeNobody()
{
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The step cannot be taken back, so this is called only inside inChild().
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Sets or clears an inode flag (immutable, append-only); false where the file system has none.
bool changeInodeFlag(const QByteArray &name, int flag, bool on)
{
    // Opened for reading because an immutable file refuses to be opened for writing, and the flag
    // must be cleared again through this same function. O_NONBLOCK keeps the open from waiting.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first because setting replaces the whole set; changing a single
    // bit keeps whatever other flags the file system had given the inode.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // To set, the bit is or-ed in; to clear, it is masked out. Either way the call may be
        // repeated without further effect.
        flags = on ? flags | flag : flags & ~flag;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A minimal access ACL giving user nobody read and write, in the kernel's xattr layout.
QByteArray aclForNobody()
{
    QByteArray acl;
    // Writes the low byte first, as the layout asks whatever the machine's byte order: 2 becomes
    // 02 00 00 00, and 65534 becomes FE FF 00 00.
    const auto add32 = [&acl](quint32 v) { for (int i = 0; i < 4; ++i) acl.append(char((v >> (8 * i)) & 0xFF)); };
    // One entry takes 8 bytes: 16-bit tag, 16-bit permissions, 32-bit id. With the 4-byte header,
    // the five entries below make 4 + 5 * 8 = 44 bytes.
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(char(tag & 0xFF)).append(char(tag >> 8)).append(char(perm & 0xFF)).append(char(perm >> 8));
        add32(id);
    };
    add32(2);  // version
    // Permission 6 is read and write (4 + 2), 4 is read only. Entries that name no particular user
    // carry the id 0xFFFFFFFF. The kernel wants the entries in this order and wants a mask as soon
    // as a named user is present; without either it rejects the attribute.
    entry(0x01, 6, 0xFFFFFFFFu);  // owner
    entry(0x02, 6, kNobody);      // user nobody
    entry(0x04, 4, 0xFFFFFFFFu);  // owning group
    entry(0x10, 6, 0xFFFFFFFFu);  // mask
    entry(0x20, 4, 0xFFFFFFFFu);  // others
    return acl;
}

// The compressed file of the rows that rewrite: RetroArch's default, RZIP.
const QString kCompressed = QStringLiteral("retroarch rzip, snes9x");

// A file of the format a row tests, with the fields of `source`'s ZSNES image
// or not, as it is before a save and as a save must leave it.
QByteArray imageOf(const QString &format, const QByteArray &zsnes, const QByteArray *source = nullptr)
{
    // For ZSNES the caller's own bytes are the base, so a row can choose their size and content.
    // With a source, only the fields are replaced.
    if (format == QLatin1String("ZSNES"))
        return source ? fixture::withFieldsOf(zsnes, *source) : zsnes;
    // For the other formats `zsnes` is ignored and the base is a fixed work RAM image, the same on
    // each call. The states before and after a save can therefore be built separately and compared
    // byte by byte, and a caller may pass an empty `zsnes`.
    QByteArray wram = fixture::validWram(11);
    if (source)
        putFields(wram, fixture::valuesIn(*source), 0);
    return fixture::buildState(format, wram).file;
}

QString fileNameOf(const QString &format)
{
    return format == QLatin1String("ZSNES") ? QStringLiteral("game.zst") : QStringLiteral("game.state");
}

// A rewrite killed before its rename leaves its hidden file behind; it must
// never pass for a save state. Removes such files and returns the other names.
QStringList withoutLeftovers(const QString &folder, QStringList names)
{
    // erase() returns the position after the removed name, so the iterator advances by itself only
    // when nothing was erased. `names` is the function's own copy, so the caller's list is
    // untouched.
    for (auto it = names.begin(); it != names.end();) {
        if (it->startsWith(QLatin1String(platform::kReplacementPrefix))) {
            QFile::remove(QDir(folder).filePath(*it));
            it = names.erase(it);
        } else {
            ++it;
        }
    }
    return names;
}

// Read from the folder itself: QDir leaves out names that are not UTF-8.
QStringList namesIn(const QString &folder)
{
    QStringList names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            // Only the entries for the folder itself and its parent are skipped. Hidden files stay
            // in the list, so a replacement file left behind by a save shows up in the comparison.
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QFile::decodeName(entry->d_name);
        }
        ::closedir(dir);
    }
    // readdir gives no particular order and the tests compare whole lists, so the result is
    // sorted. Expected lists must be in sorted order too.
    names.sort();
    return names;
}

} // namespace

// Qt Test runs init() and cleanup() around each row of each test, so every row gets a folder of
// its own and leaves no lock, mount or inode flag to the next. A slot whose name ends in _data
// fills the table for the test of the same name. Tests register what must be undone through
// undoLater() as soon as they have set it up, because a failing check returns from the test at
// once.
class TestSaveInPlace : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsTheFileItIs_data();
    void keepsTheFileItIs();
    void loadHonoursOtherPrograms_data();
    void loadHonoursOtherPrograms();
    void hugeSparseFileStaysSparse();
    void nameThatIsNotUtf8();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void diskFull_data();
    void diskFull();
    void killedAtAnyInstant_data();
    void killedAtAnyInstant();
    void keepsWhatAnotherProgramWroteMeanwhile();
    void rewriteReadsAgainWhatAnotherProgramWrote_data();
    void rewriteReadsAgainWhatAnotherProgramWrote();

private:
    // Opens the file a second time and locks it there, as another program would.
    bool holdLock(const QString &path, const QString &kind);
    // The action runs from cleanup(), after the test function has returned, so it must capture by
    // value and not by reference.
    void undoLater(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }

    // Held by pointer so that init() can make a new folder for each row and cleanup() can delete
    // it at a chosen moment, after the undo actions.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;  // where the files under test lie
    // Worked off from the back, so the last thing set up is the first undone.
    std::vector<std::function<void()>> m_undo;
};

void TestSaveInPlace::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
    // Other users must reach the files of the rows that save as them.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFileDevice::ExeOther | QFileDevice::ReadOther));
    // The files lie one level down so that a row can change the mode or flags of their folder
    // without touching the temporary folder. Links and mount sources can be put beside it without
    // showing up in the listing of m_folder.
    m_folder = m_dir->filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestSaveInPlace::cleanup()
{
    // Qt Test calls cleanup() after a failed or skipped row as well. The undo actions must finish
    // before the folder is deleted, since an immutable file or a mounted one cannot be removed.
    while (!m_undo.empty()) {
        m_undo.back()();
        m_undo.pop_back();
    }
    m_dir.reset();
}

// `kind` is a phrase from the test tables: one that ends in "flock" takes a whole-file flock,
// exclusive or shared by its first word; another phrase takes a record lock, for writing if it
// starts with "write" and for reading otherwise. The result is true only once the lock is really
// held, and it stays held until cleanup().
bool TestSaveInPlace::holdLock(const QString &path, const QString &kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind.endsWith(QLatin1String("flock"))) {
        // Another open file description: flock locks belong to it, not to the process.
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Closing the descriptor drops the lock, so it stays open until cleanup(). It is
        // registered before the lock is tried, so it is closed in the failing case too.
        undoLater([fd] { ::close(fd); });
        // LOCK_NB makes a lock that cannot be had fail the row at once; without it the test would
        // hang.
        return ::flock(fd, (kind.startsWith(QLatin1String("exclusive")) ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    }
    // Record locks belong to a process, and closing any descriptor of the file
    // drops them, so another process holds this one: one byte far from the fields.
    int ready[2];
    // The child reports through this pipe whether it has the lock. The parent must not go on
    // before that, or the save could run while the file is still unlocked.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return false;
    const bool writing = kind.startsWith(QLatin1String("write"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The word struct is needed because flock is also the name of a function. The braces zero
        // the other members, so l_start is 0 and the lock covers byte 0 alone.
        struct flock one {};
        one.l_type = writing ? F_WRLCK : F_RDLCK;
        one.l_whence = SEEK_SET;
        one.l_len = 1;
        // Opened for both reading and writing because a write lock needs a descriptor open for
        // writing and a read lock one open for reading.
        const int fd = ::open(name.constData(), O_RDWR);
        const char done = fd >= 0 && ::fcntl(fd, F_SETLK, &one) == 0 ? 'y' : 'n';
        // After reporting, the child sleeps with the file open, since the lock lasts only as long
        // as its process does. The signal sent from cleanup() ends it.
        if (::write(ready[1], &done, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 'n';
    // If the child dies before it reports, the read returns 0 because the parent has closed its
    // own write end, and `told` is false.
    const bool told = pid > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    // Registered even when the lock was refused, because the child is then asleep as well and must
    // be killed and reaped.
    if (pid > 0) {
        undoLater([pid] {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        });
    }
    return told && done == 'y';
}

// Each row names a format, a way to set the file up, who saves, and the problem expected. Plain
// ZSNES rows show what a patch in place can do without rights on the folder; the compressed rows
// put the same setups before a save that needs to create and rename a file there.
void TestSaveInPlace::keepsTheFileItIs_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("asNobody");  // saved by user nobody, not root
    QTest::addColumn<QString>("problem");  // empty: the save goes ahead
    // An empty text under a name of its own, so that rows that expect success read as such.
    const QString saved;
    const QString protectedFile =
        QStringLiteral("the system protects it against changes (it may be marked immutable or append-only)");
    QTest::newRow("another user's file, saved by root") << "ZSNES" << "owned by nobody" << false << saved;
    QTest::newRow("ACL entry") << "ZSNES" << "acl" << false << saved;
    QTest::newRow("extended attribute") << "ZSNES" << "xattr" << false << saved;
    QTest::newRow("group may only read") << "ZSNES" << "mode 0640" << false << saved;
    QTest::newRow("hard link") << "ZSNES" << "hard link" << false << saved;
    QTest::newRow("writable file in a folder it cannot write") << "ZSNES" << "folder 0555" << true << saved;
    // In a sticky folder a file may be replaced only by its owner, the folder's owner or root.
    // User nobody is none of these but may write to the file, so a patch in place works here while
    // the compressed row below is refused.
    QTest::newRow("another owner's file in a sticky folder") << "ZSNES" << "sticky folder" << true << saved;
    QTest::newRow("immutable folder") << "ZSNES" << "immutable folder" << false << saved;
    QTest::newRow("bind-mounted file") << "ZSNES" << "bind mount" << false << saved;
    QTest::newRow("saved through a symbolic link") << "ZSNES" << "symbolic link" << false << saved;
    QTest::newRow("immutable file") << "ZSNES" << "immutable file" << false << protectedFile;
    QTest::newRow("append-only file") << "ZSNES" << "append-only file" << false << protectedFile;
    QTest::newRow("read-only file of one's own") << "ZSNES" << "read-only, own" << true << "the file is read-only";
    QTest::newRow("another user's file, not writable for us") << "ZSNES" << "root's, 0644" << true
                                                               << "you do not have permission to change it";
    QTest::newRow("folder one cannot enter") << "ZSNES" << "folder 0700" << true
                                             << "you do not have permission to open the folder it is in";
    // Even a shared lock stops a save, since its holder is reading the file; a load beside a
    // shared lock goes ahead, as the load rows show.
    QTest::newRow("exclusive flock by another program") << "ZSNES" << "exclusive flock" << false << kInUse;
    QTest::newRow("shared flock by another program") << "ZSNES" << "shared flock" << false << kInUse;
    QTest::newRow("read lock on one byte by another program") << "ZSNES" << "read lock on one byte" << false << kInUse;
    const QString rewrite = QStringLiteral("a compressed save state is saved as a new file put in its place");
    const QString c = kCompressed;
    QTest::newRow("compressed: another user's file, saved by root") << c << "owned by nobody" << false << saved;
    QTest::newRow("compressed: ACL entry") << c << "acl" << false << saved;
    QTest::newRow("compressed: extended attribute") << c << "xattr" << false << saved;
    QTest::newRow("compressed: group may only read") << c << "mode 0640" << false << saved;
    QTest::newRow("compressed: folder with a default ACL") << c << "default acl" << false << saved;
    // The rename goes to the file the link leads to, in its own folder: the link stays a link.
    QTest::newRow("compressed: saved through a symbolic link") << c << "symbolic link" << false << saved;
    QTest::newRow("compressed: hard link refused") << c << "hard link" << false
        << "it has more than one name (hard links), and " + rewrite + ", which only this name would show; "
           "copy it to a file of its own and save that";
    QTest::newRow("compressed: folder it cannot write refused") << c << "folder 0555" << true
        << "you may not create files in the folder it is in, and " + rewrite + "; "
           "allow new files there, or move the file to a folder of yours";
    QTest::newRow("compressed: another owner's file refused") << c << "sticky folder" << true
        << "it belongs to another user or group, and " + rewrite + ", which would belong to you; save it as the file's owner";
    // Renaming over a mount point fails with "Device or resource busy". The expected text brings
    // the sentence about the unchanged file itself, without its full stop, because saveError()
    // adds one at the end.
    QTest::newRow("compressed: bind-mounted file") << c << "bind mount" << false
        << "the new file cannot be put in its place (Device or resource busy). The file was left as it was";
    QTest::newRow("compressed: read-only file") << c << "read-only, own" << true << "the file is read-only";
    QTest::newRow("compressed: exclusive flock by another program") << c << "exclusive flock" << false << kInUse;
    QTest::newRow("compressed: read lock on one byte by another program") << c << "read lock on one byte" << false << kInUse;
    // Mesen2 packs its fields or stores them: rewritten as RZIP is, or patched in place.
    QTest::newRow("Mesen2: hard link refused") << "mesen2" << "hard link" << false
        << "it has more than one name (hard links), and " + rewrite + ", which only this name would show; "
           "copy it to a file of its own and save that";
    QTest::newRow("Mesen2: another user's file, saved by root") << "mesen2" << "owned by nobody" << false << saved;
    QTest::newRow("Mesen2, stored: hard link") << "mesen2 stored" << "hard link" << false << saved;
    QTest::newRow("Mesen2, stored: writable file in a folder it cannot write") << "mesen2 stored" << "folder 0555" << true << saved;
}

// Sets the file up as the row asks, records its facts, saves, and compares the message, the facts
// and the folder's listing. The facts must come after the setup, so that the owner, mode, ACL or
// mount under test is part of what has to survive.
void TestSaveInPlace::keepsTheFileItIs()
{
    QFETCH(QString, format);
    QFETCH(QString, setup);
    QFETCH(bool, asNobody);
    QFETCH(QString, problem);
    if (::geteuid() != 0)
        QSKIP("these cases set owners, inode flags and mounts, which needs root");

    const QString path = fixture::writeFile(m_folder, fileNameOf(format), imageOf(format, fixture::randomBytes()));
    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(m_folder);
    // The names the folder must hold after the save; a row that adds a name to the folder adds it
    // here as well.
    QStringList names{fileNameOf(format)};
    QString link;
    // The path handed to the save. It differs from `path` only in the symbolic link row.
    QString saveAs = path;

    // In the 0555 row the file goes to nobody but the folder stays with root, so the saving user
    // may write to the file and yet create nothing beside it.
    if (setup == "owned by nobody" || setup == "folder 0555") {
        QVERIFY(::chown(name.constData(), kNobody, kNobody) == 0);
        if (setup == "folder 0555")
            QVERIFY(::chmod(folder.constData(), 0555) == 0);
    } else if (setup == "acl") {
        const QByteArray acl = aclForNobody();
        if (::setxattr(name.constData(), "system.posix_acl_access", acl.constData(), std::size_t(acl.size()), 0) != 0)
            QSKIP(qPrintable(QStringLiteral("the file system keeps no ACLs here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    } else if (setup == "default acl") {
        // A file made in the folder inherits it as its access ACL; the saved file must not.
        const QByteArray acl = aclForNobody();
        if (::setxattr(folder.constData(), "system.posix_acl_default", acl.constData(), std::size_t(acl.size()), 0) != 0)
            QSKIP(qPrintable(QStringLiteral("the file system keeps no ACLs here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    } else if (setup == "xattr") {
        if (::setxattr(name.constData(), "user.note", "x", 1, 0) != 0)
            QSKIP(qPrintable(QStringLiteral("the file system keeps no user attributes here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    } else if (setup == "mode 0640") {
        QVERIFY(::chmod(name.constData(), 0640) == 0);
    } else if (setup == "hard link") {
        link = QDir(m_folder).filePath(QStringLiteral("other.zst"));
        QVERIFY(::link(name.constData(), QFile::encodeName(link).constData()) == 0);
        names << QStringLiteral("other.zst");
    } else if (setup == "sticky folder") {
        // The file stays with root but anyone may write to it, and anyone may create files in the
        // folder. What the sticky bit withholds from nobody is replacing root's file.
        QVERIFY(::chmod(name.constData(), 0666) == 0);
        QVERIFY(::chmod(folder.constData(), 01777) == 0);
    } else if (setup == "immutable folder" || setup == "immutable file" || setup == "append-only file") {
        const QByteArray target = setup == "immutable folder" ? folder : name;
        const int flag = setup == "append-only file" ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (!changeInodeFlag(target, flag, true))
            QSKIP("the file system has no immutable or append-only flag here");
        undoLater([target, flag] { changeInodeFlag(target, flag, false); });
    } else if (setup == "bind mount") {
        // The source lies outside m_folder so that the listing still shows a single name. Once
        // mounted, its content appears under `name`, and the facts recorded below are those of the
        // mounted file.
        const QString source = fixture::writeFile(m_dir->path(), QStringLiteral("source.zst"),
                                                  imageOf(format, fixture::randomBytes(fixture::kSaveStateSize, 3)));
        if (::mount(QFile::encodeName(source).constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("bind mounts are not permitted here");
        // MNT_DETACH takes the mount out of the tree at once even if something still has the file
        // open, so the folder can be deleted afterwards.
        undoLater([name] { ::umount2(name.constData(), MNT_DETACH); });
    } else if (setup == "symbolic link") {
        // From the folder above, so a file put in the link's place would show beside it.
        link = m_dir->filePath(QStringLiteral("link"));
        // The target is relative and is resolved from the folder the link lies in, so
        // "saves/game.zst" leads from the temporary folder to the file under test.
        QVERIFY(::symlink(QByteArray("saves/" + fileNameOf(format).toUtf8()).constData(), QFile::encodeName(link).constData()) == 0);
        saveAs = link;
    } else if (setup == "read-only, own") {
        // The file belongs to the saving user, who lacks only the write bit, and that gives
        // another message than a file that belongs to someone else.
        QVERIFY(::chown(name.constData(), kNobody, kNobody) == 0);
        QVERIFY(::chmod(name.constData(), 0444) == 0);
    } else if (setup == "root's, 0644") {
        QVERIFY(::chmod(name.constData(), 0644) == 0);
    } else if (setup == "folder 0700") {
        QVERIFY(::chmod(folder.constData(), 0700) == 0);
    } else {
        // What remains are the lock setups, whose texts holdLock() understands as they are.
        QVERIFY2(holdLock(path, setup), "cannot take the other program's lock");
    }
    undoLater([folder] { ::chmod(folder.constData(), 0755); });

    const Facts before = factsOf(name);
    QVERIFY2(before.size > 0, "the file was not set up");
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 77);
    const FieldValues values = fixture::valuesIn(source);
    // Rows for nobody save in a child because the change of user cannot be undone, and the test
    // program must still be root to inspect the file and clean up.
    const QString message = asNobody ? inChild([&] {
        return becomeNobody() ? writeFields(saveAs, values) : QStringLiteral("(cannot become nobody)");
    })
                                     : writeFields(saveAs, values);

    QCOMPARE(message, problem.isEmpty() ? QString() : saveError(saveAs, problem));
    // A refused save must leave every fact as it was; a successful one may differ from `before`
    // only in its bytes.
    Facts expected = before;
    if (problem.isEmpty())
        expected.bytes = imageOf(format, before.bytes, &source);
    const QString differ = differences(factsOf(name), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    if (!link.isEmpty())
        QVERIFY2(readRaw(QFile::encodeName(link)) == expected.bytes, "the other name of the file does not show the save");
    if (saveAs != path) {
        // readlink adds no zero byte at the end, so the array is zeroed and one byte is held back.
        // It fails on a regular file, which is how a link replaced by the saved file would be
        // noticed.
        char target[256] = {};
        QVERIFY2(::readlink(QFile::encodeName(saveAs).constData(), target, sizeof target - 1) > 0, "the link is no longer a link");
        QCOMPARE(QByteArray(target), QByteArray("saves/" + fileNameOf(format).toUtf8()));
    }
    names.sort();
    // The whole listing is compared, so a temporary file left behind fails the row even when the
    // save itself was right.
    QCOMPARE(namesIn(m_folder), names);
}

void TestSaveInPlace::loadHonoursOtherPrograms_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("problem");  // empty: the load goes ahead
    QTest::newRow("exclusive flock") << "exclusive flock" << kInUse;
    QTest::newRow("write lock on one byte") << "write lock on one byte" << kInUse;
    QTest::newRow("shared flock") << "shared flock" << QString();
    QTest::newRow("read lock on one byte") << "read lock on one byte" << QString();
}

// A program writing the file holds an exclusive lock; readers share theirs.
void TestSaveInPlace::loadHonoursOtherPrograms()
{
    QFETCH(QString, lock);
    QFETCH(QString, problem);
    const QByteArray image = fixture::randomBytes();
    const QString path = fixture::writeFile(m_folder, QStringLiteral("game.zst"), image);
    QVERIFY2(holdLock(path, lock), "cannot take the other program's lock");

    // The lock is held during the load, as it is released only in cleanup().
    const ReadResult read = readFields(path);
    if (problem.isEmpty()) {
        QVERIFY2(read.ok(), qPrintable(read.error));
        QVERIFY2(read.values == fixture::valuesIn(image), "the fields read differ from the file's");
    } else {
        QCOMPARE(read.error, QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem));
    }
}

void TestSaveInPlace::hugeSparseFileStaysSparse()
{
    const QString path = m_dir->filePath(QStringLiteral("huge.zst"));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // The value is widened before the shift, because 64 << 30 = 68,719,476,736 does not fit in an
    // int.
    constexpr off_t kSize = off_t(64) << 30;
    // Setting the length allocates no data blocks, so the file is one long hole that reads as
    // zeros.
    const bool sized = ::ftruncate(fd, kSize) == 0;
    ::close(fd);
    if (!sized)
        QSKIP("the temporary folder's file system cannot hold a 64 GB file");
    struct stat before {};
    QVERIFY(::stat(name.constData(), &before) == 0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the highest memory use so far, in KB on Linux, and does not go down. Growth
    // past this figure shows that the load or save held more than the process had ever needed.
    const long peakBeforeKb = usage.ru_maxrss;

    // The time covers one load and one save. Reading the 64 GB through would break the one-second
    // limit checked below.
    QElapsedTimer timer;
    timer.start();
    const ReadResult read = readFields(path);
    const FieldValues values = fixture::valuesIn(fixture::randomBytes(fixture::kSaveStateSize, 64));
    const QString error = writeFields(path, values);
    const qint64 ms = timer.elapsed();

    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY2(read.values == FieldValues{}, "a file of zeros gave other values");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(readFields(path).values == values, "the saved values do not read back");
    // st_blocks counts units of 512 bytes whatever the file system's block size, so the 16,384
    // bytes allowed below are 32 units; one 4,096-byte page of fields takes 8 of them.
    struct stat after {};
    QVERIFY(::stat(name.constData(), &after) == 0);
    QCOMPARE(qint64(after.st_size), qint64(kSize));
    // One page of data for the fields, and whatever block the file system maps it with.
    QVERIFY2((after.st_blocks - before.st_blocks) * 512 <= 16384,
             qPrintable(QStringLiteral("the file grew from %1 to %2 blocks on the disk").arg(before.st_blocks).arg(after.st_blocks)));
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("a load and a save took %1 ms").arg(ms)));
    ::getrusage(RUSAGE_SELF, &usage);
    // The limit is 16 MB, written in KB to match ru_maxrss.
    QVERIFY2(usage.ru_maxrss - peakBeforeKb < 16 * 1024,
             qPrintable(QStringLiteral("peak memory grew by %1 KB").arg(usage.ru_maxrss - peakBeforeKb)));
}

void TestSaveInPlace::nameThatIsNotUtf8()
{
    // The bytes FF and FE do not occur in valid UTF-8. The file is made with open() because a
    // QString cannot carry this name to the disk unchanged.
    const QByteArray raw = QFile::encodeName(m_folder) + "/game\xff\xfe.zst";
    const QByteArray image = fixture::randomBytes();
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const bool written = ::write(fd, image.constData(), std::size_t(image.size())) == image.size();
    ::close(fd);
    QVERIFY(written);
    // What the file dialog or a drop would hand over: the bytes decoded as Qt decodes them.
    const QString path = QFile::decodeName(raw);
    // The replacement character shows that the original bytes are gone: encoding `path` again
    // gives another name, so neither load nor save could find the file through it. Both must say
    // so instead of reporting a missing file.
    QVERIFY2(path.contains(QChar::ReplacementCharacter), "the name decoded without loss");
    undoLater([raw] { ::unlink(raw.constData()); });  // QTemporaryDir cannot see it

    const QString problem = QStringLiteral("its name cannot be read (it is not valid UTF-8 text); rename the file and try again");
    QCOMPARE(readFields(path).error, QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem));
    QCOMPARE(writeFields(path, FieldValues{}), saveError(path, problem));
    QVERIFY2(readRaw(raw) == image, "the file changed");
    // mid() cuts off the folder and the slash, which leaves the name as namesIn() decodes it.
    QCOMPARE(namesIn(m_folder), QStringList{path.mid(m_folder.size() + 1)});
}

void TestSaveInPlace::fileSizeLimit_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("size");  // of a ZSNES file
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("softOnly");  // the hard limit left above it, as a shell's ulimit -S sets it
    const int insideFields = zsnesOffset(kFields.front()) + 100;  // a write that crosses it is cut short
    QTest::newRow("7,381 bytes, limit 1 KiB") << "ZSNES" << kMinimumFileSize << 1024 << false;
    QTest::newRow("272 KB, limit 1 KiB") << "ZSNES" << fixture::kSaveStateSize << 1024 << false;
    QTest::newRow("7,381 bytes, limit inside the fields") << "ZSNES" << kMinimumFileSize << insideFields << false;
    QTest::newRow("272 KB, limit inside the fields") << "ZSNES" << fixture::kSaveStateSize << insideFields << false;
    QTest::newRow("7,381 bytes, soft limit inside the fields, the hard one above")
        << "ZSNES" << kMinimumFileSize << insideFields << true;
    const int compressedSize = int(imageOf(kCompressed, {}).size());
    QTest::newRow("compressed, limit 1 KiB") << kCompressed << 0 << 1024 << false;
    QTest::newRow("compressed, limit 100 bytes below its size") << kCompressed << 0 << compressedSize - 100 << false;
}

// In a child: the limit binds the whole process, and a save that let SIGXFSZ
// through would kill it.
void TestSaveInPlace::fileSizeLimit()
{
    QFETCH(QString, format);
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, softOnly);
    rlimit now{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &now) == 0);
    if (softOnly && now.rlim_max != RLIM_INFINITY && now.rlim_max <= rlim_t(limit))
        QSKIP("the hard file-size limit this test runs under is no higher than the soft limit to set");
    const QByteArray image = imageOf(format, fixture::randomBytes(size, 5));
    const QString path = fixture::writeFile(m_folder, fileNameOf(format), image);
    const FieldValues values = fixture::valuesIn(fixture::randomBytes(fixture::kSaveStateSize, 6));

    const QString message = inChild([&] {
        const rlimit small{rlim_t(limit), softOnly ? now.rlim_max : rlim_t(limit)};
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0 ? writeFields(path, values) : QStringLiteral("(no limit set)");
    });

    QCOMPARE(message, saveError(path, QStringLiteral("the file reaches beyond the file-size limit this program runs under"))
                          + kLeftAsItWas);
    const QString differ = fixture::firstDifference(fixture::readFile(path), image);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    QCOMPARE(namesIn(m_folder), QStringList{fileNameOf(format)});
}

void TestSaveInPlace::diskFull_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("size");  // of a ZSNES file
    // Also decides the outcome expected: true means that the save needs disk space that is not
    // there and must be refused.
    QTest::addColumn<bool>("hole");  // no disk block behind the fields yet
    QTest::newRow("7,381 bytes, fields in a hole") << "ZSNES" << kMinimumFileSize << true;
    QTest::newRow("272 KB, fields in a hole") << "ZSNES" << fixture::kSaveStateSize << true;
    QTest::newRow("7,381 bytes, fields on the disk") << "ZSNES" << kMinimumFileSize << false;
    QTest::newRow("272 KB, fields on the disk") << "ZSNES" << fixture::kSaveStateSize << false;
    // A rewrite needs room for a whole new file, as a hole needs a new block.
    QTest::newRow("compressed") << kCompressed << 0 << true;
}

// On a small file system of its own, filled up before the save.
void TestSaveInPlace::diskFull()
{
    QFETCH(QString, format);
    QFETCH(int, size);
    QFETCH(bool, hole);
    const QString small = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    const SmallDisk disk(small);
    if (!disk.whyNot().isEmpty())
        QSKIP(qPrintable(disk.whyNot()));

    const QString path = fixture::writeFile(small, fileNameOf(format), imageOf(format, fixture::randomBytes(size, 9)));
    const QByteArray name = QFile::encodeName(path);
    // Only a ZSNES file has its fields at a fixed place that can be turned into a hole. The
    // compressed row runs out of space without one.
    if (hole && format == QLatin1String("ZSNES"))
        QVERIFY2(SmallDisk::punchHole(path, zsnesOffset(kFields.front())), "cannot punch a hole");
    // Filled after the file and its hole are in place; blocks the file already has remain its own,
    // and no room is left for new ones.
    QVERIFY2(disk.fill(), "cannot fill the small disk");

    const Facts before = factsOf(name);
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 10);
    const QString message = writeFields(path, fixture::valuesIn(source));

    Facts expected = before;
    // Fields in blocks the file already has can be overwritten on a full disk, so those rows must
    // succeed; a hole needs a new block and fails.
    if (hole) {
        QCOMPARE(message, saveError(path, QStringLiteral("the disk is full")) + kLeftAsItWas);
    } else {
        QCOMPARE(message, QString());
        expected.bytes = imageOf(format, before.bytes, &source);
    }
    const QString differ = differences(factsOf(name), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    // The extra parentheses keep the preprocessor from taking the comma between the two names for
    // the end of a macro argument. "filler" sorts before "game", as namesIn() returns them.
    QCOMPARE(namesIn(small), (QStringList{QStringLiteral("filler"), fileNameOf(format)}));
}

void TestSaveInPlace::killedAtAnyInstant_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("ZSNES, in place") << "ZSNES";
    QTest::newRow("compressed, rewritten") << kCompressed;
    QTest::newRow("Mesen2, rewritten") << "mesen2";
}

// A helper process saves in a loop and is killed at random instants; each
// time the file holds the old fields or the new ones, never a mix, and
// nothing else lies beside it but, from a rewrite, a hidden file that no
// emulator takes for a save state.
void TestSaveInPlace::killedAtAnyInstant()
{
    QFETCH(QString, format);
    const QByteArray zsnes = fixture::randomBytes(fixture::kSaveStateSize, 12);
    const QByteArray image = imageOf(format, zsnes);
    FieldValues flippedValues = fixture::valuesIn(zsnes);
    // The fields of a format other than ZSNES come from the fixed work RAM image that imageOf()
    // builds on, so the seed here must be the same as the one there.
    if (format != QLatin1String("ZSNES"))
        flippedValues = fieldsFromBytes(fixture::validWram(11), 0);
    // Inverting each value makes the two states differ in every field, so a file with some old and
    // some new fields equals neither. Inverting twice gives the first value back.
    for (quint32 &value : flippedValues)
        value = ~value;
    // imageOf() takes new values in the form of a ZSNES image, so the flipped ones are packed into
    // one, whatever format is tested.
    QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 13);
    putFields(source, flippedValues);
    const QByteArray flipped = imageOf(format, zsnes, &source);
    const QString path = fixture::writeFile(m_folder, fileNameOf(format), image);
    const QByteArray program = SAVE_LOOP_PROGRAM;
    const QByteArray argument = QFile::encodeName(path);
    // The seed is fixed, so the waiting times before the kills are the same in each run, though
    // the point the helper has reached still varies.
    std::mt19937 gen(20);

    // The file is not restored between rounds: each one starts from whatever the last kill left.
    // The kill comes 0 to 29,999 microseconds after the helper has reported that it runs.
    for (int round = 0; round < 40; ++round) {
        int out[2];
        QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both pipe ends are close-on-exec, but the copy made here as standard output is not, so
        // that copy is all the helper keeps of the pipe.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(argument.constData()), nullptr};
        pid_t pid = 0;
        // posix_spawn returns the error number itself, with 0 for success, and does not report
        // through errno.
        const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        QVERIFY2(spawned == 0, "cannot start the saving helper");
        char ready[6] = {};
        // Blocks until the helper has written its six bytes or has ended, so that starting the
        // program does not use up the time before the kill.
        const bool started = ::read(out[0], ready, sizeof ready) == 6;
        ::close(out[0]);

        ::usleep(useconds_t(gen() % 30000));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Once waitpid returns, the helper is gone and can change nothing more, so the file may be
        // read. The checks on it come only now, so that one that fails leaves no helper running.
        QVERIFY(::waitpid(pid, &status, 0) == pid);
        QVERIFY2(started, "the helper did not start saving");
        // A helper that had ended by itself would leave a whole file without any save having been
        // interrupted, and the round would prove nothing.
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the helper stopped saving by itself");

        const QByteArray now = fixture::readFile(path);
        QVERIFY2(now == image || now == flipped,
                 qPrintable(QStringLiteral("round %1: neither old nor new: %2").arg(round).arg(fixture::firstDifference(now, image))));
        QCOMPARE(withoutLeftovers(m_folder, namesIn(m_folder)), QStringList{fileNameOf(format)});
    }
}

// A program that honours no lock may write between the fields while a save is
// under way; the save writes back those bytes as they are just before it writes.
void TestSaveInPlace::keepsWhatAnotherProgramWroteMeanwhile()
{
    const QByteArray image = fixture::randomBytes(fixture::kSaveStateSize, 30);
    const QString path = fixture::writeFile(m_folder, QStringLiteral("game.zst"), image);
    const QByteArray source = fixture::randomBytes(fixture::kSaveStateSize, 31);
    // The checks happen when the target is made and the writing happens in write(). The test plays
    // the other program in the gap between the two.
    SaveTarget target(path);
    QVERIFY2(target.refusal().isEmpty(), qPrintable(target.refusal()));

    int start = kMinimumFileSize;
    QVector<bool> covered(kMinimumFileSize, false);
    for (const Field &f : kFields) {
        start = qMin(start, f.offset);
        for (int b = 0; b < f.width; ++b)
            covered[f.offset + b] = true;
    }
    QByteArray changed = image;
    int between = 0;
    for (int i = start; i < kMinimumFileSize; ++i) {
        if (!covered[i]) {
            // An inverted byte is sure to differ from the old one, so a save that put back what it
            // had read earlier would show.
            changed[i] = char(~changed[i]);
            ++between;
        }
    }
    // Without at least one changed byte the comparison at the end would pass whatever the save
    // did.
    QVERIFY2(between > 0, "no byte lies between the fields");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const qint64 length = kMinimumFileSize - start;
    // Writes into the same file without changing its length. The locks are advisory, so a program
    // that does not ask for them is not held back.
    const bool written = ::pwrite(fd, changed.constData() + start, std::size_t(length), start) == length;
    ::close(fd);
    QVERIFY(written);

    QCOMPARE(target.write(fixture::valuesIn(source)), QString());
    // The file expected has the other program's bytes with the new fields laid over them; the
    // image the test began with no longer counts.
    const QString differ = fixture::firstDifference(fixture::readFile(path), fixture::withFieldsOf(changed, source));
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

void TestSaveInPlace::rewriteReadsAgainWhatAnotherProgramWrote_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("written");  // what the other program puts in the file's place, in place
    QTest::addColumn<QString>("problem");  // empty: the save goes ahead over what it wrote
    const QString changed = QStringLiteral("it changed while it was open; load it again");
    QTest::newRow("RZIP, rewritten as RZIP") << kCompressed << kCompressed << QString();
    QTest::newRow("gzip, rewritten as gzip") << "snes9x gzip" << "snes9x gzip" << QString();
    QTest::newRow("RZIP, rewritten uncompressed") << kCompressed << "retroarch plain, snes9x" << changed;
    QTest::newRow("gzip, rewritten uncompressed") << "snes9x gzip" << "snes9x" << changed;
    // The other program may also change the layout inside the compressed format; the save must
    // follow the layout it finds on reading again.
    QTest::newRow("Mesen2, rewritten packed") << "mesen2" << "mesen2, work RAM the last field" << QString();
    QTest::newRow("Mesen2, rewritten stored") << "mesen2" << "mesen2 stored" << changed;
}

// A program that honours no lock may rewrite a compressed file in place while
// a save is under way. The rewrite reads the file again just before: it never
// puts back the content read at the check, and where the file is no longer
// compressed it writes nothing.
void TestSaveInPlace::rewriteReadsAgainWhatAnotherProgramWrote()
{
    QFETCH(QString, format);
    QFETCH(QString, written);
    QFETCH(QString, problem);
    const QString path = fixture::writeFile(m_folder, QStringLiteral("game.state"),
                                            fixture::buildState(format, fixture::validWram(40)).file);
    // Three different seeds keep the contents apart: 40 is what was there when the target was
    // made, 41 what the other program wrote, 42 the values to save. A result with the wrong origin
    // therefore cannot match.
    const QByteArray theirs = fixture::validWram(41);
    const QByteArray meanwhile = fixture::buildState(written, theirs).file;
    const FieldValues values = fieldsFromBytes(fixture::validWram(42), 0);
    SaveTarget target(path);
    QVERIFY2(target.refusal().isEmpty(), qPrintable(target.refusal()));

    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // The new content goes over the old in the same file, and ftruncate then cuts off the old tail
    // where the new content is shorter.
    const bool rewritten = ::pwrite(fd, meanwhile.constData(), std::size_t(meanwhile.size()), 0) == meanwhile.size()
                           && ::ftruncate(fd, meanwhile.size()) == 0;
    ::close(fd);
    QVERIFY(rewritten);

    const QString message = target.write(values);
    // In a refused row the file must hold what the other program wrote, not the content from the
    // start of the test.
    QByteArray expected = meanwhile;
    if (problem.isEmpty()) {
        // Where the save goes ahead, the result must be the other program's work RAM with the new
        // fields, packed in the format that program used.
        QByteArray edited = theirs;
        putFields(edited, values, 0);
        expected = fixture::buildState(written, edited).file;
    }
    QCOMPARE(message, problem.isEmpty() ? QString() : saveError(path, problem) + kLeftAsItWas);
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    QCOMPARE(namesIn(m_folder), QStringList{QStringLiteral("game.state")});
}

// Builds a main() without a graphical application, so the tests run on a machine with no display.
QTEST_GUILESS_MAIN(TestSaveInPlace)
#include "test_save_in_place.moc"
