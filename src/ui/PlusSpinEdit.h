#pragma once
// TPlusSpinEdit: a numeric control that shows a value as a right-aligned row of digits and
// lets the operator change it one digit position at a time.
//
// Contract for the rest of the program (the implementation may add, never rename):
//   setValue(v)   the property write: clamps, raises OnChange/changed() when the stored value changes
//   setValueQuietly(v)   stores without raising OnChange
//   setMinValue / setMaxValue / setIncrement / setDecimals / setLeadingDigits /
//   setThousandSeparator / setBase / setAutoSize / setBorderStyle / setEditorEnabled /
//   setTrackSpin / setSpinEnabled / setEnterRequired, with getters of the property names.
#include <QWidget>
#include <QRect>
#include <QVector>
#include <functional>

class QAbstractButton;
class QTimer;
class TPlusSpinArrowButton;

class TPlusSpinEdit : public QWidget {
    Q_OBJECT
public:
    enum TBorderStyle { bsNone = 0, bsSingle = 1 };

    explicit TPlusSpinEdit(QWidget *owner = nullptr);
    ~TPlusSpinEdit() override;

    double Value() const;
    void setValue(double v);
    void setValueQuietly(double NewValue);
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

    // The value this control would hold after v was typed: rounded to its decimals as it shows
    // them, then kept within its limits.
    double ValueItCanHold(double v) const;
    qint64 IntValue() const;
    void setIntValue(qint64 v);
    QString Text() const;
    void RightZero();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    // Moves the selection to the digit of exponent n (0 units, 1 tens, -1 first decimal).
    void SelectDigit(int n);
    int IncExponent() const { return fIncExponent; }
    // The cell of the selected digit, in widget coordinates.
    QRect FocusRect() const { return fFocusRect; }
    int DigitWidth() const { return fDigitWidth; }
    bool Spinning() const { return fSpinning; }
    void StepUp();
    void StepDown();
    QAbstractButton *UpButton() const;
    QAbstractButton *DownButton() const;
    QTimer *RepeatTimer() const { return fTimer; }
    // The auto-repeat timer's action; public so that a test can drive the repeat without waiting.
    void RepeatTimerTimer();

    // Strict parse of digits of the base with an optional leading "-" and at most one ".";
    // digits beyond the range of a double give the largest double; on failure returns false and
    // sets *error to "Not a valid number".
    static bool ParseDigits(const QString &text, quint8 base, double &result, QString *error = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Raised after the stored value changed; the changed() signal fires at the same moment.
    std::function<void(TPlusSpinEdit *sender)> OnChange;
    std::function<void(TPlusSpinEdit *sender)> OnSetIncrement;

signals:
    void changed(TPlusSpinEdit *sender);
    void incrementChanged(TPlusSpinEdit *sender);

protected:
    virtual void Change();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Step { Up, Down };

    void ButtonPressed(Step step);
    void ButtonReleased();
    void BeginSpin();
    void EndSpin();
    void TypeDigit(QChar c);
    void SelectDigitAt(int x);
    void UpdateFocusPosition();
    void LayoutDisplay();
    void DoAutoSize();
    void UpdateFocusPolicy();
    bool Greyed() const;
    int FrameWidth() const;
    int ButtonWidth() const;
    int TopDigitExponent(double v) const;
    int MaxExponent() const;
    double Power(int n) const;
    QString DisplayText() const;

    double fMinValue = 0;
    double fMaxValue = 0;
    double fValue = 0;
    double fIncrement = 1.0;
    double fSavedIncrement = 0;
    int fDecimals = 2;
    int fLeading = 0;
    bool fAutoSize = true;
    bool fTrackSpin = true;
    bool fModified = false;
    bool fEditorEnabled = true;
    TBorderStyle fBorderStyle = bsSingle;
    QChar fThousandSep;
    quint8 fBase = 10;
    bool fEnabled = true;
    bool fEnterReq = false;
    int fIncExponent = 0;
    int fDigitWidth = 0;
    int fDigitHeight = 0;
    int fCapXStart = 0;
    int fCapXStop = 0;
    int fCapYStart = 0;
    int fFocusIndex = 0; // 0-based index into fText
    TPlusSpinArrowButton *fUpButton = nullptr;
    TPlusSpinArrowButton *fDownButton = nullptr;
    QRect fFocusRect;
    bool fSpinning = false;
    QChar fInternalThousandSep;
    QTimer *fTimer = nullptr;
    Step fTimerStep = Step::Up;

    // The text as laid out: its characters, the exponent of each digit (a marker for other
    // characters) and the left x of each character from fCapXStart (one entry more than characters).
    QString fText;
    QVector<int> fCharExponent;
    QVector<int> fCharX;
};
