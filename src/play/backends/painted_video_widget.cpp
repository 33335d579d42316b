#include "play/backends/painted_video_widget.h"

#include <QPainter>
#include <QVideoSink>

PaintedVideoWidget::PaintedVideoWidget(QWidget* parent) : QWidget(parent), m_Sink(new QVideoSink(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Frames come from the backend's render thread; repaints of several
    // frames that arrive together are merged, the latest one drawn.
    connect(
        m_Sink, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame& frame) {
            m_Frame = frame;
            update();
        },
        Qt::QueuedConnection);
}

void PaintedVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_Frame.isValid()) {
        painter.fillRect(rect(), Qt::black);  // as the native video window before its first frame
        return;
    }
    QVideoFrame::PaintOptions options;
    options.backgroundColor = Qt::black;
    options.aspectRatioMode = Qt::IgnoreAspectRatio;
    m_Frame.paint(&painter, rect(), options);
}
