#pragma once
// TPlusSpinEdit: a numeric control that shows a value as a right-aligned row of digits and
// lets the operator change it one digit position at a time.
//
// Contract for the rest of the program (the implementation may add, never rename):
//   setValue(v)   the property write: clamps, raises OnChange/changed() when the stored value changes
//   SetValue(v)   stores without raising OnChange
//   setMinValue / setMaxValue / setIncrement / setDecimals / setLeadingDigits /
//   setThousandSeparator / setBase / setAutoSize / setBorderStyle / setEditorEnabled /
//   setTrackSpin / setSpinEnabled / setEnterRequired, with getters of the property names.
#include <QWidget>
#include <functional>

class TPlusSpinEdit : public QWidget {
    Q_OBJECT
public:
    enum TBorderStyle { bsNone = 0, bsSingle = 1 };

    explicit TPlusSpinEdit(QWidget *owner = nullptr);
    ~TPlusSpinEdit() override;

    double Value() const;
    void setValue(double v);
    void SetValue(double NewValue);
    double MinValue() const;
    void setMinValue(double v);
    double MaxValue() const;
    void setMaxValue(double v);
    double Increment() const;
    void setIncrement(double v);
    int Decimals() const;
    void setDecimals(int d);
    int LeadingDigits() const;
    void setLeadingDigits(int d);
    QChar ThousandSeparator() const;
    void setThousandSeparator(QChar c);
    quint8 Base() const;
    void setBase(quint8 b);
    bool AutoSize() const;
    void setAutoSize(bool on);
    TBorderStyle BorderStyle() const;
    void setBorderStyle(TBorderStyle s);
    bool EditorEnabled() const;
    void setEditorEnabled(bool on);
    bool TrackSpin() const;
    void setTrackSpin(bool on);
    // The control's own Enabled property (grey digits and arrows when false).
    bool SpinEnabled() const;
    void setSpinEnabled(bool on);
    bool EnterRequired() const;
    void setEnterRequired(bool on);

    qint64 IntValue() const;
    void setIntValue(qint64 v);
    QString Text() const;
    void RightZero();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    // Raised after the stored value changed; the changed() signal fires at the same moment.
    std::function<void(TPlusSpinEdit *sender)> OnChange;
    std::function<void(TPlusSpinEdit *sender)> OnSetIncrement;

signals:
    void changed(TPlusSpinEdit *sender);
    void incrementChanged(TPlusSpinEdit *sender);

protected:
    virtual void Change();
};
