#pragma once
// A picture that steps through its frames every 0.1 s while animating, in the window's own
// thread, and otherwise shows the frame it was set to.
#include <QPixmap>
#include <QTimer>
#include <QVector>
#include <QWidget>

class AnimatedPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameInterval = 100;

    explicit AnimatedPicture(QWidget *parent = nullptr);

    void setFrames(const QVector<QPixmap> &frames);
    int frameCount() const { return m_frames.size(); }
    int currentFrame() const { return m_current; }
    // Out-of-range frame numbers are ignored.
    void setFrame(int frame);
    void start();
    void stop();
    bool isAnimating() const { return m_timer.isActive(); }

signals:
    void frameChanged(int frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void advance();

    QVector<QPixmap> m_frames;
    int m_current = 0;
    QTimer m_timer;
};
