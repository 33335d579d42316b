// Scroll codes raised by what the user does to a slider.
#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "widgets/trackbar_notifier.h"
#include "widgets/wheel_lock_slider.h"

namespace {

// Checks that TrackbarNotifier turns user actions on a QSlider into scroll codes paired with the
// slider position, and that CWheelLockSlider ignores the mouse wheel. The TrackbarCodes fixture
// builds a 0 to 10 slider with page step 2 at value 5 and appends every scrolled signal to notes.
// Each test drives the slider, then compares the recorded sequence. Key cases are table-driven:
// each key must give its own code, then TB_ENDTRACK at the same position.
struct Note {
    int code;
    int position;
    bool operator==(const Note&) const = default;
};

class TrackbarCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.setRange(0, 10);
        // From the start value 5, a page step of 2 gives the 7 and 3 expected in the page-key
        // rows.
        slider.setPageStep(2);
        slider.setValue(5);
        slider.resize(200, 24);
        // Notes are stored in emission order, which the index-based assertions rely on.
        QObject::connect(&notifier, &TrackbarNotifier::scrolled,
                         [this](int code, int position) { notes.push_back({code, position}); });
    }
    QSlider slider{Qt::Horizontal};
    // Declared after slider, so it is built after the slider and destroyed before it.
    TrackbarNotifier notifier{&slider};
    std::vector<Note> notes;
};

struct KeyCase {
    const char* name;
    Qt::Key key;
    Note note;
};

class TrackbarKeys : public TrackbarCodes, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TrackbarKeys, KeyGivesItsCodeThenEndTrack)
{
    const KeyCase& c = GetParam();
    QTest::keyPress(&slider, c.key);
    QTest::keyRelease(&slider, c.key);
    // Size is checked first so notes[1] cannot index past the end.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], c.note);
    EXPECT_EQ(notes[1], (Note{TB_ENDTRACK, c.note.position}));
    EXPECT_EQ(slider.value(), c.note.position);
}

// The generator makes each row's name the test suffix, such as
// Keys/TrackbarKeys.KeyGivesItsCodeThenEndTrack/Right, so names must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Keys, TrackbarKeys,
                         ::testing::Values(KeyCase{"Right", Qt::Key_Right, {TB_LINEDOWN, 6}},
                                           KeyCase{"Left", Qt::Key_Left, {TB_LINEUP, 4}},
                                           KeyCase{"PageUp", Qt::Key_PageUp, {TB_PAGEDOWN, 7}},
                                           KeyCase{"PageDown", Qt::Key_PageDown, {TB_PAGEUP, 3}},
                                           KeyCase{"Home", Qt::Key_Home, {TB_TOP, 0}},
                                           KeyCase{"End", Qt::Key_End, {TB_BOTTOM, 10}}),
                         [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST_F(TrackbarCodes, ProgrammaticMovesRaiseNothing)
{
    slider.setValue(8);
    EXPECT_TRUE(notes.empty());
}

TEST_F(TrackbarCodes, DragReportsTrackingThenPositionAndEnd)
{
    // Shown so the style lays out the handle at its real geometry.
    slider.show();
    // The option mirrors the slider's state, so the press lands on the handle and starts a drag
    // rather than a page step.
    const QRect handle = [&] {
        QStyleOptionSlider opt;
        opt.initFrom(&slider);
        opt.orientation = Qt::Horizontal;
        opt.minimum = slider.minimum();
        opt.maximum = slider.maximum();
        opt.sliderPosition = slider.sliderPosition();
        opt.sliderValue = slider.value();
        return slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider);
    }();
    QTest::mousePress(&slider, Qt::LeftButton, {}, handle.center());
    // Two pixels inside the right edge drags to the maximum, 10.
    QTest::mouseMove(&slider, QPoint(slider.width() - 2, handle.center().y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 2, handle.center().y()));
    // A drag may emit any number of intermediate tracking notes, so only the first note and the
    // last three are fixed.
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes.front().code, TB_THUMBTRACK);
    EXPECT_EQ(notes[notes.size() - 3], (Note{TB_THUMBTRACK, 10}));
    EXPECT_EQ(notes[notes.size() - 2], (Note{TB_THUMBPOSITION, 10}));
    EXPECT_EQ(notes.back(), (Note{TB_ENDTRACK, 10}));
    EXPECT_EQ(slider.value(), 10);
}

TEST(WheelLockSlider, WheelMovesNothing)
{
    CWheelLockSlider locked;
    locked.setRange(0, 10);
    locked.setValue(3);
    QSlider plain(Qt::Horizontal);
    plain.setRange(0, 10);
    plain.setValue(3);
    for (QSlider* s : {static_cast<QSlider*>(&locked), &plain}) {
        // An angle delta of -360 is three standard 120-unit notches.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &wheel);
    }
    EXPECT_EQ(locked.value(), 3);
    // Control case showing that the same event does move a plain slider.
    EXPECT_NE(plain.value(), 3) << "the same turn moves an ordinary slider";
}

}  // namespace
