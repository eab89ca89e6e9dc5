#pragma once
// The "Select Serial Port" dialog that TDVComPort::Pick fills with the ports that opened.
#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;

class TformPickPort : public QDialog {
    Q_OBJECT
public:
    explicit TformPickPort(QWidget *parent = nullptr);

    // Adds the entry "COM" + n; the device path, when given, is shown beside it.
    void addPort(int n, const QString &devicePath = QString());
    // Selects the entry of port n, or none when it is not listed.
    void selectPort(int n);
    // The number of the selected entry, or 0 when nothing is selected.
    int selectedPort() const;

    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QGroupBox *GroupBox1;
    QComboBox *listPorts;

protected:
    void showEvent(QShowEvent *event) override;
};
