// The files that make the editor a desktop application, as installed: the
// desktop entry, the save-state MIME types and the AppStream metainfo. Each
// must pass its own validator and name the others, and the system must tell
// a save state from a Zstandard archive although both end in .zst, and the
// other emulators' states by their first bytes without taking other
// programs' files that share their names.

#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>
#include <memory>

namespace {

const QString kSaveStateType = QStringLiteral("application/x-zsnes-savestate");
const QString kSnes9xType = QStringLiteral("application/x-snes9x-savestate");
const QString kRetroArchType = QStringLiteral("application/x-retroarch-savestate");
const QString kBsnesType = QStringLiteral("application/x-bsnes-savestate");
const QString kBsnesArchiveType = QStringLiteral("application/x-bsnes-savestate-archive");
const QString kAresType = QStringLiteral("application/x-ares-savestate");
const QString kMesen2Type = QStringLiteral("application/x-mesen2-savestate");
const QStringList kEditorTypes{kSaveStateType, kSnes9xType, kRetroArchType, kBsnesType,
                               kBsnesArchiveType, kAresType, kMesen2Type};

// What the emulator writes at offset 0: the current header, and the one of
// versions 0.60 to 1.42.
const QByteArray kHeader("ZSNES Save State File V143\x1a\x8f", 28);
const QByteArray kOldHeader("ZSNES Save State File V0.6\x1a\x3c", 28);
// "Thalorim" compressed by zstd 1.5.
const QByteArray kZstandardFrame("\x28\xb5\x2f\xfd\x04\x58\x41\x00\x00\x54\x68\x61\x6c\x6f\x72\x69\x6d\x55\x71\x86\x93",
                                 21);

// The first bytes of the other emulators' states, as they write them, each
// followed by what comes next in the format.
const QByteArray kSnes9xStart("#!s9xsnp:0012\nNAM:000013:Thalorim.sfc\0", 38);
const QByteArray kRzipStart("#RZIPv\x01#\x00\x00\x02\x00\x9d\x14\x07\x00\x00\x00\x00\x00", 20);
const QByteArray kRastateStart("RASTATE\x01MEM \x6d\x14\x07\x00", 16);
const QByteArray kBsnesStart("BST1\x1b\x00\x00\x00", 8);
// Standalone bsnes: its packed state (signature, packed lengths of state and
// preview), and the first local header of its archive with the entry's name.
const QByteArray kBsnesPackedStart("\x00\x00\x22\x5a\x31\x2a\x00\x00\x00\x00\x00\x00", 12);
const QByteArray kBszStart("PK\x03\x04\x14\x00\x00\x00\x00\x00\x21\x4e\x25\x5a\x8d\x1c\x3b\xe0\x3d\x2a\x00\x00"
                           "\x3d\x2a\x00\x00\x10\x00\x00\x00Quick/Slot 1.bst",
                           46);
const QByteArray kBszManagedStart("PK\x03\x04\x14\x00\x00\x00\x00\x00\x21\x4e\x25\x5a\x8d\x1c\x3b\xe0\x3d\x2a\x00\x00"
                                  "\x3d\x2a\x00\x00\x10\x00\x00\x00Managed/Boss.bst",
                                  46);
// A ZIP of text, as zip 3.0 writes it.
const QByteArray kZipStart("PK\x03\x04\x0a\x00\x00\x00\x00\x00\x21\x4e\x25\x5a\x8d\x1c\x3b\xe0\x0f\x00\x00\x00"
                           "\x0f\x00\x00\x00\x09\x00\x1c\x00notes.txt",
                           39);
// ares v126 (Debian 12's) and v148: the flag and the version string follow "BST1".
const QByteArray kAres126Start("BST1\x01" "125\0\0\0\0\0\0\0\0\0\0\0\0\0", 21);
const QByteArray kAres148Start("BST1\x01v146\0\0\0\0\0\0\0\0\0\0\0\0", 21);
const QByteArray kMesen2Start("MSS\x01\x01\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\xde\x01\x00", 19);
// gzip of "Thalorim notes\n", and of the start of a Snes9x state.
const QByteArray kGzipText("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x0b\xc9\x48\xcc\xc9\x2f\xca\xcc\x55\xc8"
                           "\xcb\x2f\x49\x2d\xe6\x02\x00\x34\xce\x96\xb0\x0f\x00\x00\x00",
                           35);
const QByteArray kGzipSnes9x("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x53\x56\x2c\xb6\xac\x28\xce\x2b\xb0\x32"
                             "\x30\x30\x34\xe2\xf2\x73\xf4\x05\x32\x80\xc0\xc2\x2a\x24\x23\x31\x27\xbf\x28\x33"
                             "\x17\x00\x69\xf3\xd5\x39\x21\x00\x00\x00",
                             50);

QByteArray saveState(const QByteArray &header)
{
    return header + fixture::randomBytes(fixture::kSaveStateSize - header.size());
}

// The keys of a desktop entry's main group.
std::map<QString, QString> desktopEntry(const QString &path)
{
    std::map<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')))
            keys[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1);
    }
    return keys;
}

QStringList listValue(const QString &value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace

class TestDesktopIntegration final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void desktopEntryIsValid();
    void desktopEntryOpensOneSaveState();
    void metainfoIsValid();
    void metainfoNamesEntryTypeAndProgram();
    void detectsType_data();
    void detectsType();

private:
    QString installed(const QString &relative) const { return prefix_->filePath(relative); }
    QString desktopFile() const { return installed(QStringLiteral("share/applications/thalorim-editor.desktop")); }
    QString metainfoFile() const;

    std::unique_ptr<QTemporaryDir> prefix_;
    std::unique_ptr<QTemporaryDir> files_;
};

// Installs the project into a scratch prefix and builds there the MIME
// database the system has once the package is installed: the system's
// definitions and ours in one, as dpkg's trigger makes it in /usr/share/mime.
// (Qt 6.4 reads a second database folder only for names the first one
// matched no glob for, so ours alone in a folder of its own ahead of the
// system's would win every *.zst and not show how the two meet.)
void TestDesktopIntegration::initTestCase()
{
    prefix_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(prefix_->isValid() && files_->isValid());

    const ProcessRun install = runProcess(QStringLiteral(THALORIM_CMAKE_COMMAND),
                                          {"--install", THALORIM_BUILD_DIR, "--prefix", prefix_->path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.describe()));

    const QDir systemPackages(QStringLiteral("/usr/share/mime/packages"));
    const QStringList definitions = systemPackages.entryList({QStringLiteral("*.xml")}, QDir::Files);
    QVERIFY2(definitions.contains(QStringLiteral("freedesktop.org.xml")), "shared-mime-info is installed");
    for (const QString &name : definitions) {
        // A copy of ours from an installed package gives way to the one under test.
        const QString target = installed("share/mime/packages/" + name);
        QVERIFY(QFile::exists(target) || QFile::copy(systemPackages.filePath(name), target));
    }

    qputenv("XDG_DATA_HOME", QFile::encodeName(installed("no-user-data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(installed("share")));
    const ProcessRun update = runProcess(QStringLiteral("update-mime-database"), {installed("share/mime")});
    QVERIFY2(update.exitCode == 0 && update.err.isEmpty(), qPrintable(update.describe()));
    QVERIFY(QFile::exists(installed("share/mime/mime.cache")));
}

QString TestDesktopIntegration::metainfoFile() const
{
    const QDir folder(installed(QStringLiteral("share/metainfo")));
    const QStringList found = folder.entryList({QStringLiteral("*.metainfo.xml")}, QDir::Files);
    return found.size() == 1 ? folder.filePath(found.constFirst()) : QString();
}

void TestDesktopIntegration::desktopEntryIsValid()
{
    // Hints count too: one warns of an entry listed twice in the menu.
    const ProcessRun check = runProcess(QStringLiteral("desktop-file-validate"), {desktopFile()});
    QVERIFY2(check.exitCode == 0 && check.out.isEmpty() && check.err.isEmpty(), qPrintable(check.describe()));
}

void TestDesktopIntegration::desktopEntryOpensOneSaveState()
{
    std::map<QString, QString> entry = desktopEntry(desktopFile());
    QCOMPARE(entry["Exec"], QStringLiteral("thalorim-editor %f"));
    QVERIFY(QFileInfo(installed("bin/thalorim-editor")).isExecutable());
    QCOMPARE(listValue(entry["MimeType"]), kEditorTypes);
    QVERIFY2(QFile::exists(installed("share/icons/hicolor/32x32/apps/" + entry["Icon"] + ".png")),
             qPrintable(entry["Icon"]));
}

void TestDesktopIntegration::metainfoIsValid()
{
    QVERIFY2(!metainfoFile().isEmpty(), "one metainfo file is installed");
    const ProcessRun check = runProcess(QStringLiteral("appstreamcli"), {"validate", "--no-net", metainfoFile()});
    QVERIFY2(check.exitCode == 0, qPrintable(check.describe()));
}

void TestDesktopIntegration::metainfoNamesEntryTypeAndProgram()
{
    QFile file(metainfoFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString id;
    QStringList launchables;
    QStringList mediatypes;
    QStringList binaries;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("id"))
            id = xml.readElementText();
        else if (name == QLatin1String("launchable") && xml.attributes().value("type") == QLatin1String("desktop-id"))
            launchables << xml.readElementText();
        else if (name == QLatin1String("mediatype"))
            mediatypes << xml.readElementText();
        else if (name == QLatin1String("binary"))
            binaries << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QCOMPARE(QFileInfo(metainfoFile()).fileName(), id + QStringLiteral(".metainfo.xml"));
    QCOMPARE(launchables, QStringList{QFileInfo(desktopFile()).fileName()});
    QCOMPARE(mediatypes, listValue(desktopEntry(desktopFile())["MimeType"]));
    QCOMPARE(binaries, QStringList{QStringLiteral("thalorim-editor")});
}

void TestDesktopIntegration::detectsType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");

    QTest::newRow("slot 0") << "game.zst" << saveState(kHeader) << kSaveStateType;
    QTest::newRow("slot 1") << "game.zs1" << saveState(kHeader) << kSaveStateType;
    QTest::newRow("slot 9") << "game.zs9" << saveState(kHeader) << kSaveStateType;
    QTest::newRow("older emulator's header") << "old.zst" << saveState(kOldHeader) << kSaveStateType;
    QTest::newRow("header, no extension") << "quicksave" << saveState(kHeader) << kSaveStateType;
    QTest::newRow("slot 5, no header") << "odd.zs5" << fixture::randomBytes() << kSaveStateType;
    QTest::newRow("Zstandard archive") << "notes.zst" << kZstandardFrame << "application/zstd";
    QTest::newRow("Zstandard tarball") << "backup.tar.zst" << kZstandardFrame
                                       << "application/x-zstd-compressed-tar";

    QTest::newRow("Snes9x slot 0") << "Thalorim.000" << saveState(kSnes9xStart) << kSnes9xType;
    QTest::newRow("Snes9x freeze file") << "Thalorim.frz" << saveState(kSnes9xStart) << kSnes9xType;
    QTest::newRow("Snes9x oops file") << "Thalorim.oops" << saveState(kSnes9xStart) << kSnes9xType;
    QTest::newRow("Snes9x undo file") << "Thalorim.undo" << saveState(kSnes9xStart) << kSnes9xType;
    QTest::newRow("Snes9x core, bare state") << "Thalorim.state" << saveState(kSnes9xStart) << kSnes9xType;
    QTest::newRow("RetroArch, compressed") << "Thalorim.state" << saveState(kRzipStart) << kRetroArchType;
    QTest::newRow("RetroArch, compressed, slot 3") << "Thalorim.state3" << saveState(kRzipStart) << kRetroArchType;
    QTest::newRow("RetroArch, plain") << "Thalorim.state1" << saveState(kRastateStart) << kRetroArchType;
    QTest::newRow("RetroArch, plain, no extension") << "auto" << saveState(kRastateStart) << kRetroArchType;
    QTest::newRow("bsnes-mercury core, bare state") << "Thalorim.state" << saveState(kBsnesStart) << kBsnesType;
    QTest::newRow("bsnes-mercury, odd name") << "Thalorim.bst" << saveState(kBsnesStart) << kBsnesType;
    QTest::newRow("bsnes, loose state") << "Slot 1.bst" << saveState(kBsnesPackedStart) << kBsnesType;
    QTest::newRow("bsnes, loose state, odd name") << "slot.state" << saveState(kBsnesPackedStart) << kBsnesType;
    QTest::newRow("bsnes archive") << "Thalorim.bsz" << saveState(kBszStart) << kBsnesArchiveType;
    QTest::newRow("bsnes archive, managed state first") << "Thalorim.bsz" << saveState(kBszManagedStart)
                                                        << kBsnesArchiveType;
    QTest::newRow("bsnes archive, odd name") << "states.bin" << saveState(kBszStart) << kBsnesArchiveType;
    QTest::newRow("ares v126, slot 1") << "Thalorim.bs1" << saveState(kAres126Start) << kAresType;
    QTest::newRow("ares v148, slot 9") << "Thalorim.bs9" << saveState(kAres148Start) << kAresType;
    QTest::newRow("ares, the state a save replaced") << "Thalorim.bsu" << saveState(kAres148Start) << kAresType;
    QTest::newRow("ares, the state a load replaced") << "Thalorim.blu" << saveState(kAres148Start) << kAresType;
    QTest::newRow("ares, odd name") << "Thalorim.state" << saveState(kAres126Start) << kAresType;
    QTest::newRow("Mesen2") << "Thalorim_1.mss" << saveState(kMesen2Start) << kMesen2Type;
    QTest::newRow("Mesen2, odd name") << "quick.state" << saveState(kMesen2Start) << kMesen2Type;

    // Other programs' files under the same names stay theirs.
    QTest::newRow("text named .state") << "notes.state" << QByteArray("Thalorim notes\n") << "text/plain";
    QTest::newRow("script named .state") << "run.state" << QByteArray("#!/bin/sh\nexit 0\n")
                                         << "application/x-shellscript";
    QTest::newRow("gzip of text named .000") << "notes.000" << kGzipText << "application/gzip";
    QTest::newRow("other ZIP") << "notes.zip" << saveState(kZipStart) << "application/zip";
    QTest::newRow("binary named .frz") << "data.frz" << fixture::randomBytes(4096, 3) << "application/octet-stream";
    QTest::newRow("text starting MSS") << "notes.state" << QByteArray("MSS notes: buy potions\n") << "text/plain";
    QTest::newRow("RetroArch container, other version") << "other.state" << saveState(QByteArray("RASTATE\x02", 8))
                                                        << "application/octet-stream";
    // No magic tells a gzip-compressed Snes9x state from any other gzip file:
    // the desktop leaves it to gzip, and File > Load still opens it.
    QTest::newRow("Snes9x slot 0, gzip") << "Thalorim.000" << kGzipSnes9x << "application/gzip";
}

void TestDesktopIntegration::detectsType()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);

    const QString path = fixture::writeFile(files_->path(), name, content);
    QCOMPARE(QMimeDatabase().mimeTypeForFile(path).name(), type);

    // GNOME's file managers ask GIO, which weighs names against content by rules of its own.
    const ProcessRun gio = runProcess(QStringLiteral("gio"), {"info", "--attributes=standard::content-type", path});
    QVERIFY2(gio.exitCode == 0, qPrintable(gio.describe()));
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("standard::content-type: (\\S+)")).match(gio.out);
    QVERIFY2(found.hasMatch(), qPrintable(gio.describe()));
    QCOMPARE(found.captured(1), type);
}

QTEST_GUILESS_MAIN(TestDesktopIntegration)
#include "test_desktop_integration.moc"
