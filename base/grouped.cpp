/*
 * Formats with a fixed US English locale, never the system's.
 */
#include "base/grouped.h"

#include <QLocale>

namespace base {

QString grouped(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

} // namespace base
