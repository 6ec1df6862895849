/*
 * Builds the fixed-size About window and gives the screen back to the main window in two ways.
 * "Back" shows the main window and only hides this one, so it can be shown again, while closing
 * passes through closeEvent() and then destroys this one. The main window is held by a QPointer,
 * so both ways skip it once it is gone.
 */
#include "ui/about_window.h"

#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "program_version.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

frmAbout::frmAbout(QWidget *mainWindow)
    : mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QString::fromLatin1(texts::kAboutTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(fonts::standard());
    // A twip is 1/1440 inch, so at 96 dots per inch 4095 by 3300 twips are 273 by 220 pixels.
    setFixedSize(twipsToPixels(4095, logicalDpiX()), twipsToPixels(3300, logicalDpiX()));

    createElements();
    connectHandlers();
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    // The main window is shown before the close is accepted; with no visible window left, Qt would
    // by default end the program.
    Form_Unload();
    event->accept();
}

void frmAbout::createElements()
{
    QLabel *lblStuff = newLabel(this, "lblStuff",
                                QString::fromLatin1(texts::kCreatedBy),
                                Qt::AlignLeft, LabelLines::Wrapped);
    QLabel *Label1 = newLabel(this, "Label1", QLatin1String(texts::kVersion) + QLatin1String(kProgramVersion),
                              Qt::AlignLeft, LabelLines::Wrapped);
    QLabel *Label2 = newLabel(this, "Label2",
                              QString::fromLatin1(texts::kContact),
                              Qt::AlignHCenter, LabelLines::Wrapped);
    QLabel *lblSig = newLabel(this, "lblSig", QString::fromLatin1(texts::kSignature), Qt::AlignHCenter, LabelLines::Wrapped);
    lblSig->setFont(fonts::signature());
    cmdBack = new QPushButton(QString::fromLatin1(texts::kBack), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setAutoDefault(false);

    place(lblStuff, 480, 120, 3015, 255);
    place(Label1, 1560, 720, 855, 255);
    place(Label2, 600, 1320, 2895, 615);
    place(lblSig, 1440, 2280, 1215, 375);
    place(cmdBack, 1560, 2880, 855, 375);

    // The only element that takes the focus, so the keys that press a button press "Back".
    cmdBack->setFocus();
}

void frmAbout::connectHandlers()
{
    connect(cmdBack, &QPushButton::clicked, this, &frmAbout::cmdBack_Click);
}

void frmAbout::cmdBack_Click()
{
    if (mainWindow_)
        mainWindow_->show();
    hide();
}

void frmAbout::Form_Unload()
{
    if (mainWindow_)
        mainWindow_->show();
}
