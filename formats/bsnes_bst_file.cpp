/*
 * Unpacks a loose state once, at construction; a rewrite lays the new bytes over a copy of that
 * content and packs the whole again, leaving the object unchanged.
 */
#include "formats/bsnes_bst_file.h"

#include <utility>

namespace formats {

BsnesBstFile::BsnesBstFile(QByteArray file)
    : state_(std::move(file))
{
    if (!state_.problem().isEmpty())
        problem_ = QStringLiteral("it is a standalone bsnes save state (.bst), but it %1").arg(state_.problem());
}

QString BsnesBstFile::rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const
{
    QByteArray content = state_.content().bytes();
    content.replace(int(offset), int(bytes.size()), bytes);
    file = state_.repacked(content);
    return {};
}

} // namespace formats
