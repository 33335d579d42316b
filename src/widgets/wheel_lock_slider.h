#pragma once

#include <QSlider>

// A slider that the mouse wheel never moves: the quality and position
// sliders, where a stray wheel turn over the window must not change the
// encoding quality or jump within a playing file.
class CWheelLockSlider : public QSlider {
    Q_OBJECT
public:
    explicit CWheelLockSlider(QWidget* parent = nullptr);

protected:
    // Taken and dropped here; the dialog itself does nothing with a wheel turn.
    void wheelEvent(QWheelEvent* event) override;
};
