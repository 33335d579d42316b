#pragma once

#include <QPushButton>

#include "widgets/color_ref.h"

class QPainter;

// Owner-draw item state bits, as the painting reads them.
inline constexpr unsigned ODS_SELECTED = 0x0001;
inline constexpr unsigned ODS_DISABLED = 0x0004;
inline constexpr unsigned ODS_FOCUS = 0x0010;

// The window's push button that paints itself: a solid face, a shaded bevel,
// a centred caption, a second caption colour while disabled, a dotted focus
// rectangle and a thin sunken frame while held down with the focus.
class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(const QString& caption, QWidget* parent = nullptr);

    // Paints the whole button into `outer` for the given ODS_* state bits.
    void DrawItem(QPainter& painter, const QRect& outer, unsigned state) const;

    // ODS_* bits of the button as it is now (down, disabled, focused).
    unsigned ItemState() const;

    bool IsSetUp() const { return m_SetUp; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend int SetupButton(CColorButton*& button, int id, QWidget* parent, COLORREF face,
                           COLORREF text, COLORREF disabled, int bevel);

    COLORREF m_TextColor = 0;
    COLORREF m_FaceColor = 0;
    COLORREF m_DisabledColor = 0;
    int m_Bevel = 0;
    bool m_SetUp = false;  // until then the button looks like a plain push button
};

// Binds `button` to `parent`'s control `id`, which the window created as an
// owner-drawn (colour) button, and stores the colours and the bevel width
// (positive raised, negative sunken, 0 none). Returns 1, or 0 with nothing
// stored when there is no such colour button.
int SetupButton(CColorButton*& button, int id, QWidget* parent, COLORREF face, COLORREF text,
                COLORREF disabled, int bevel);

// The drawing steps, on any painter; rectangles are the item's outer edges.
void FillSolid(QPainter& painter, const QRect& rect, COLORREF color);
void DrawBevel(QPainter& painter, const QRect& rect, int width);
void DrawLabel(QPainter& painter, const QRect& rect, const QString& caption, COLORREF color);
void DrawFocusRect(QPainter& painter, const QRect& rect);
