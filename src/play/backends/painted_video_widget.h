#pragma once

#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// A child of the picture area that paints its sink's frames itself,
// stretched to its size, into the window's own surface. QVideoWidget draws
// through a native window of its own: under Wayland that is an OpenGL
// surface of its own, which a compositor without EGL (software rendering)
// never shows.
class PaintedVideoWidget final : public QWidget {
    Q_OBJECT
public:
    explicit PaintedVideoWidget(QWidget* parent);

    // Where the player delivers the frames; owned by the widget.
    QVideoSink* videoSink() const { return m_Sink; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoSink* m_Sink;
    QVideoFrame m_Frame;  // the latest, drawn at the next paint
};
