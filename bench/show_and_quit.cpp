#include "bench/show_and_quit.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

class QuitWhenShown final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (!reported_ && event->type() == QEvent::Expose && window && window->isExposed()) {
            reported_ = true;
            // Queued: the widget paints inside the expose event, after this filter.
            QMetaObject::invokeMethod(this, &QuitWhenShown::report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    bool reported_ = false;
};

} // namespace

int showAndQuit(QWidget &window)
{
    // The native window must exist before show(), or its first expose could pass unseen.
    window.winId();
    QuitWhenShown watcher;
    window.windowHandle()->installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}
