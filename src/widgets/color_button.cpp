/*
 * Paints push buttons in chosen colours with a bevelled edge. SetupButton finds the button by id
 * among a parent's controls, stores its colours and bevel width, and marks it set up; until then
 * Qt draws it as usual. Painting maps down, disabled and focus to ODS bits. It then draws a fill,
 * a bevel, a centred caption and a dotted focus outline using the shared free functions.
 */
#include "widgets/color_button.h"

#include <QPainter>

#include <cstdlib>

#include "widgets/control_id.h"

namespace {

// The caption buffer of the button holds 511 characters and a terminator.
constexpr int kCaptionLimit = 511;

// One edge of a ring: the pixels from (x1, y1) up to, not including, (x2, y2),
// along a row or a column.
void EdgeLine(QPainter& painter, int x1, int y1, int x2, int y2, COLORREF color)
{
    const QColor c = FromColorRef(color);
    if (y1 == y2 && x1 != x2) {
        // For a leftward edge the start is x2 + 1, so both directions cover x1 up to but not
        // including x2: x1 5 and x2 2 fill pixels 3 to 5.
        const int from = x1 < x2 ? x1 : x2 + 1;
        painter.fillRect(QRect(from, y1, std::abs(x2 - x1), 1), c);
    } else if (x1 == x2 && y1 != y2) {
        const int from = y1 < y2 ? y1 : y2 + 1;
        painter.fillRect(QRect(x1, from, 1, std::abs(y2 - y1)), c);
    }
}

}  // namespace

CColorButton::CColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
}

unsigned CColorButton::ItemState() const
{
    unsigned state = 0;
    if (isDown())
        state |= ODS_SELECTED;
    if (!isEnabled())
        state |= ODS_DISABLED;
    if (hasFocus())
        state |= ODS_FOCUS;
    return state;
}

void CColorButton::paintEvent(QPaintEvent* event)
{
    if (!m_SetUp) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    DrawItem(painter, rect(), ItemState());
}

void CColorButton::DrawItem(QPainter& painter, const QRect& outer, unsigned state) const
{
    const QRect inner = outer.adjusted(4, 4, -4, -4);
    const QString caption = text().left(kCaptionLimit);

    FillSolid(painter, outer, m_FaceColor);
    DrawBevel(painter, outer, m_Bevel);
    DrawLabel(painter, outer, caption, m_TextColor);

    // A focused, pressed button gets a fresh face, a one-ring sunken bevel and its label again,
    // then a second focus outline. The return means the disabled colour is used only without
    // focus.
    if (state & ODS_FOCUS) {
        DrawFocusRect(painter, inner);
        if (state & ODS_SELECTED) {
            FillSolid(painter, outer, m_FaceColor);
            DrawBevel(painter, outer, -1);
            DrawLabel(painter, outer, caption, m_TextColor);
            DrawFocusRect(painter, inner);
        }
        return;
    }
    if (state & ODS_DISABLED)
        DrawLabel(painter, outer, caption, m_DisabledColor);
}

int SetupButton(CColorButton*& button, int id, QWidget* parent, COLORREF face, COLORREF text,
                COLORREF disabled, int bevel)
{
    // Returns 0 and leaves `button` untouched when the control with that id is missing or is not a
    // CColorButton.
    auto* found = qobject_cast<CColorButton*>(FindControl(parent, id));
    if (found == nullptr)
        return 0;
    found->m_FaceColor = face;
    found->m_TextColor = text;
    found->m_DisabledColor = disabled;
    found->m_Bevel = bevel;
    found->m_SetUp = true;
    found->update();
    button = found;
    return 1;
}

void FillSolid(QPainter& painter, const QRect& rect, COLORREF color)
{
    painter.fillRect(rect, FromColorRef(color));
}

void DrawBevel(QPainter& painter, const QRect& rect, int width)
{
    // A positive width draws a raised bevel and a negative one a sunken bevel; the size is the
    // number of rings, and 0 draws none.
    const int n = std::abs(width);
    for (int i = 0; i < n; ++i) {
        // Edges as the item rectangle gives them: right and bottom lie just outside.
        const int left = rect.left() + i;
        const int top = rect.top() + i;
        const int right = rect.left() + rect.width() - i;
        const int bottom = rect.top() + rect.height() - i;

        COLORREF light = 0xFFFFFF;
        COLORREF dark = 0x808080;
        // One ring uses white and mid grey. Wider bevels shade by ring: PaletteGrey gets 255 then
        // 223 for the light colour and 127 then 85 for the dark one, for rings 0 and 1.
        if (n != 1) {
            light = PaletteGrey(192 + 63 / (i + 1));
            dark = PaletteGrey(255 / (i + 2));
        }
        COLORREF topLeft = light;
        COLORREF bottomRight = dark;
        if (width < 0) {
            topLeft = dark;
            bottomRight = light;
            if (n > 1 && i == n - 1)
                bottomRight = 0x010101;
        }
        EdgeLine(painter, left, top, right, top, topLeft);
        EdgeLine(painter, left, top, left, bottom, topLeft);
        // Bottom and right sit one pixel inside the exclusive bounds and start one pixel in, so
        // the left and top edges keep their corners.
        EdgeLine(painter, left + 1, bottom - 1, right, bottom - 1, bottomRight);
        EdgeLine(painter, right - 1, top + 1, right - 1, bottom, bottomRight);
    }
}

void DrawLabel(QPainter& painter, const QRect& rect, const QString& caption, COLORREF color)
{
    const QPen old = painter.pen();
    painter.setPen(FromColorRef(color));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, caption);
    painter.setPen(old);
}

void DrawFocusRect(QPainter& painter, const QRect& rect)
{
    // Every other pixel of the outline, inverted: drawing it twice restores the face.
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width() - 1;
    const int bottom = rect.top() + rect.height() - 1;
    if (right < left || bottom < top)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    auto dot = [&painter](int x, int y) {
        // Only pixels with even x + y are inverted. The bottom != top and right != left checks
        // keep a one-pixel line from being inverted twice and cancelling out.
        if (((x + y) & 1) == 0)
            painter.fillRect(QRect(x, y, 1, 1), Qt::black);
    };
    for (int x = left; x <= right; ++x) {
        dot(x, top);
        if (bottom != top)
            dot(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
        dot(left, y);
        if (right != left)
            dot(right, y);
    }
    painter.restore();
}
