#include "ui/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace {

// The one local file a drag carries, or nothing for anything else.
std::optional<QString> draggedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    return urls.first().toLocalFile();
}

} // namespace

FileDrop::FileDrop(QWidget *window, std::function<void(const QString &path)> load)
    : QObject(window), load_(std::move(load))
{
    window->setAcceptDrops(true);
    // Text boxes take drops themselves and would paste the file's address;
    // a file dropped anywhere on the window must load instead.
    window->installEventFilter(this);
    for (QWidget *child : window->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool FileDrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!draggedFile(drag->mimeData()))
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const std::optional<QString> path = draggedFile(drop->mimeData());
        if (!path)
            break;
        drop->acceptProposedAction();
        load_(*path);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
