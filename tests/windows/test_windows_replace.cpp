// Every outcome of every Windows call a compressed save makes, as one table:
// the calls (platform/windows/file_calls.h) are replaced by ones that fail as
// Microsoft documents they can, or end the program between two of them, on
// a real folder. Whatever happens, the bytes at the file's name are wholly
// the old ones or wholly the new, or the old file waits beside it and the
// next load puts it back; the words say which, and name whatever stays
// beside it; the next save leaves nothing beside it.

#include "fields/field_codec.h"
#include "file/save_state_file.h"
#include "platform/system_error.h"
#include "platform/windows/file_calls.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

#include <aclapi.h>

#include <map>
#include <memory>

using namespace fields;
using namespace file;

namespace {

// The exit code of a save this test ends on purpose.
constexpr int kKilled = 77;
// In the table's error column: the program ends there instead.
constexpr DWORD kKill = 0xFFFFFFFF;

const QString kCopyPrefix = QStringLiteral(".thalorim-editor-new-");
const QString kOldPrefix = QStringLiteral(".thalorim-editor-old-");

// One call made to fail: which, on which file, how, how often.
struct Fault {
    QString call;      // the Windows function
    QString on;        // "file", "copy" (the new file beside it) or "old" (the old file beside it)
    DWORD access = 0;  // CreateFileW only: a right the open must ask for (0: any open)
    DWORD error = 0;   // GetLastError() it leaves, or kKill
    int times = -1;    // how many calls fail; -1: all of them
    // ReplaceFileW only: what it did before it failed, as Microsoft documents
    // its steps: "" nothing, "away" the file renamed to the backup name,
    // "both" the new file renamed to the file's name too.
    QString did;
};

// Faults as the table writes them: "call on [access] error times [did]; ...".
QList<Fault> faultsOf(const QString &text)
{
    QList<Fault> faults;
    for (const QString &one : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = one.simplified().split(QLatin1Char(' '));
        Fault fault;
        fault.call = parts.value(0);
        fault.on = parts.value(1);
        int at = 2;
        if (parts.value(at) == QLatin1String("DELETE"))
            fault.access = DELETE, ++at;
        else if (parts.value(at) == QLatin1String("WRITE_DAC"))
            fault.access = WRITE_DAC, ++at;
        else if (parts.value(at) == QLatin1String("GENERIC_WRITE"))
            fault.access = GENERIC_WRITE, ++at;
        fault.error = parts.value(at) == QLatin1String("kill") ? kKill : parts.value(at).toULong();
        fault.times = parts.value(at + 1, QStringLiteral("-1")).toInt();
        fault.did = parts.value(at + 2);
        faults << fault;
    }
    return faults;
}

QList<Fault> faults;
DWORD replaceFlags = 0;            // ReplaceFileW's flags at its last call
QString replaced;                  // the name ReplaceFileW replaced at its last call
DWORD playedAttributes = 0;        // the file's attributes as its open handle tells them; 0: its own
std::map<QString, DWORD> given;    // the attributes SetFileAttributesW gave, by the file's role
std::map<HANDLE, QString> opened;  // the file each handle the save opened is of
QString fileName;                  // the name of the file saved

QString roleOf(LPCWSTR path)
{
    const QString name = QString::fromWCharArray(path).section(QLatin1Char('\\'), -1);
    if (name.startsWith(kCopyPrefix))
        return QStringLiteral("copy");
    if (name.startsWith(kOldPrefix))
        return QStringLiteral("old");
    return name.compare(fileName, Qt::CaseInsensitive) == 0 ? QStringLiteral("file") : QStringLiteral("other");
}

QString roleOf(HANDLE handle)
{
    const auto found = opened.find(handle);
    return found == opened.end() ? QString() : found->second;
}

// The fault this call meets, if any; counts it.
const Fault *fault(const char *call, const QString &on, DWORD access = 0)
{
    for (Fault &f : faults) {
        if (f.call == QLatin1String(call) && f.on == on && (f.access == 0 || (access & f.access)) && f.times != 0) {
            if (f.times > 0)
                --f.times;
            if (f.error == kKill)
                ::TerminateProcess(::GetCurrentProcess(), kKilled);
            return &f;
        }
    }
    return nullptr;
}

BOOL failWith(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

const platform::FileCalls &real() { return platform::systemFileCalls(); }

HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                         DWORD flags, HANDLE model)
{
    const QString role = roleOf(name);
    if (const Fault *f = fault("CreateFileW", role, access)) {
        ::SetLastError(f->error);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = real().createFile(name, access, share, security, how, flags, model);
    if (handle != INVALID_HANDLE_VALUE)
        opened[handle] = role;
    return handle;
}

BOOL WINAPI lockFile(HANDLE file, DWORD how, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at)
{
    if (const Fault *f = fault("LockFileEx", roleOf(file)))
        return failWith(f->error);
    return real().lockFile(file, how, reserved, low, high, at);
}

BOOL WINAPI writeFile(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD written, LPOVERLAPPED at)
{
    if (const Fault *f = fault("WriteFile", roleOf(file)))
        return failWith(f->error);
    return real().writeFile(file, bytes, length, written, at);
}

BOOL WINAPI flushFile(HANDLE file)
{
    if (const Fault *f = fault("FlushFileBuffers", roleOf(file)))
        return failWith(f->error);
    return real().flushFile(file);
}

// A failed close closes all the same: only its error is reported.
BOOL WINAPI closeHandle(HANDLE file)
{
    const Fault *f = fault("CloseHandle", roleOf(file));
    opened.erase(file);
    const BOOL closed = real().closeHandle(file);
    return f ? failWith(f->error) : closed;
}

// Wine marks every file archive and none offline: a row may play other attributes.
BOOL WINAPI fileInformation(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    const BOOL known = real().fileInformation(file, information);
    if (known && playedAttributes && roleOf(file) == QLatin1String("file"))
        information->dwFileAttributes = playedAttributes;
    return known;
}

BOOL WINAPI setAttributes(LPCWSTR name, DWORD attributes)
{
    if (const Fault *f = fault("SetFileAttributesW", roleOf(name)))
        return failWith(f->error);
    given[roleOf(name)] = attributes;
    return real().setAttributes(name, attributes);
}

BOOL WINAPI replaceFile(LPCWSTR replacedName, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                        LPVOID reserved)
{
    replaceFlags = flags;
    replaced = QString::fromWCharArray(replacedName);
    const Fault *f = fault("ReplaceFileW", roleOf(replacedName));
    if (!f)
        return real().replaceFile(replacedName, replacement, backup, flags, exclude, reserved);
    // Its documented steps, done as far as the row says, with a kill possible between them.
    if (f->did == QLatin1String("away") || f->did == QLatin1String("both")) {
        if (!backup || !::MoveFileExW(replacedName, backup, 0))
            return failWith(ERROR_UNABLE_TO_REMOVE_REPLACED);
        fault("ReplaceFileW", QStringLiteral("between"));
    }
    if (f->did == QLatin1String("both") && !::MoveFileExW(replacement, replacedName, 0))
        return failWith(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return failWith(f->error);
}

BOOL WINAPI moveFile(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (const Fault *f = fault("MoveFileExW", roleOf(from)))
        return failWith(f->error);
    return real().moveFile(from, to, flags);
}

BOOL WINAPI setInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (const Fault *f = fault("SetFileInformationByHandle", roleOf(file)))
        return failWith(f->error);
    return real().setInformation(file, kind, information, size);
}

// Wine keeps no access list of a file's own: where the row says so, the
// file's list is one that all comes from its folder, as Windows reports it.
DWORD WINAPI securityInfo(HANDLE file, SE_OBJECT_TYPE type, SECURITY_INFORMATION asked, PSID *owner, PSID *group,
                          PACL *list, PACL *auditing, PSECURITY_DESCRIPTOR *descriptor)
{
    if (!fault("GetSecurityInfo", roleOf(file)))
        return real().securityInfo(file, type, asked, owner, group, list, auditing, descriptor);
    alignas(DWORD) char entries[256];
    ACL *inherited = reinterpret_cast<ACL *>(entries);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    SECURITY_DESCRIPTOR absolute{};
    DWORD size = 0;
    if (!::InitializeAcl(inherited, sizeof entries, ACL_REVISION)
        || !::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return ::GetLastError();
    const bool made = ::AddAccessAllowedAceEx(inherited, ACL_REVISION, INHERITED_ACE, GENERIC_ALL, everyone)
                      && ::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION)
                      && ::SetSecurityDescriptorDacl(&absolute, TRUE, inherited, FALSE);
    ::MakeSelfRelativeSD(&absolute, nullptr, &size);
    *descriptor = made ? ::LocalAlloc(LMEM_FIXED, size) : nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    const bool given = *descriptor && ::MakeSelfRelativeSD(&absolute, *descriptor, &size)
                       && ::GetSecurityDescriptorDacl(*descriptor, &present, list, &defaulted);
    ::FreeSid(everyone);
    return given ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

UINT WINAPI driveType(LPCWSTR root)
{
    if (const Fault *f = fault("GetDriveTypeW", roleOf(root)))
        return UINT(f->error);
    return real().driveType(root);
}

DWORD waited = 0;
void WINAPI sleep(DWORD milliseconds) { waited += milliseconds; }

void useFaults(const QString &table, const QString &path)
{
    faults = faultsOf(table);
    opened.clear();
    waited = 0;
    replaced.clear();
    playedAttributes = 0;
    given.clear();
    fileName = QFileInfo(path).fileName();
    platform::fileCalls() = {&createFile,  &lockFile,    &writeFile, &flushFile,      &closeHandle,
                             &fileInformation, &setAttributes, &replaceFile, &moveFile, &setInformation,
                             &securityInfo, &driveType, &sleep};
}

void useSystem()
{
    platform::fileCalls() = real();
    faults.clear();
}

FieldValues newValues() { return fieldsAt(fixture::validWram(8).constData() + kRunStart, kRunStart); }
FieldValues oldValues() { return fieldsAt(fixture::validWram(7).constData() + kRunStart, kRunStart); }

const QString kKind = QStringLiteral("retroarch rzip, snes9x");

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString words(DWORD error) { return platform::describe({int(error)}); }

} // namespace

class TestWindowsReplace final : public QObject {
    Q_OBJECT

private slots:
    void everyOutcomeKeepsTheFile_data();
    void everyOutcomeKeepsTheFile();
    void nextSavePutsTheFileBack();
    void replacesTheFileByItsOwnName();
    void newFileMarkedChangedAndHere();
};

void TestWindowsReplace::everyOutcomeKeepsTheFile_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("atName");   // "old", "new" or "" (none: the old file is beside it)
    QTest::addColumn<QString>("message");  // %F the file, %C the new copy beside it, %O the old file beside it
    QTest::addColumn<QStringList>("beside");  // what stays beside the file: "copy", "old"

    const QString asItWas = QStringLiteral(" The file was left as it was.");
    const QString notPlaced = QStringLiteral("Could not save %F: the new file cannot be put in its place (%1).");
    const QString inUse = QStringLiteral("Could not save %F: another program is using the file; close it there and try again.");
    const DWORD kSharing = ERROR_SHARING_VIOLATION;
    const DWORD kDenied = ERROR_ACCESS_DENIED;
    const QStringList nothing;
    const QStringList copy{QStringLiteral("copy")};
    const QStringList old{QStringLiteral("old")};

    // ReplaceFileW: each documented error, where Microsoft says it leaves the files.
    QTest::newRow("ReplaceFileW 1175, the file not removed") << "ReplaceFileW file 1175" << "old"
                                                              << notPlaced.arg(words(1175)) + asItWas << nothing;
    QTest::newRow("ReplaceFileW 1176, the copy not moved") << "ReplaceFileW file 1176" << "old"
                                                            << notPlaced.arg(words(1176)) + asItWas << nothing;
    QTest::newRow("ReplaceFileW 1177, the file under the backup name")
        << "ReplaceFileW file 1177 -1 away" << "old" << notPlaced.arg(words(1177)) + asItWas << nothing;
    QTest::newRow("ReplaceFileW 1177 once, then done") << "ReplaceFileW file 1177 1 away" << "new" << "" << nothing;
    QTest::newRow("ReplaceFileW 1177, and the file cannot be put back")
        << QStringLiteral("ReplaceFileW file 1177 -1 away; MoveFileExW old %1").arg(kDenied) << ""
        << notPlaced.arg(words(1177)) + QStringLiteral(" The file, as it was, is now named %O beside it: it cannot be given "
                                                       "its own name back (%1). The next load or save of it puts it "
                                                       "back, or rename it yourself.").arg(words(kDenied))
        << old;
    QTest::newRow("ReplaceFileW failing after both renames") << "ReplaceFileW file 1176 -1 both" << "new" << "" << nothing;
    QTest::newRow("ReplaceFileW sharing violation, a scanner's moment")
        << QStringLiteral("ReplaceFileW file %1 3").arg(kSharing) << "new" << "" << nothing;
    QTest::newRow("ReplaceFileW sharing violation, held") << QStringLiteral("ReplaceFileW file %1").arg(kSharing) << "old"
                                                          << notPlaced.arg(words(kSharing)) + asItWas << nothing;
    QTest::newRow("ReplaceFileW access denied, held") << QStringLiteral("ReplaceFileW file %1").arg(kDenied) << "old"
                                                      << notPlaced.arg(words(kDenied)) + asItWas << nothing;
    QTest::newRow("ReplaceFileW, the network share gone")
        << QStringLiteral("ReplaceFileW file %1").arg(ERROR_NETNAME_DELETED) << "old"
        << QStringLiteral("Could not save %F: the network place it is on cannot be reached (%1); check the connection, "
                          "or wake the computer or drive that shares it, and try again.").arg(words(ERROR_NETNAME_DELETED))
               + asItWas
        << nothing;
    QTest::newRow("ReplaceFileW 1176, and the copy cannot be removed")
        << QStringLiteral("ReplaceFileW file 1176; SetFileInformationByHandle copy %1").arg(kSharing) << "old"
        << notPlaced.arg(words(1176)) + asItWas
               + QStringLiteral(" The unfinished new file %C beside it cannot be removed (%1); delete it.").arg(words(kSharing))
        << copy;
    QTest::newRow("the old file cannot be removed after the replacement")
        << QStringLiteral("SetFileInformationByHandle old %1").arg(kDenied) << "new"
        << QStringLiteral("Saved %F, but the old file stays beside it as %O: it cannot be removed (%1). "
                          "The next save removes it, or delete it yourself.").arg(words(kDenied))
        << old;

    // Opening and locking: brief holds waited out, long ones refused before a byte is written.
    QTest::newRow("open, a scanner's moment") << QStringLiteral("CreateFileW file GENERIC_WRITE %1 3").arg(kSharing)
                                              << "new" << "" << nothing;
    QTest::newRow("lock, a scanner's moment") << QStringLiteral("LockFileEx file %1 3").arg(ERROR_LOCK_VIOLATION) << "new"
                                              << "" << nothing;
    QTest::newRow("open, held") << QStringLiteral("CreateFileW file GENERIC_WRITE %1").arg(kSharing) << "old" << inUse
                                << nothing;
    QTest::newRow("open without delete sharing elsewhere") << QStringLiteral("CreateFileW file DELETE %1").arg(kSharing)
                                                           << "old" << inUse << nothing;
    QTest::newRow("leave to replace it, the share gone")
        << QStringLiteral("CreateFileW file DELETE %1").arg(ERROR_NETNAME_DELETED) << "old"
        << QStringLiteral("Could not save %F: the network place it is on cannot be reached (%1); check the connection, "
                          "or wake the computer or drive that shares it, and try again.").arg(words(ERROR_NETNAME_DELETED))
        << nothing;
    QTest::newRow("a folder that keeps its files")
        << QStringLiteral("CreateFileW file DELETE %1").arg(kDenied) << "old"
        << QStringLiteral("Could not save %F: you may not remove or rename files in the folder it is in, and a compressed "
                          "save state is saved as a new file put in its place; allow that there, or move the file to a "
                          "folder of yours.")
        << nothing;
    // A share with Change permission, not Full Control: the access list cannot be written.
    QTest::newRow("permissions of its own, no leave to write them, on a share")
        << QStringLiteral("CreateFileW file WRITE_DAC %1; GetDriveTypeW other %2").arg(kDenied).arg(DRIVE_REMOTE) << "old"
        << QStringLiteral("Could not save %F: it has permissions of its own, not its folder's, and a compressed save "
                          "state is saved as a new file put in its place, which must be given them, and you may not "
                          "change permissions there (a network share allows that with Full Control, not with Change); "
                          "ask for Full Control of the share, or copy the file to a folder of yours.")
        << nothing;
    QTest::newRow("permissions from its folder, no leave to write them, on a share")
        << QStringLiteral("CreateFileW file WRITE_DAC %1; GetSecurityInfo file 0; GetDriveTypeW other %2")
               .arg(kDenied)
               .arg(DRIVE_REMOTE)
        << "new" << "" << nothing;
    // On a local disk the editor owns the copy, and may give it any list.
    QTest::newRow("permissions of its own, no leave to write them, on a local disk")
        << QStringLiteral("CreateFileW file WRITE_DAC %1").arg(kDenied) << "new" << "" << nothing;
    QTest::newRow("the copy, a scanner's moment") << QStringLiteral("CreateFileW copy GENERIC_WRITE %1 2").arg(kDenied) << "new" << ""
                                                  << nothing;
    QTest::newRow("the copy cannot be made")
        << QStringLiteral("CreateFileW copy GENERIC_WRITE %1").arg(kDenied) << "old"
        << QStringLiteral("Could not save %F: a new file cannot be created beside it (%1).").arg(words(kDenied)) + asItWas
        << nothing;

    // Writing the copy: each step's own words; the copy removed.
    QTest::newRow("WriteFile, disk full") << QStringLiteral("WriteFile copy %1").arg(ERROR_DISK_FULL) << "old"
                                          << "Could not save %F: the disk is full." + asItWas << nothing;
    QTest::newRow("FlushFileBuffers, device error")
        << QStringLiteral("FlushFileBuffers copy %1").arg(ERROR_IO_DEVICE) << "old"
        << QStringLiteral("Could not save %F: the disk reported an error (%1).").arg(words(ERROR_IO_DEVICE)) + asItWas
        << nothing;
    QTest::newRow("CloseHandle, the share gone")
        << QStringLiteral("CloseHandle copy %1").arg(ERROR_NETNAME_DELETED) << "old"
        << QStringLiteral("Could not save %F: the network place it is on cannot be reached (%1); check the connection, "
                          "or wake the computer or drive that shares it, and try again.").arg(words(ERROR_NETNAME_DELETED))
               + asItWas
        << nothing;
    QTest::newRow("SetFileAttributesW refused")
        << QStringLiteral("SetFileAttributesW copy %1").arg(kDenied) << "old"
        << QStringLiteral("Could not save %F: the new file cannot be given the file's attributes (%1).").arg(words(kDenied))
               + asItWas
        << nothing;
    QTest::newRow("disk full, and the copy cannot be removed")
        << QStringLiteral("WriteFile copy %1; SetFileInformationByHandle copy %2").arg(ERROR_DISK_FULL).arg(kSharing)
        << "old"
        << "Could not save %F: the disk is full." + asItWas
               + QStringLiteral(" The unfinished new file %C beside it cannot be removed (%1); delete it.").arg(words(kSharing))
        << copy;

    // The program killed between two steps: nothing said; the next load puts back what needs it.
    QTest::newRow("killed before the copy is made") << "CreateFileW copy GENERIC_WRITE kill" << "old" << "killed" << nothing;
    QTest::newRow("killed while writing the copy") << "WriteFile copy kill" << "old" << "killed" << copy;
    QTest::newRow("killed before syncing the copy") << "FlushFileBuffers copy kill" << "old" << "killed" << copy;
    QTest::newRow("killed before the attributes") << "SetFileAttributesW copy kill" << "old" << "killed" << copy;
    QTest::newRow("killed before ReplaceFileW") << "ReplaceFileW file kill" << "old" << "killed" << copy;
    QTest::newRow("killed between ReplaceFileW's renames")
        << "ReplaceFileW file 0 -1 away; ReplaceFileW between kill" << "" << "killed" << (QStringList{"copy", "old"});
    QTest::newRow("killed before the old file is removed") << "SetFileInformationByHandle old kill" << "new" << "killed"
                                                           << old;
}

void TestWindowsReplace::everyOutcomeKeepsTheFile()
{
    QFETCH(QString, faults);
    QFETCH(QString, atName);
    QFETCH(QString, message);
    QFETCH(QStringList, beside);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray before = fixture::buildState(kKind, fixture::validWram(7)).file;
    const QString path = fixture::writeFile(dir.path(), QStringLiteral("slot.state"), before);
    const QString copyName = kCopyPrefix + QStringLiteral("slot.state");
    const QString oldName = kOldPrefix + QStringLiteral("slot.state");

    if (message == QLatin1String("killed")) {
        // Killed for real: the save runs in a program of its own, this one with other arguments.
        QProcess save;
        save.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-with-faults"), faults, path});
        QVERIFY(save.waitForFinished(60000));
        QCOMPARE(save.exitCode(), kKilled);
    } else {
        useFaults(faults, path);
        const QString said = writeFields(path, newValues());
        useSystem();
        QString expected = message;
        expected.replace(QLatin1String("%F"), fixture::quoted(path))
            .replace(QLatin1String("%C"), fixture::quoted(dir.filePath(copyName)))
            .replace(QLatin1String("%O"), fixture::quoted(dir.filePath(oldName)));
        QCOMPARE(said, expected);
        // Told to go on without the access list only on a share, where the copy inherits the same one.
        if (faults.contains(QLatin1String("WRITE_DAC")) && atName == QLatin1String("new")) {
            const bool share = faults.contains(QLatin1String("GetDriveTypeW"));
            QCOMPARE(replaceFlags, share ? DWORD(REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS) : 0);
        }
    }

    // The file's name: wholly old, wholly new, or nothing while the old file waits beside it.
    QStringList expectedNames{QStringLiteral("slot.state")};
    if (atName.isEmpty()) {
        QVERIFY(!QFileInfo::exists(path));
        expectedNames.clear();
        QCOMPARE(fixture::firstDifference(fixture::readFile(dir.filePath(oldName)), before), QString());
    } else {
        const ReadResult read = readFields(path);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.values, atName == QLatin1String("new") ? newValues() : oldValues());
        if (atName == QLatin1String("old"))
            QCOMPARE(fixture::firstDifference(fixture::readFile(path), before), QString());
    }
    if (beside.contains(QLatin1String("copy")))
        expectedNames << copyName;
    if (beside.contains(QLatin1String("old")))
        expectedNames << oldName;
    expectedNames.sort(Qt::CaseInsensitive);
    QStringList names = namesIn(dir.path());
    names.sort(Qt::CaseInsensitive);
    QCOMPARE(names, expectedNames);

    // The next load puts the old file back, and says so; the next save leaves nothing beside the file.
    const ReadResult next = readFields(path);
    QVERIFY2(next.ok(), qPrintable(next.error));
    QCOMPARE(next.values, atName == QLatin1String("new") ? newValues() : oldValues());
    if (atName.isEmpty()) {
        QCOMPARE(next.notice, QStringLiteral("%1 was put back from %2 beside it, where a save that was stopped half way "
                                             "had left it: it holds the file as it was before that save.")
                                  .arg(fixture::quoted(path), fixture::quoted(dir.filePath(oldName))));
        QCOMPARE(fixture::firstDifference(fixture::readFile(path), before), QString());
    } else {
        QCOMPARE(next.notice, QString());
    }
    QCOMPARE(writeFields(path, newValues()), QString());
    QCOMPARE(readFields(path).values, newValues());
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("slot.state")});
}

// Stopped between the two renames, the file waits beside its name: the next
// save, as well as the next load, puts it back, says so, and saves into it.
void TestWindowsReplace::nextSavePutsTheFileBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = fixture::writeFile(dir.path(), kOldPrefix + QStringLiteral("slot.state"),
                                            fixture::buildState(kKind, fixture::validWram(7)).file);
    const QString file = dir.filePath(QStringLiteral("slot.state"));
    SaveTarget target(file);
    QCOMPARE(target.refusal(), QString());
    QCOMPARE(target.notice(), QStringLiteral("%1 was put back from %2 beside it, where a save that was stopped half way "
                                             "had left it: it holds the file as it was before that save.")
                                  .arg(fixture::quoted(file), fixture::quoted(path)));
    QCOMPARE(target.write(newValues()), QString());
    QCOMPARE(readFields(file).values, newValues());
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("slot.state")});
}

// Typed in another letter case, the file is replaced under the name the
// system gives the open file, as Windows would otherwise rename it as typed.
void TestWindowsReplace::replacesTheFileByItsOwnName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = fixture::writeFile(dir.path(), QStringLiteral("slot.state"),
                                            fixture::buildState(kKind, fixture::validWram(7)).file);
    const QString typed = dir.filePath(QStringLiteral("SLOT.State"));
    useFaults(QString(), typed);
    const QString said = writeFields(typed, newValues());
    useSystem();
    QCOMPARE(said, QString());
    QCOMPARE(replaced.section(QLatin1Char('\\'), -1), QStringLiteral("slot.state"));
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("slot.state")});
    QCOMPARE(readFields(path).values, newValues());
}

// The new file keeps the old one's attributes, but is marked archive, as a
// write in place marks it for backup programs, and never offline: all of it is here.
void TestWindowsReplace::newFileMarkedChangedAndHere()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = fixture::writeFile(dir.path(), QStringLiteral("slot.state"),
                                            fixture::buildState(kKind, fixture::validWram(7)).file);
    useFaults(QString(), path);
    playedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_OFFLINE;
    const QString said = writeFields(path, newValues());
    const DWORD copy = given[QStringLiteral("copy")];
    useSystem();
    QCOMPARE(said, QString());
    QCOMPARE(copy, DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    QCOMPARE(::GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str()),
             DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--save-with-faults") {
        QCoreApplication application(argc, argv);
        const QString path = QString::fromLocal8Bit(argv[3]);
        useFaults(QString::fromLocal8Bit(argv[2]), path);
        static_cast<void>(writeFields(path, newValues()));
        return 0;  // not killed: the parent sees it
    }
    QCoreApplication application(argc, argv);
    TestWindowsReplace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windows_replace.moc"
