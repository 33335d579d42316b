#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// A dotted focus rectangle drawn inside a control, over its own painting,
// for controls whose style shows the focus faintly or not at all. It shows
// when the focus came by keyboard (Tab, Shift+Tab, a shortcut) and stays
// hidden when it came with a click, so that to the mouse the window looks
// as it always did. Focus coming back with the window keeps the mark it had.
class FocusMark : public QObject {
    Q_OBJECT
public:
    explicit FocusMark(QObject* parent = nullptr);

    // Draws the mark on `control` while it has the keyboard's focus.
    void Attach(QWidget* control);

    // The control the mark is on now, or null.
    QWidget* MarkedControl() const;

    // Pixels between the control's edge and the mark.
    static constexpr int Inset = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_Keyboard;  // took the focus by keyboard last
    QObject* m_Painting = nullptr;  // the surface whose own painting runs now
};
