#pragma once
// One status tile: a bevelled panel holding a round indicator and a caption. The indicator is
// filled red while its status bit is set and white while it is clear.
#include <QColor>
#include <QFrame>
#include <QWidget>

class QLabel;

// The main window's row of status tiles, one per bit of the status word's low 14.
constexpr int StatusTileCount = 14;

class StatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StatusIndicator(QWidget *parent = nullptr);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &colour);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::white;
};

class StatusTile : public QFrame {
    Q_OBJECT
public:
    static QColor litColour() { return QColor(255, 0, 0); }
    static QColor unlitColour() { return QColor(255, 255, 255); }

    StatusTile(const QString &caption, QWidget *parent = nullptr);

    void setLit(bool lit);
    bool isLit() const;
    void setCaption(const QString &caption);
    QString caption() const;

    StatusIndicator *indicator() const { return m_indicator; }
    QLabel *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    StatusIndicator *m_indicator;
    QLabel *m_label;
};
