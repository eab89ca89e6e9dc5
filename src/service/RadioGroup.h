#pragma once
// A captioned group of radio buttons, one per item, of which exactly one is selected.
// clicked() follows every change of the selected item, by the operator or by code.
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton *item(int index) const { return m_items.at(index); }

signals:
    void clicked(int index);

private:
    QList<QRadioButton *> m_items;
};
