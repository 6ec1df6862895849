/*
 * Builds the two centred texts and the money row. The money box is bound to its field through the
 * shared boxes, so loading and saving reach it without further code here.
 */
#include "ui/general_page.h"

#include "fields/field_map.h"
#include "ui/field_boxes.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/page_context.h"
#include "ui/twips.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QLabel *newCentredLabel(QWidget *parent, const char *name, const char *text)
{
    QLabel *label = newLabel(parent, name, QString::fromLatin1(text), Qt::AlignHCenter, LabelLines::Wrapped);
    label->setFont(fonts::large());
    return label;
}

} // namespace

GeneralPage::GeneralPage(const PageContext &context, QWidget *tabs)
    : QWidget(tabs)
{
    QLabel *lblWelcome = newCentredLabel(this, "lblWelcome", texts::kWelcome);
    QLabel *lblRead = newCentredLabel(this, "lblRead", texts::kReadFirst);
    QLabel *lblMoney = newLabel(this, "lblMoney", QString::fromLatin1(texts::kMoney));
    QLineEdit *txtMoney = context.boxes.addBox(this, QStringLiteral("txtMoney"),
                                               fields::fieldIndexOf(fields::Owner::Money, 0));

    // Left, top, width and height are in twips, 1440 to the inch: at 96 dpi the width of 2535
    // comes to 169 pixels.
    place(lblWelcome, 1560, 600, 2535, 975);
    place(lblRead, 1560, 1800, 2535, 495);
    place(lblMoney, 1680, 3240, 615, 255);
    place(txtMoney, 2520, 3240, 1215, 285);

    lblMoney->setBuddy(txtMoney);
}
