#pragma once
// A save state dragged from a file manager onto a window loads as if the
// user had confirmed it in File > Load.

#include <QObject>

#include <functional>

class QWidget;

class FileDrop final : public QObject {
    Q_OBJECT

public:
    // Takes drops of one local file anywhere on the window and its elements.
    FileDrop(QWidget *window, std::function<void(const QString &path)> load);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QString &path)> load_;
};
