// The machine's own variety: one file of each kind libmagic names among the
// files of this machine (its programs, libraries, shared data and the
// packages apt keeps), each refused untouched with its kind in the words;
// the files it calls "data" load. Which kinds there are depends on what is
// installed: the test checks what it finds, and prints the table.

#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "formats/file_magic.h"
#include "formats/foreign_files.h"
#include "tests/support/save_state_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>
#include <map>

using namespace file;

namespace {

// The walk stops here, each of its three folders after a third: it must stay
// well under a minute, and reach every folder on a busy machine too.
constexpr qint64 kWalkMilliseconds = 24000;
// Files of a folder that share an extension are mostly of one kind: a few are enough.
constexpr int kPerFolderAndSuffix = 2;
// Copied whole into the test's folder: larger ones are left out.
constexpr qint64 kLargest = 16 * 1024 * 1024;

struct Found {
    QString path;
    formats::MagicVerdict verdict;
};

// The kind as libmagic names it, before its details: the table's key.
QString kindOf(const formats::MagicVerdict &verdict)
{
    switch (verdict.kind) {
    case formats::MagicVerdict::Kind::Data:
        return QStringLiteral("data");
    case formats::MagicVerdict::Kind::Text:
        return QStringLiteral("text");
    case formats::MagicVerdict::Kind::Named:
    case formats::MagicVerdict::Kind::Failed:
        break;
    }
    return formats::kindNamed(verdict.words);
}

std::map<QString, Found> oneFileOfEachKind()
{
    std::map<QString, Found> kinds;
    std::map<QString, int> seen;  // folder and extension: files asked
    const auto ask = [&](const QFileInfo &info) {
        if (info.size() == 0 || info.size() > kLargest)
            return;
        int &count = seen[info.path() + QLatin1Char('/') + info.suffix()];
        if (count++ >= kPerFolderAndSuffix)
            return;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const formats::MagicVerdict verdict = formats::askMagic(file.read(formats::kMagicHeadLength));
        // A file of "data" must be long enough to load as a state with no header.
        if (verdict.kind == formats::MagicVerdict::Kind::Data && info.size() < fields::kMinimumFileSize)
            return;
        kinds.try_emplace(kindOf(verdict), Found{info.filePath(), verdict});
    };
    QDirIterator debs(QStringLiteral("/var/cache/apt/archives"), {QStringLiteral("*.deb")}, QDir::Files);
    while (debs.hasNext())
        ask(QFileInfo(debs.next()));
    const char *const roots[] = {"/usr/bin", "/usr/share", "/usr/lib"};
    for (const char *root : roots) {
        QElapsedTimer timer;
        timer.start();
        QDirIterator files(QString::fromLatin1(root), QDir::Files | QDir::NoSymLinks | QDir::Readable,
                           QDirIterator::Subdirectories);
        while (files.hasNext() && timer.elapsed() < kWalkMilliseconds / qint64(std::size(roots)))
            ask(QFileInfo(files.next()));
    }
    return kinds;
}

} // namespace

class TestOtherKinds final : public QObject {
    Q_OBJECT

private slots:
    void refusesEveryKindTheMachineHolds();
};

void TestOtherKinds::refusesEveryKindTheMachineHolds()
{
    const std::map<QString, Found> kinds = oneFileOfEachKind();
    QVERIFY2(kinds.size() > 10, qPrintable(QStringLiteral("only %1 kinds found").arg(kinds.size())));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList wrong;
    for (const auto &[kind, found] : kinds) {
        // A name that tells nothing: a battery save would be told by its name.
        const QByteArray bytes = fixture::readFile(found.path);
        const QString path = fixture::writeFile(dir.path(), QStringLiteral("slot.state"), bytes);
        const ReadResult read = readFields(path);
        QString verdict;
        if (kind == QLatin1String("data")) {
            verdict = read.ok() ? QStringLiteral("loads") : QStringLiteral("REFUSED: ") + read.error;
            if (!read.ok())
                wrong << kind;
        } else {
            fields::FieldValues values{};
            const QString save = writeFields(path, values);
            const bool untouched = fixture::readFile(path) == bytes;
            // The loader's own words where it knows more: gzip is unpacked to look for a Snes9x state in it.
            const QString words = kind == QLatin1String("text")              ? QStringLiteral("a text file")
                                  : kind == QLatin1String("gzip compressed data") ? QStringLiteral("gzip-compressed")
                                                                                   : kind;
            const bool named = read.error.contains(words) && save.contains(words);
            verdict = (named && untouched ? QStringLiteral("refused: ") : QStringLiteral("WRONG: ")) + read.error;
            if (!named || !untouched)
                wrong << kind;
        }
        qInfo("%-45s %-60s %s", qPrintable(kind.left(45)), qPrintable(found.path.right(60)),
              qPrintable(verdict.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + verdict.section(QStringLiteral("\": "), 1)));
        QFile::remove(path);
    }
    qInfo("%d kinds", int(kinds.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("wrong for: ") + wrong.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TestOtherKinds)
#include "test_other_kinds.moc"
