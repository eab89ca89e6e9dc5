/*
 * Shows one pixmap from a frame list, scaled to the whole widget, and advances it on a repeating
 * timer while animating.
 */
#include "ui/AnimatedPicture.h"

#include <QPainter>

AnimatedPicture::AnimatedPicture(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(FrameInterval);
    connect(&m_timer, &QTimer::timeout, this, &AnimatedPicture::advance);
}

void AnimatedPicture::setFrames(const QVector<QPixmap> &frames)
{
    m_frames = frames;
    m_current = 0;
    update();
}

void AnimatedPicture::setFrame(int frame)
{
    if (frame < 0 || frame >= m_frames.size() || frame == m_current)
        return;
    m_current = frame;
    update();
    emit frameChanged(m_current);
}

void AnimatedPicture::start()
{
    // One frame or none gives nothing to step through, so the timer stays off.
    if (m_frames.size() > 1)
        m_timer.start();
}

void AnimatedPicture::stop()
{
    m_timer.stop();
}

void AnimatedPicture::advance()
{
    // Wraps from the last frame back to the first; setFrame then repaints and emits frameChanged.
    setFrame((m_current + 1) % m_frames.size());
}

void AnimatedPicture::paintEvent(QPaintEvent *)
{
    if (m_frames.isEmpty())
        return;
    QPainter p(this);
    p.drawPixmap(rect(), m_frames.at(m_current));
}
