#pragma once
// A state standalone bsnes keeps as a loose file (a game kept as a folder
// has no archive: <folder>/bsnes/states/Quick/Slot 1.bst and so on), packed
// as bsnes_packed_state.h says. Its content is the unpacked state; a save
// rewrites the file whole.

#include "formats/bsnes_packed_state.h"
#include "formats/container.h"

namespace formats {

class BsnesBstFile final : public Container {
public:
    // Check problem() before anything else.
    explicit BsnesBstFile(QByteArray file);

    const QString &problem() const { return problem_; }
    const ByteSource &content() const override { return state_.content(); }
    bool compressed() const override { return true; }
    QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const override;

private:
    BsnesPackedState state_;
    QString problem_;
};

} // namespace formats
