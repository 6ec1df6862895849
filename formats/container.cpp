/*
 * Refuses to rewrite an uncompressed file: debug builds assert, others return a problem and leave
 * the output untouched.
 */
#include "formats/container.h"

namespace formats {

QString PlainFile::rewritten(qint64, const QByteArray &, QByteArray &) const
{
    Q_ASSERT_X(false, "PlainFile::rewritten", "an uncompressed file is saved in place");
    return QStringLiteral("it is saved in place, not rewritten");
}

} // namespace formats
