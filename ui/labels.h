#pragma once
// The static texts of both windows.

#include <Qt>

class QLabel;
class QString;
class QWidget;

// Whether a label's caption stays on one line or wraps within its width.
enum class LabelLines { One, Wrapped };

// A label named `name`, its text set at the top of the label. A one-line
// label keeps its caption on that line: a few captions run a pixel wider than
// their label in this face, and wrapping would push their last word below the
// label, out of sight.
QLabel *newLabel(QWidget *parent, const char *name, const QString &text,
                 Qt::Alignment alignment = Qt::AlignLeft, LabelLines lines = LabelLines::One);
