// The window as a screen reader and a keyboard meet it, read through Qt's
// own accessibility interfaces (what the platform's accessibility bridge
// hands on): a name for every control, labels and groups, the level meter's
// value, the player half out of the way while closed, Tab in the order of
// the screen, a visible focus mark, and sliders that act however they move.
#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/dialog_template.h"
#include "app/level_meter.h"
#include "dialog_fixture.h"
#include "mixer/mixer_fader.h"
#include "widgets/control_id.h"
#include "widgets/focus_mark.h"
#include "widgets/wheel_lock_slider.h"

namespace {

// The controls of the player half.
const std::vector<int> kPlayerHalf = {1041, 1042, 1044, 1045, 1046, 1047, 1056, 1057, 1058};

// The screen read as a page: the logo on top; the left column (the
// recorder's buttons, the automatic stop, the three format groups side by
// side); the right column (CPU and the player switch on one row, the guide,
// the recording time, the quality slider, quality and completion on one row,
// the Ogg buttons); the tag row; the mixer row; the list; then the player
// half, its top row and its bottom row.
const std::vector<int> kScreenOrder = {
    1016,
    1011, 1027, 1000, 1001, 1055, 1061, 1062, 1063, 1002, 1003, 1005, 1006, 1004, 1007, 1008,
    1025, 1051, 1012, 1030, 1026, 1022, 1031, 1010, 1015,
    1035, 1036, 1037, 1038,
    1032, 1033, 1013, 1034,
    1040,
    1057, 1058, 1045, 1047,
    1041, 1042, 1046, 1044,
};

QAccessibleInterface* Iface(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

QString Name(QWidget* widget)
{
    return Iface(widget)->text(QAccessible::Name);
}

void Collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& out)
{
    out.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i))
            Collect(child, out);
}

class Accessibility : public DialogTest {
protected:
    void ShowWide()
    {
        Show();
        dialog->Item<QPushButton>(1051)->click();
        QApplication::processEvents();
        ASSERT_EQ(PlayerPanelShown, 1);
    }

    int FocusedId() const
    {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr ? ControlId(focused) : -2;
    }

    // The controls Tab visits from the logo until it comes back to it.
    std::vector<int> TabRound(Qt::Key key)
    {
        dialog->activateWindow();
        dialog->Control(1016)->setFocus(Qt::TabFocusReason);
        std::vector<int> visited{FocusedId()};
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            if (FocusedId() == 1016)
                return visited;
            visited.push_back(FocusedId());
        }
        ADD_FAILURE() << "Tab never came back to the logo";
        return visited;
    }

    // The screen order of what can take the focus now.
    std::vector<int> Reachable() const
    {
        std::vector<int> ids;
        for (int id : kScreenOrder)
            if (QWidget* w = dialog->Control(id); w->isVisible() && w->isEnabled())
                ids.push_back(id);
        return ids;
    }
};

// ---- names ----

TEST_F(Accessibility, EveryControlHasANameAndEveryTemplateControlIsInTheTree)
{
    ShowWide();
    dialog->m_Playlist->addItem(QStringLiteral("kestrune_record.ogg"));
    std::vector<QAccessibleInterface*> all;
    Collect(Iface(dialog.get()), all);
    std::set<int> seen;
    for (QAccessibleInterface* node : all) {
        auto* widget = qobject_cast<QWidget*>(node->object());
        const int id = widget != nullptr ? ControlId(widget) : -1;
        if (id != -1)
            seen.insert(id);
        const bool control = id != -1 || node->state().focusable;
        if (control && node != Iface(dialog.get())) {
            EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
                << "id " << id << " role " << node->role();
        }
    }
    for (const ControlSpec& spec : MainDialogTemplate().controls)
        EXPECT_TRUE(spec.id == -1 || seen.count(spec.id) == 1) << spec.id << " is not in the accessible tree";
}

struct NameRow {
    const char* test;
    int id;
    const char* name;
    QAccessible::Role role;
};

class ControlNames : public Accessibility, public ::testing::WithParamInterface<NameRow> {};

TEST_P(ControlNames, SayWhatTheControlIs)
{
    QWidget* control = dialog->Control(GetParam().id);
    EXPECT_EQ(Name(control), QString::fromUtf8(GetParam().name));
    EXPECT_EQ(Iface(control)->role(), GetParam().role);
}

INSTANTIATE_TEST_SUITE_P(
    Window, ControlNames,
    ::testing::Values(NameRow{"Mono", 1002, "채널: 모노", QAccessible::CheckBox},
                      NameRow{"Stereo", 1003, "채널: 스테레오", QAccessible::CheckBox},
                      NameRow{"Bits8", 1005, "bit 수: 8", QAccessible::CheckBox},
                      NameRow{"Bits16", 1006, "bit 수: 16", QAccessible::CheckBox},
                      NameRow{"Rate44k", 1004, "샘플링: 44k", QAccessible::CheckBox},
                      NameRow{"Rate22k", 1007, "샘플링: 22k", QAccessible::CheckBox},
                      NameRow{"Rate11k", 1008, "샘플링: 11k", QAccessible::CheckBox},
                      NameRow{"Logo", 1016, "홈페이지 열기", QAccessible::Button},
                      NameRow{"Playlist", 1040, "재생 목록", QAccessible::List},
                      NameRow{"Video", 1056, "동영상 화면", QAccessible::Animation},
                      NameRow{"QualitySlider", 1026, "음질", QAccessible::Slider},
                      NameRow{"QualityText", 1022, "음질", QAccessible::EditableText},
                      NameRow{"Minutes", 1062, "자동정지 분", QAccessible::EditableText},
                      NameRow{"RecordVolume", 1032, "녹음 소리 조절", QAccessible::Slider},
                      NameRow{"Position", 1045, "재생 위치", QAccessible::Slider},
                      NameRow{"PlayerSwitch", 1051, "재생기", QAccessible::CheckBox}),
    [](const ::testing::TestParamInfo<NameRow>& row) { return std::string(row.param.test); });

// Each text field and slider is labelled by the text or frame that stands
// beside it on the screen (the position slider and its time box have none).
TEST_F(Accessibility, TextFieldsAndSlidersAreLabelledByWhatStandsBesideThem)
{
    ShowWide();
    int labelled = 0;
    for (const ControlSpec& spec : MainDialogTemplate().controls) {
        QWidget* control = dialog->Control(spec.id);
        if (control == nullptr || spec.id == 1045 || spec.id == 1047)
            continue;
        const QAccessible::Role role = Iface(control)->role();
        if (role != QAccessible::EditableText && role != QAccessible::Slider)
            continue;
        const auto labels = Iface(control)->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << spec.id;
        QAccessibleInterface* label = labels.first().first;
        EXPECT_FALSE(label->text(QAccessible::Name).isEmpty()) << spec.id;
        // Beside it: the rectangles touch or lie within a few pixels.
        const QRect beside = label->rect().adjusted(-12, -12, 12, 12);
        EXPECT_TRUE(beside.intersects(Iface(control)->rect())) << spec.id;
        ++labelled;
    }
    EXPECT_EQ(labelled, 13);  // 10 text fields and 3 sliders
}

// ---- the level meter ----

TEST_F(Accessibility, MeterIsALevelIndicatorWhosePeaksAreReadWhileRecording)
{
    Show();
    LevelMeter* meter = dialog->m_LevelMeter;
    dialog->Item<QPushButton>(1000)->click();
    capture.levels.channels = 2;
    capture.levels.peak = {0.5f, 0.25f};
    meter->Update();
    QAccessibleInterface* iface = Iface(meter);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("입력 레벨"));
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_FALSE(iface->state().invisible);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("왼쪽 -6.0 dB, 오른쪽 -12.0 dB"));
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(value->currentValue().toDouble(), -6.02, 0.01);
    EXPECT_EQ(value->minimumValue().toDouble(), -60.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 0.0);

    dialog->Item<QPushButton>(1001)->click();
    EXPECT_TRUE(iface->state().invisible) << "no meter without a recording";
}

// ---- the player half ----

TEST_F(Accessibility, ClosedPlayerHalfIsHiddenAndComesBackWhenOpened)
{
    Show();
    for (int id : kPlayerHalf) {
        EXPECT_FALSE(dialog->Control(id)->isVisible()) << id;
        EXPECT_TRUE(Iface(dialog->Control(id))->state().invisible) << id;
    }
    dialog->Item<QPushButton>(1051)->click();
    for (int id : kPlayerHalf) {
        EXPECT_TRUE(dialog->Control(id)->isVisible()) << id;
        EXPECT_FALSE(Iface(dialog->Control(id))->state().invisible) << id;
    }
    dialog->Item<QPushButton>(1051)->click();
    for (int id : kPlayerHalf)
        EXPECT_FALSE(dialog->Control(id)->isVisible()) << id;
}

// ---- Tab ----

TEST_F(Accessibility, TabVisitsTheVisibleControlsInScreenOrder)
{
    Show();
    const std::vector<int> narrow = TabRound(Qt::Key_Tab);
    EXPECT_EQ(narrow, Reachable());
    for (int id : narrow)
        EXPECT_LT(dialog->Control(id)->x(), dialog->width()) << id << " lies outside the window";
    EXPECT_EQ(narrow.size(), 33u);  // every control of the narrow window but 1055 (nothing to pause)

    dialog->Item<QPushButton>(1051)->click();
    QApplication::processEvents();
    const std::vector<int> wide = TabRound(Qt::Key_Tab);
    EXPECT_EQ(wide, Reachable());
    EXPECT_EQ(wide.size(), narrow.size() + 8);

    std::vector<int> back = TabRound(Qt::Key_Backtab);
    std::reverse(back.begin() + 1, back.end());
    EXPECT_EQ(back, wide) << "Shift+Tab goes the same way back";
}

// ---- the focus mark ----

// Pixels of `rect` that differ between two pictures of the window, and the
// largest difference of one colour channel among them.
struct Change {
    int pixels = 0;
    int strongest = 0;
    bool outside = false;  // a pixel outside `rect` changed too
};

Change Compare(const QImage& a, const QImage& b, const QRect& rect)
{
    Change change;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            if (d == 0)
                continue;
            if (!rect.contains(x, y)) {
                change.outside = true;
                continue;
            }
            ++change.pixels;
            change.strongest = std::max(change.strongest, d);
        }
    }
    return change;
}

TEST_F(Accessibility, KeyboardFocusShowsAClearMarkInsideEachControl)
{
    ShowWide();
    const std::vector<int> order = TabRound(Qt::Key_Tab);
    // No control has the focus.
    QApplication::focusWidget()->clearFocus();
    const QImage none = dialog->grab().toImage();
    for (int id : order) {
        QWidget* control = dialog->Control(id);
        control->setFocus(Qt::TabFocusReason);
        const QImage focused = dialog->grab().toImage();
        control->clearFocus();
        const Change change = Compare(none, focused, control->geometry());
        EXPECT_FALSE(change.outside) << id << ": the mark leaves the control";
        // A dotted outline reaches at least a fifth of the edge's pixels in a clear contrast.
        const int edge = control->width() + control->height();
        EXPECT_GE(change.pixels, edge * 2 / 5) << id;
        EXPECT_GE(change.strongest, 96) << id;
    }
}

TEST_F(Accessibility, AClickGivesFocusWithoutTheMarkTabShowsIt)
{
    ShowWide();
    auto* mark = dialog->findChild<FocusMark*>();
    ASSERT_NE(mark, nullptr);
    const QImage before = dialog->m_QualitySlider->grab().toImage();
    QTest::mouseClick(dialog->m_QualitySlider, Qt::LeftButton, {}, HandlePointFor(dialog->m_QualitySlider, 3));
    ASSERT_TRUE(dialog->m_QualitySlider->hasFocus());
    EXPECT_EQ(mark->MarkedControl(), nullptr);
    QTest::keyClick(dialog->m_QualitySlider, Qt::Key_Tab);
    EXPECT_EQ(mark->MarkedControl(), dialog->Control(1022));
    QTest::keyClick(dialog->Control(1022), Qt::Key_Backtab);
    EXPECT_EQ(mark->MarkedControl(), dialog->m_QualitySlider);
    EXPECT_NE(dialog->m_QualitySlider->grab().toImage(), before);
}

// ---- sliders ----

enum class Way { Right, Left, Home, End, PageUp, PageDown, Drag, Wheel, Assistant };

struct SliderRow {
    std::string test;
    int id;
    Way way;
};

class SliderWays : public Accessibility, public ::testing::WithParamInterface<SliderRow> {};

// However the slider moves, what it controls follows: the quality and its
// text, the playing position, the mixer's volume.
TEST_P(SliderWays, SetWhatTheSliderControls)
{
    ShowWide();
    auto* slider = dialog->Item<QSlider>(GetParam().id);
    ASSERT_TRUE(slider->isEnabled());
    slider->setValue((slider->minimum() + slider->maximum()) / 2);
    const int start = slider->value();
    QSignalSpy seeks(dialog.get(), &MainDialog::seekRequested);
    mixer.writes.clear();
    slider->setFocus(Qt::TabFocusReason);
    switch (GetParam().way) {
    case Way::Right: QTest::keyClick(slider, Qt::Key_Right); break;
    case Way::Left: QTest::keyClick(slider, Qt::Key_Left); break;
    case Way::Home: QTest::keyClick(slider, Qt::Key_Home); break;
    case Way::End: QTest::keyClick(slider, Qt::Key_End); break;
    case Way::PageUp: QTest::keyClick(slider, Qt::Key_PageUp); break;
    case Way::PageDown: QTest::keyClick(slider, Qt::Key_PageDown); break;
    case Way::Drag: DragSliderTo(slider, slider->minimum() + (slider->maximum() - slider->minimum()) / 5); break;
    case Way::Wheel: {
        QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        break;
    }
    case Way::Assistant: Iface(slider)->valueInterface()->setCurrentValue(slider->maximum() - 1); break;
    }
    const int now = slider->value();
    ASSERT_NE(now, start) << "the slider did not move";
    if (slider == dialog->m_QualitySlider) {
        EXPECT_EQ(EncodeQuality, static_cast<float>(now));
        EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QString::asprintf(" %2.2f", static_cast<double>(now)));
    } else if (slider == dialog->m_SeekSlider) {
        ASSERT_GE(seeks.count(), 1);
        EXPECT_EQ(seeks.last().at(0).toInt(), now);
    } else {
        ASSERT_FALSE(mixer.writes.empty());
        const std::vector<std::uint32_t>& written = mixer.writes.back().values;
        EXPECT_EQ(*std::max_element(written.begin(), written.end()),
                  dialog->Item<CMixerFader>(GetParam().id)->ThumbValue());
    }
}

std::vector<SliderRow> SliderRows()
{
    const struct {
        const char* name;
        int id;
        bool wheel;  // the quality and position sliders are deaf to the wheel
    } sliders[] = {{"Quality", 1026, false}, {"Position", 1045, false}, {"SystemVolume", 1033, true}};
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Right", Way::Right}, {"Left", Way::Left},         {"Home", Way::Home},
                {"End", Way::End},     {"PageUp", Way::PageUp},     {"PageDown", Way::PageDown},
                {"Drag", Way::Drag},   {"Wheel", Way::Wheel},       {"Assistant", Way::Assistant}};
    std::vector<SliderRow> rows;
    for (const auto& s : sliders)
        for (const auto& w : ways)
            if (w.way != Way::Wheel || s.wheel)
                rows.push_back({std::string(s.name) + w.name, s.id, w.way});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Window, SliderWays, ::testing::ValuesIn(SliderRows()),
                         [](const ::testing::TestParamInfo<SliderRow>& row) { return row.param.test; });

}  // namespace
