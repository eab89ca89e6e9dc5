/*
 * Builds a fixed-size dialog holding a read-only combo box of ports and OK and Cancel buttons, OK
 * accepting and Cancel rejecting. Each entry carries its port number as item data, which
 * selectPort looks up, while selectedPort reads the number back from the entry's text. Each time
 * the dialog is shown, it centres itself on the primary screen and puts focus on OK.
 */
#include "serial/PickPortDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

// Customizing the hints with only the title hint asks for a title bar without the usual window
// buttons.
TformPickPort::TformPickPort(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("formPickPort"));
    setWindowTitle(QStringLiteral("Select Serial Port"));

    GroupBox1 = new QGroupBox(QStringLiteral("Serial Port"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    listPorts = new QComboBox(GroupBox1);
    listPorts->setObjectName(QStringLiteral("listPorts"));
    listPorts->setEditable(false);
    listPorts->setMinimumWidth(200);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(listPorts);

    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // With auto-default off, Enter still means OK while Cancel has the focus.
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TformPickPort::addPort(int n, const QString &devicePath)
{
    QString text = QStringLiteral("COM%1").arg(n);
    if (!devicePath.isEmpty())
        text += QStringLiteral("  ") + devicePath;
    listPorts->addItem(text, n);
}

void TformPickPort::selectPort(int n)
{
    // findData gives -1 for a number that is not listed, and index -1 leaves nothing selected.
    listPorts->setCurrentIndex(listPorts->findData(n));
}

int TformPickPort::selectedPort() const
{
    // The number is the digits after "COM" in the entry, whatever is shown beside them.
    const QString text = listPorts->currentText();
    if (listPorts->currentIndex() < 0 || !text.startsWith(QLatin1String("COM")))
        return 0;
    // For example, "COM12  /dev/ttyUSB0" stops i at 5 and reads "12". "COM" with no digits gives
    // an empty string, which fails toInt and yields 0.
    int i = 3;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    bool ok = false;
    const int n = text.mid(3, i - 3).toInt(&ok);
    return ok ? n : 0;
}

void TformPickPort::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    OKBtn->setFocus();
}
