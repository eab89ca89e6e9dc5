#pragma once
// A read-only measured value with its label to the left: borderless, on the group's
// background, never focused. Its group is disabled, so the palette keeps the text black.
#include <QWidget>

class QLabel;
class QLineEdit;

class LabeledValueField : public QWidget {
    Q_OBJECT
public:
    LabeledValueField(const QString &labelText, const QString &text, int labelWidth, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLabel *label() const { return m_label; }
    QLineEdit *edit() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    int m_labelWidth;
};
