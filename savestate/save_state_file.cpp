#include "savestate/save_state_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace savestate {

namespace {

QString quoted(const QString &path) { return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'); }

QString loadError(const QString &path, const QString &problem)
{
    return QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem);
}

QString saveError(const QString &path, const QString &problem)
{
    return QStringLiteral("Could not save %1: %2.").arg(quoted(path), problem);
}

// For failures after the checks: the user should know nothing was lost.
QString saveFailure(const QString &path, const QString &problem)
{
    return saveError(path, problem) + QStringLiteral(" The file was left as it was.");
}

QString tooShort(qint64 size)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("it is only %1 %2 long, too short for a save state (at least %3 bytes)")
        .arg(english.toString(size), size == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
             english.toString(kMinimumFileSize));
}

QString cannotRead(const QFile &file)
{
    return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
}

// Reads the whole file; on failure returns nothing and sets `problem`.
std::optional<QByteArray> readWhole(const QString &path, QString &problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = cannotRead(file);
        return std::nullopt;
    }
    const qint64 expected = file.size();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != expected) {
        problem = cannotRead(file);
        return std::nullopt;
    }
    file.close();
    if (bytes.size() < kMinimumFileSize) {
        problem = tooShort(bytes.size());
        return std::nullopt;
    }
    return bytes;
}

// What keeps a path from being a save state at all, or an empty string.
QString notAFile(const QFileInfo &info, bool saving)
{
    if (!info.exists())
        return saving ? QStringLiteral("the file no longer exists") : QStringLiteral("the file does not exist");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    // Devices and pipes would never end a read of the whole file.
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    return {};
}

} // namespace

FieldValues fieldsFromBytes(const QByteArray &bytes)
{
    Q_ASSERT(bytes.size() >= kMinimumFileSize);
    FieldValues values{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        quint32 value = 0;
        for (int b = 0; b < f.width; ++b)
            value |= quint32(quint8(bytes[f.offset + b])) << (8 * b);
        values[i] = value;
    }
    return values;
}

void putFields(QByteArray &bytes, const FieldValues &values)
{
    Q_ASSERT(bytes.size() >= kMinimumFileSize);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        for (int b = 0; b < f.width; ++b)
            bytes[f.offset + b] = char((values[i] >> (8 * b)) & 0xFFu);
    }
}

ReadResult readFields(const QString &path)
{
    ReadResult result;
    const QString problem = notAFile(QFileInfo(path), false);
    if (!problem.isEmpty()) {
        result.error = loadError(path, problem);
        return result;
    }
    QString readProblem;
    const std::optional<QByteArray> bytes = readWhole(path, readProblem);
    if (!bytes) {
        result.error = loadError(path, readProblem);
        return result;
    }
    result.values = fieldsFromBytes(*bytes);
    return result;
}

QString checkSaveTarget(const QString &path)
{
    const QFileInfo info(path);
    const QString problem = notAFile(info, true);
    if (!problem.isEmpty())
        return saveError(path, problem);
    // Checked on the bit itself: for root, open() ignores it and would write anyway.
    if (!info.permissions().testFlag(QFileDevice::WriteOwner))
        return saveError(path, QStringLiteral("the file is read-only"));

    QFile file(path);
    // ExistingOnly: a check must never create the file, and ReadWrite never truncates.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        return saveError(path,
                         QStringLiteral("it cannot be opened for reading and writing (%1)").arg(file.errorString()));
    }
    const qint64 size = file.size();
    file.close();
    if (size < kMinimumFileSize)
        return saveError(path, tooShort(size));
    return {};
}

QString writeFields(const QString &path, const FieldValues &values)
{
    const QString refusal = checkSaveTarget(path);
    if (!refusal.isEmpty())
        return refusal;

    // Replacing a symbolic link would turn it into a plain file; write where it points.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return saveFailure(path, QStringLiteral("the file no longer exists"));

    QString problem;
    std::optional<QByteArray> bytes = readWhole(target, problem);
    if (!bytes)
        return saveFailure(path, problem);
    putFields(*bytes, values);

    // QSaveFile gives the new file the permissions of the one it replaces.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return saveFailure(path, file.errorString());
    if (file.write(*bytes) != bytes->size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return saveFailure(path, reason);
    }
    if (!file.commit())
        return saveFailure(path, file.errorString());
    return {};
}

} // namespace savestate
