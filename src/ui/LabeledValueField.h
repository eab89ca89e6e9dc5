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
    // A held field keeps its text to itself until released (FieldTextHold).
    void setHeld(bool held);
    QLabel *label() const { return m_label; }
    QLineEdit *edit() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showText();

    QLabel *m_label;
    QLineEdit *m_edit;
    int m_labelWidth;
    QString m_text;
    bool m_textShown = true;
    bool m_held = false;
};

// Holds the fields' texts while a poll writes them one reply after another, so that the window
// repaints them together once instead of after every reply.
class FieldTextHold {
public:
    explicit FieldTextHold(const QList<LabeledValueField *> &fields);
    ~FieldTextHold() { release(); }
    FieldTextHold(const FieldTextHold &) = delete;
    FieldTextHold &operator=(const FieldTextHold &) = delete;
    // Shows what the fields were given meanwhile.
    void release();

private:
    QList<LabeledValueField *> m_fields;
};
