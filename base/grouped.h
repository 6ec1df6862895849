#pragma once
// Numbers in messages as an English reader writes them: "131,072", whatever
// the user's locale; every layer's sentences are English.

#include <QString>
#include <QtGlobal>

namespace base {

QString grouped(qint64 n);

} // namespace base
