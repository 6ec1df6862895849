#include "formats/file_magic.h"

#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "platform/system_error.h"

#include <QStringList>

#include <magic.h>

#include <mutex>

namespace formats {

namespace {

// Where the program's own copy lies: beside it (Windows, and the build's
// test programs), or in its installation's share folder (Linux).
const char *const kDatabasePlaces[] = {"magic.mgc", "../share/thalorim-editor/magic.mgc"};

// libmagic looks only at the bytes it is given and never leaves them:
// - MAGIC_NO_CHECK_COMPRESS: it would unpack a compressed file to name what
//   it holds, in memory or by running gzip, xz and the like; the outer kind
//   is name enough, and nothing is run.
// - MAGIC_NO_COMPRESS_FORK: and should any unpacking still be tried, it
//   starts no other program.
// - MAGIC_ERROR: a check that fails says so, not "data".
// It is given a buffer, not a name (magic_buffer), so it opens no file, and
// its database is handed over in memory (magic_load_buffers), so it does
// not open that either; the checks that parse a buffer (tar, OLE2, ELF,
// JSON, CSV, text encodings) stay on: they name kinds the marks do not.
constexpr int kFlags = MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_COMPRESS_FORK | MAGIC_ERROR;
// Text is told by its encoding alone: the database's checks on text run
// regular expressions over it, milliseconds that name nothing the refusal says.
constexpr int kEncodingFlags = kFlags | MAGIC_MIME_ENCODING | MAGIC_NO_CHECK_SOFT;

class Library final {
public:
    static Library &instance()
    {
        static Library library;
        return library;
    }

    MagicVerdict ask(const QByteArray &head)
    {
        const std::lock_guard<std::mutex> lock(mutex_);  // a magic_t serves one call at a time
        if (!cookie_)
            return {MagicVerdict::Kind::Failed, problem_};
        magic_setflags(cookie_, kEncodingFlags);
        const char *encoding = magic_buffer(cookie_, head.constData(), size_t(head.size()));
        if (!encoding)
            return failed();
        if (qstrcmp(encoding, "binary") != 0)
            return {MagicVerdict::Kind::Text, {}};
        magic_setflags(cookie_, kFlags);
        const char *description = magic_buffer(cookie_, head.constData(), size_t(head.size()));
        if (!description)
            return failed();
        const QString words = QString::fromUtf8(description);
        if (words == QLatin1String("data") || words.startsWith(QLatin1String("very short file")))
            return {};
        return {MagicVerdict::Kind::Named, words};
    }

private:
    Library()
    {
        problem_ = readDatabase();
        if (!problem_.isEmpty())
            return;
        cookie_ = magic_open(kFlags);
        void *buffers[] = {database_.data()};
        size_t sizes[] = {size_t(database_.size())};
        if (cookie_ && magic_load_buffers(cookie_, buffers, sizes, 1) != 0) {
            problem_ = QStringLiteral("the list of kinds of file it ships, %1, is damaged (%2)")
                           .arg(path_, QString::fromUtf8(magic_error(cookie_)));
            magic_close(cookie_);
            cookie_ = nullptr;
        } else if (!cookie_) {
            problem_ = QStringLiteral("libmagic could not be started");
        }
    }
    ~Library()
    {
        if (cookie_)
            magic_close(cookie_);
    }

    QString readDatabase()
    {
        const QString folder = platform::programFolder();
        QString problem;
        for (const char *place : kDatabasePlaces) {
            path_ = folder + QLatin1Char('/') + QLatin1String(place);
            platform::OpenFailure failure;
            const platform::NativeFile file = platform::NativeFile::open(path_, platform::Purpose::Load, failure);
            if (!failure.ok()) {
                if (problem.isEmpty())
                    problem = failure.error.failed() ? platform::describe(failure.error) : QStringLiteral("it is missing");
                continue;
            }
            qint64 size = 0;
            platform::SystemError error = file.size(size);
            if (!error.failed()) {
                database_.resize(int(size));
                const platform::Transfer read = file.readAt(0, database_.data(), size);
                error = read.error;
                if (!error.failed() && read.done == size)
                    return {};
            }
            return QStringLiteral("the list of kinds of file it ships, %1, cannot be read (%2)")
                .arg(path_, error.failed() ? platform::describe(error) : QStringLiteral("it ended early"));
        }
        return QStringLiteral("the list of kinds of file it ships, magic.mgc, is not beside the program nor in "
                              "%1/../share/thalorim-editor (%2); install the editor again")
            .arg(folder, problem);
    }

    MagicVerdict failed() const
    {
        return {MagicVerdict::Kind::Failed,
                QStringLiteral("libmagic could not tell its kind (%1)").arg(QString::fromUtf8(magic_error(cookie_)))};
    }

    std::mutex mutex_;
    QByteArray database_;  // libmagic reads it in place for as long as the cookie lives
    QString path_;
    QString problem_;
    magic_t cookie_ = nullptr;
};

} // namespace

MagicVerdict askMagic(const QByteArray &head)
{
    return Library::instance().ask(head.left(kMagicHeadLength));
}

} // namespace formats
