#include "ui/tab_control.h"

#include <QChildEvent>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace {

// All tabs share the row equally, so the row never needs scroll arrows.
class EqualTabBar final : public QTabBar {
public:
    explicit EqualTabBar(QWidget *parent) : QTabBar(parent) {}

protected:
    QSize tabSizeHint(int index) const override
    {
        const int tabs = qMax(count(), 1);
        const int extra = index < width() % tabs ? 1 : 0;
        return {width() / tabs + extra, height()};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

// The default padding beside a tab's caption is too wide for six tabs in a
// row of this width; a narrower one keeps every caption whole.
class TabRowStyle final : public QProxyStyle {
public:
    explicit TabRowStyle(QObject *parent) { setParent(parent); }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TabControl::TabControl(QWidget *parent)
    : QWidget(parent), tabBar_(new EqualTabBar(this))
{
    tabBar_->setStyle(new TabRowStyle(tabBar_));
    tabBar_->setObjectName(QStringLiteral("tabBar"));
    tabBar_->setExpanding(true);
    tabBar_->setUsesScrollButtons(false);
    tabBar_->setElideMode(Qt::ElideNone);
    tabBar_->setDrawBase(false);
    connect(tabBar_, &QTabBar::currentChanged, this, &TabControl::showPage);
}

QWidget *TabControl::addPage(const QString &caption)
{
    return addPage(new QWidget(this), caption);
}

QWidget *TabControl::addPage(QWidget *page, const QString &caption)
{
    page->setParent(this);
    page->setGeometry(rect());
    page->installEventFilter(this);
    // Elements standing in the row of tabs must stay inside the page's mask.
    for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
    page->setVisible(false);
    pages_.append(page);
    tabBar_->addTab(caption);
    return page;
}

QWidget *TabControl::page(int index) const
{
    return pages_.value(index);
}

int TabControl::count() const
{
    return pages_.size();
}

int TabControl::currentIndex() const
{
    return current_;
}

void TabControl::setCurrentIndex(int index)
{
    tabBar_->setCurrentIndex(index);
}

QTabBar *TabControl::tabBar() const
{
    return tabBar_;
}

void TabControl::setTabRowHeight(int pixels)
{
    tabRowHeight_ = pixels;
    layOutChildren();
}

int TabControl::tabRowHeight() const
{
    return tabRowHeight_;
}

bool TabControl::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    if (pages_.contains(widget)) {
        if (event->type() == QEvent::Show)
            updateMask(widget);
        if (event->type() == QEvent::ChildAdded) {
            // Elements standing in the row of tabs must stay inside the page's mask.
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // A hidden page gets its mask when it is shown; building the window
        // moves every element once, and each mask costs a region walk.
        if (QWidget *page = widget->parentWidget(); pages_.contains(page) && page->isVisible())
            updateMask(page);
        break;
    default:
        break;
    }
    return false;
}

void TabControl::paintEvent(QPaintEvent * /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame pane;
    pane.initFrom(this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    pane.rect = QRect(0, tabRowHeight_ - overlap, width(), height() - tabRowHeight_ + overlap);
    pane.shape = tabBar_->shape();
    pane.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    pane.tabBarSize = tabBar_->size();
    pane.tabBarRect = tabBar_->geometry();
    pane.selectedTabRect = tabBar_->tabRect(current_);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, pane);
}

void TabControl::resizeEvent(QResizeEvent * /*event*/)
{
    layOutChildren();
}

void TabControl::showPage(int current)
{
    const int previous = current_;
    current_ = current;
    // Show the new page before hiding the old one, so the focus can move onto it.
    if (QWidget *shown = page(current))
        shown->setVisible(true);
    for (int i = 0; i < pages_.size(); ++i) {
        if (i != current)
            pages_[i]->setVisible(false);
    }
    update();
    emit currentChanged(current, previous);
}

void TabControl::layOutChildren()
{
    tabBar_->setGeometry(0, 0, width(), tabRowHeight_);
    for (QWidget *page : qAsConst(pages_)) {
        page->setGeometry(rect());
        if (page->isVisible())
            updateMask(page);
    }
}

// A page lets clicks on the tabs through, except where its own elements
// stand in the row of tabs.
void TabControl::updateMask(QWidget *page)
{
    const QRect row(0, 0, page->width(), tabRowHeight_);
    QRegion region(page->rect());
    region -= row;
    const auto children = page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (!child->isHidden())
            region += child->geometry() & row;
    }
    page->setMask(region);
}
