// Pixels of the colour button, painted into an image and grabbed from a real widget.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "widgets/color_button.h"
#include "widgets/control_id.h"

namespace {

constexpr COLORREF kFace = 0xFFFFFF;
constexpr COLORREF kText = 0x804000;      // red 0, green 64, blue 128
constexpr COLORREF kDisabled = 0x000080;  // red 128
// The size used for both painting and grabbing. Edge checks use column 30 and row 14, away from
// the corners.
constexpr int kW = 120;
constexpr int kH = 28;

QColor Grey(int level) { return QColor(level, level, level); }

struct Painted {
    QImage image;
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    // Counts exact colour matches. With the magenta fill, this shows whether any pixel was left
    // unpainted.
    int count(const QColor& c) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == c ? 1 : 0;
        return n;
    }
    // Caption pixels (smoothed text never hits the exact colour): tinted toward
    // the caption colour (0, 64, 128) or toward the disabled colour (128, 0, 0).
    int captionInk() const { return countIf([](const QColor& p) { return p.blue() - p.red() > 40; }); }
    // Requires red above both blue and green by more than 40. Greys have equal components and the
    // caption colour has no red, so neither is counted.
    int disabledInk() const
    {
        return countIf([](const QColor& p) { return p.red() - p.blue() > 40 && p.red() - p.green() > 40; });
    }
    template <class F>
    int countIf(F f) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += f(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }
};

class ColorButtonPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetupButton looks up id 1000 under parent, so the id is set first. It returns 1 when it
        // binds and writes the found button into bound, which must be this same object.
        SetControlId(button, 1000);
        CColorButton* bound = nullptr;
        ASSERT_EQ(SetupButton(bound, 1000, &parent, kFace, kText, kDisabled, 2), 1);
        ASSERT_EQ(bound, button);
    }
    // Paints straight into an image through DrawItem with a chosen state, without showing the
    // widget.
    Painted Paint(unsigned state, const QString& caption = QStringLiteral("녹음 시작"))
    {
        button->setText(caption);
        Painted p{QImage(kW, kH, QImage::Format_RGB32)};
        p.image.fill(Qt::magenta);  // anything left unpainted shows up
        QPainter painter(&p.image);
        button->DrawItem(painter, QRect(0, 0, kW, kH), state);
        return p;
    }

    QWidget parent;
    // parent owns the button through Qt's parent-child ownership, so it is deleted with the
    // fixture.
    CColorButton* button = new CColorButton(QStringLiteral("녹음 시작"), &parent);
};

TEST_F(ColorButtonPaint, RaisedBevelHasTwoRingsOfTheirGreyLevelsAroundAWhiteFace)
{
    const Painted p = Paint(0);
    EXPECT_EQ(p.count(Qt::magenta), 0);
    // outer ring: white top and left, grey 127 bottom and right
    EXPECT_EQ(p.at(30, 0), Grey(255));
    EXPECT_EQ(p.at(0, 14), Grey(255));
    EXPECT_EQ(p.at(30, kH - 1), Grey(127));
    EXPECT_EQ(p.at(kW - 1, 14), Grey(127));
    // inner ring: grey 223 top and left, grey 85 bottom and right
    EXPECT_EQ(p.at(30, 1), Grey(223));
    EXPECT_EQ(p.at(1, 14), Grey(223));
    EXPECT_EQ(p.at(30, kH - 2), Grey(85));
    EXPECT_EQ(p.at(kW - 2, 14), Grey(85));
    // corners: the top edge runs to the right end, the left edge to the bottom end
    EXPECT_EQ(p.at(kW - 1, 0), Grey(255));
    // At the corners the top and left edges win: top-right and bottom-left are white, and only the
    // bottom-right pixel takes the bottom-right grey.
    EXPECT_EQ(p.at(0, kH - 1), Grey(255));
    EXPECT_EQ(p.at(kW - 1, kH - 1), Grey(127));
    // face inside the rings, caption in its colour, no focus dots
    EXPECT_EQ(p.at(2, 2), Grey(255));
    EXPECT_EQ(p.at(4, 4), Grey(255));
    EXPECT_GT(p.captionInk(), 20);
    EXPECT_EQ(p.disabledInk(), 0);
}

TEST_F(ColorButtonPaint, CaptionIsCentred)
{
    const Painted p = Paint(0, QStringLiteral("열기"));
    // The bounding box of every non-face pixel inside the two-pixel bevel is taken as the
    // caption's extent.
    int left = kW, right = -1, top = kH, bottom = -1;
    for (int y = 2; y < kH - 2; ++y)
        for (int x = 2; x < kW - 2; ++x)
            if (p.at(x, y) != Grey(255)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // Example: in 120 pixels a centred caption has its middle at 59.5, and in 28 rows at 13.5. The
    // slack is 2 pixels horizontally and 3 vertically.
    EXPECT_NEAR((left + right) / 2.0, (kW - 1) / 2.0, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, (kH - 1) / 2.0, 3.0);
}

TEST_F(ColorButtonPaint, DisabledCaptionEndsInTheDisabledColour)
{
    const Painted p = Paint(ODS_DISABLED);
    EXPECT_EQ(p.at(30, 0), Grey(255));  // still raised
    EXPECT_EQ(p.at(30, kH - 2), Grey(85));
    EXPECT_GT(p.disabledInk(), 20);
    EXPECT_EQ(p.captionInk(), 0);  // fully covered by the second caption
}

TEST_F(ColorButtonPaint, FocusedButtonShowsDotsFourPixelsInsideAndNeverTheDisabledColour)
{
    // ODS_DISABLED is set here, yet with focus the disabled colour must not appear and the normal
    // caption colour shows.
    const Painted p = Paint(ODS_FOCUS | ODS_DISABLED);
    EXPECT_EQ(p.at(4, 4), QColor(Qt::black));  // inverted face
    EXPECT_EQ(p.at(5, 4), Grey(255));          // every other pixel
    EXPECT_EQ(p.at(6, 4), QColor(Qt::black));
    // The dots form a checkerboard keyed on the parity of x+y. Here 115+23 = 138 is even, so this
    // pixel must be black, like (4,4) and (6,4).
    EXPECT_EQ(p.at(kW - 5, kH - 5), (((kW - 5) + (kH - 5)) % 2 == 0) ? QColor(Qt::black) : Grey(255));
    EXPECT_EQ(p.at(3, 4), Grey(255));  // nothing outside the inner rectangle
    EXPECT_EQ(p.at(30, 0), Grey(255));
    EXPECT_GT(p.captionInk(), 20);
    EXPECT_EQ(p.disabledInk(), 0);
}

TEST_F(ColorButtonPaint, PressedWithFocusIsOneSunkenRingAndOneSetOfDots)
{
    const Painted p = Paint(ODS_FOCUS | ODS_SELECTED);
    // Pressed with focus gives a single ring, grey 0x80 on top and left and white on bottom and
    // right, where the raised look has two rings.
    EXPECT_EQ(p.at(30, 0), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(p.at(0, 14), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(p.at(30, kH - 1), Grey(255));
    EXPECT_EQ(p.at(kW - 1, 14), Grey(255));
    EXPECT_EQ(p.at(30, 1), Grey(255));  // no second ring
    EXPECT_EQ(p.at(kW - 2, 14), Grey(255));
    // the first dots were painted over with the face, so they show once, not cancelled
    EXPECT_EQ(p.at(4, 4), QColor(Qt::black));
    EXPECT_EQ(p.at(5, 4), Grey(255));
    EXPECT_GT(p.captionInk(), 20);
}

TEST_F(ColorButtonPaint, PressedWithoutFocusLooksRaised)
{
    // Selected alone keeps the raised bevel and shows no dots; only selected together with focus
    // sinks the button.
    const Painted p = Paint(ODS_SELECTED);
    EXPECT_EQ(p.at(30, 0), Grey(255));
    EXPECT_EQ(p.at(30, kH - 2), Grey(85));
    EXPECT_EQ(p.at(4, 4), Grey(255));
}

TEST_F(ColorButtonPaint, EmptyCaptionLeavesFaceAndBevelOnly)
{
    // With an empty caption, every pixel inside the 2-pixel bevel must stay face white.
    const Painted p = Paint(0, QString());
    for (int y = 2; y < kH - 2; ++y)
        for (int x = 2; x < kW - 2; ++x)
            ASSERT_EQ(p.at(x, y), Grey(255)) << x << "," << y;
    EXPECT_EQ(p.at(30, kH - 2), Grey(85));
}

// One ring of DrawBevel: its four edge colours for a bevel width.
struct RingCase {
    const char* name;
    int width;
    int ring;
    QColor top, left, bottom, right;
};

class BevelRings : public ::testing::TestWithParam<RingCase> {};

TEST_P(BevelRings, EdgesHaveTheirColours)
{
    const RingCase& c = GetParam();
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        DrawBevel(painter, QRect(0, 0, 40, 20), c.width);
    }
    // Ring i is counted inward from the edge: row i on top, column i on the left, row 19-i at the
    // bottom and column 39-i on the right.
    const int i = c.ring;
    EXPECT_EQ(image.pixelColor(20, i), c.top);
    EXPECT_EQ(image.pixelColor(i, 10), c.left);
    EXPECT_EQ(image.pixelColor(20, 19 - i), c.bottom);
    EXPECT_EQ(image.pixelColor(39 - i, 10), c.right);
    const int n = std::abs(c.width);
    // Row n is the first row inside |width| rings. It must stay magenta, because DrawBevel paints
    // no face.
    EXPECT_EQ(image.pixelColor(20, n), QColor(Qt::magenta)) << "nothing drawn inside the rings";
}

const QColor kM(Qt::magenta);
// A negative width swaps the light and dark greys, giving a sunken bevel. Width 0 draws nothing,
// so every checked pixel stays magenta. Width 1 uses grey 128 for its dark edge, while width 3
// uses 127, 85 and 63 from the outside in.
INSTANTIATE_TEST_SUITE_P(
    Widths, BevelRings,
    ::testing::Values(RingCase{"NoneAtZero", 0, 0, kM, kM, kM, kM},
                      RingCase{"RaisedOneIsWhiteAndGrey", 1, 0, Grey(255), Grey(255), Grey(128), Grey(128)},
                      RingCase{"SunkenOneIsGreyAndWhite", -1, 0, Grey(128), Grey(128), Grey(255), Grey(255)},
                      RingCase{"RaisedThreeOuter", 3, 0, Grey(255), Grey(255), Grey(127), Grey(127)},
                      RingCase{"RaisedThreeMiddle", 3, 1, Grey(223), Grey(223), Grey(85), Grey(85)},
                      RingCase{"RaisedThreeInner", 3, 2, Grey(213), Grey(213), Grey(63), Grey(63)},
                      RingCase{"SunkenThreeOuter", -3, 0, Grey(127), Grey(127), Grey(255), Grey(255)},
                      RingCase{"SunkenThreeMiddle", -3, 1, Grey(85), Grey(85), Grey(223), Grey(223)},
                      RingCase{"SunkenThreeInnerEndsNearBlack", -3, 2, Grey(63), Grey(63), Grey(1), Grey(1)}),
    [](const ::testing::TestParamInfo<RingCase>& row) { return std::string(row.param.name); });

TEST(ColorButtonSetup, RefusesAMissingOrPlainControlAndStoresNothing)
{
    QWidget parent;
    auto* plain = new QWidget(&parent);
    SetControlId(plain, 1001);
    auto* button = new CColorButton(QStringLiteral("x"), &parent);
    SetControlId(button, 1002);
    CColorButton* bound = nullptr;
    // 1003 names no control and 1001 a plain QWidget. Both calls return 0, leave bound null and do
    // not mark the real button as set up.
    EXPECT_EQ(SetupButton(bound, 1003, &parent, kFace, kText, kDisabled, 2), 0);
    EXPECT_EQ(SetupButton(bound, 1001, &parent, kFace, kText, kDisabled, 2), 0);
    EXPECT_EQ(bound, nullptr);
    EXPECT_FALSE(button->IsSetUp());
    EXPECT_EQ(SetupButton(bound, 1002, &parent, kFace, kText, kDisabled, 2), 1);
    EXPECT_TRUE(button->IsSetUp());
}

// The widget paints through DrawItem with its own state: grab it on screen.
TEST_F(ColorButtonPaint, GrabbedWidgetShowsItsStates)
{
    button->setText(QStringLiteral("녹음 시작"));
    button->setGeometry(0, 0, kW, kH);
    parent.resize(kW + 20, kH + 20);
    // The widget is shown so that grab paints it through its own paint path with its real state.
    parent.show();

    EXPECT_EQ(button->ItemState(), 0u);
    QImage normal = button->grab().toImage();
    EXPECT_EQ(normal.pixelColor(30, 0), Grey(255));
    EXPECT_EQ(normal.pixelColor(30, kH - 1), Grey(127));
    EXPECT_EQ(normal.pixelColor(30, kH - 2), Grey(85));

    button->setEnabled(false);
    // ItemState turns widget state into ODS flags: disabled gives ODS_DISABLED, setDown gives
    // ODS_SELECTED, and focus adds ODS_FOCUS.
    EXPECT_EQ(button->ItemState(), ODS_DISABLED);
    const Painted disabled{button->grab().toImage()};
    EXPECT_GT(disabled.disabledInk(), 20);
    EXPECT_EQ(disabled.captionInk(), 0);

    button->setEnabled(true);
    button->setDown(true);
    EXPECT_EQ(button->ItemState(), ODS_SELECTED);
    // Focus is only checked after activating the window and processing pending events. If the
    // platform still refuses focus, the test fails outright instead of checking the wrong state.
    parent.activateWindow();
    button->setFocus();
    QApplication::processEvents();
    if (button->hasFocus()) {
        EXPECT_EQ(button->ItemState(), ODS_SELECTED | ODS_FOCUS);
        const QImage pressed = button->grab().toImage();
        EXPECT_EQ(pressed.pixelColor(30, 0), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(pressed.pixelColor(30, kH - 1), Grey(255));
        EXPECT_EQ(pressed.pixelColor(4, 4), QColor(Qt::black));
    } else {
        ADD_FAILURE() << "the button did not take the focus";
    }
}

}  // namespace
