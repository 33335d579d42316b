#pragma once

#include <QObject>

class QAbstractSlider;

// Scroll codes of a horizontal slider notification.
enum TrackbarCode : int {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8,
};

// Turns what the user does to a slider into scroll codes: a page step gives
// TB_PAGEUP (down the range) or TB_PAGEDOWN, a drag TB_THUMBTRACK, an arrow
// key TB_LINEUP or TB_LINEDOWN, Home and End TB_TOP and TB_BOTTOM, the end of
// a drag TB_THUMBPOSITION then TB_ENDTRACK, the end of a key press or page
// click TB_ENDTRACK. Programmatic position changes raise nothing.
class TrackbarNotifier : public QObject {
    Q_OBJECT
public:
    // Lives as a child of `slider`.
    explicit TrackbarNotifier(QAbstractSlider* slider);

signals:
    // `position` is where the slider stands once the action has taken effect.
    void scrolled(int code, int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAction(int action);

    QAbstractSlider* m_Slider;
};
