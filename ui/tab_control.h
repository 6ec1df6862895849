#pragma once
// A tab control whose pages cover the whole control, row of tabs included:
// elements on a page are placed from the control's top-left corner and may
// reach up into the row of tabs. Only the current page is shown.

#include <QList>
#include <QWidget>

class QTabBar;

class TabControl final : public QWidget {
    Q_OBJECT

public:
    explicit TabControl(QWidget *parent = nullptr);

    // A new page at the end, captioned on its tab; its children are placed
    // in the control's coordinates.
    QWidget *addPage(const QString &caption);
    // The same, for a page built beforehand with the control as its parent.
    QWidget *addPage(QWidget *page, const QString &caption);
    QWidget *page(int index) const;
    int count() const;

    int currentIndex() const;
    void setCurrentIndex(int index);

    QTabBar *tabBar() const;

    // Height of the row of tabs, in pixels.
    void setTabRowHeight(int pixels);
    int tabRowHeight() const;

signals:
    void currentChanged(int current, int previous);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage(int current);
    void layOutChildren();
    void updateMask(QWidget *page);

    QTabBar *tabBar_;
    QList<QWidget *> pages_;
    int current_ = -1;
    int tabRowHeight_ = 0;
};
