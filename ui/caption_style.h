#pragma once
// Buttons and check boxes whose caption is wider than the box break it over
// several lines, as the classic toolkit did, instead of cutting it off.

#include <QProxyStyle>

class CaptionStyle final : public QProxyStyle {
    Q_OBJECT

public:
    explicit CaptionStyle(QObject *parent = nullptr);

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                      bool enabled, const QString &text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// One style shared by every element that wraps its caption; it lives as long
// as the application.
QStyle *captionStyle();
