// The window as it stands right after start-up.
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/dialog_template.h"
#include "dialog_fixture.h"
#include "widgets/bitmap_button.h"
#include "widgets/color_button.h"
#include "widgets/control_id.h"
#include "widgets/wheel_lock_slider.h"

namespace {

using StartUp = DialogTest;

// Returns the visible text of a button, group box or label, and an empty string for any other
// widget. QAbstractButton is tried first, so check boxes and push buttons give their button text.
QString Caption(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return QString();
}

// A direct child counts once when it matches some template entry on id, caption and pixel geometry
// together. The number of matching children must equal the number of template entries.
TEST_F(StartUp, EveryTemplateControlStandsInItsPlaceWithItsCaption)
{
    const DialogTemplate& t = MainDialogTemplate();
    int found = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int id = ControlId(w);
        // Children without a controlId property are skipped whatever ControlId returned for them.
        if (!w->property("controlId").isValid())
            continue;
        for (const ControlSpec& spec : t.controls) {
            if (spec.id == id && Caption(w) == QString::fromUtf8(spec.caption) &&
                w->geometry() == DialogUnitsToPixels(spec.x, spec.y, spec.cx, spec.cy)) {
                ++found;
                break;
            }
        }
    }
    EXPECT_EQ(found, static_cast<int>(t.controls.size()));
    for (const ControlSpec& spec : t.controls) {
        // Entries with id -1 are not looked up through Control; every other entry must resolve to
        // a widget.
        if (spec.id != -1) {
            EXPECT_NE(dialog->Control(spec.id), nullptr) << spec.id;
        }
    }
}

TEST_F(StartUp, ControlsHaveTheirClasses)
{
    // These thirteen ids must all be CColorButton instances and report IsSetUp, including the
    // pause button 1055 and the player buttons 1041, 1042 and 1046.
    for (int id : {1000, 1001, 1055, 1012, 1011, 1027, 1010, 1015, 1057, 1058, 1041, 1046, 1042}) {
        auto* button = dialog->Item<CColorButton>(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->IsSetUp()) << id;
    }
    EXPECT_NE(dialog->Item<BitmapButton>(1016), nullptr);
    EXPECT_EQ(dialog->m_QualitySlider, dialog->Item<CWheelLockSlider>(1026));
    EXPECT_EQ(dialog->m_SeekSlider, dialog->Item<CWheelLockSlider>(1045));
    // Slider 1032 must not be a CWheelLockSlider, so the mouse wheel keeps moving it.
    EXPECT_EQ(dialog->Item<CWheelLockSlider>(1032), nullptr) << "the volume sliders take the wheel";
    EXPECT_TRUE(dialog->Item<QPushButton>(1051)->isCheckable());
    // These edits show values only. The ones in the next loop, such as quality 1022 and the
    // auto-stop edits 1062 and 1063, take typing.
    for (int id : {1025, 1030, 1031, 1047})
        EXPECT_TRUE(dialog->Item<QLineEdit>(id)->isReadOnly()) << id;
    for (int id : {1022, 1035, 1036, 1037, 1038, 1062, 1063})
        EXPECT_FALSE(dialog->Item<QLineEdit>(id)->isReadOnly()) << id;
    EXPECT_EQ(dialog->m_Playlist, dialog->Item<QListWidget>(1040));
    EXPECT_EQ(dialog->m_VideoFrame, dialog->Item<QFrame>(1056));
}

TEST_F(StartUp, FormatBoxesShowStereo16Bits44k)
{
    // Each pair is a check box id and its expected state at start-up. The record format globals
    // checked below must agree with the boxes.
    const std::pair<int, bool> expected[] = {{1002, false}, {1003, true},  {1005, false}, {1006, true},
                                             {1004, true},  {1007, false}, {1008, false}, {1044, false},
                                             {1061, false}, {1013, false}, {1034, false}};
    for (const auto& [id, checked] : expected)
        EXPECT_EQ(dialog->Item<QCheckBox>(id)->isChecked(), checked) << id;
    EXPECT_EQ(RecordFormat.channels, 2);
    EXPECT_EQ(RecordFormat.bitsPerSample, 16);
    EXPECT_EQ(RecordFormat.samplesPerSec, 44100);
    // Button 1051 is checkable and starts unchecked. Clicking it opens the player half.
    EXPECT_FALSE(dialog->Item<QPushButton>(1051)->isChecked());
}

TEST_F(StartUp, QualityIsThreeInSliderTextAndValue)
{
    EXPECT_EQ(dialog->m_QualitySlider->minimum(), 0);
    EXPECT_EQ(dialog->m_QualitySlider->maximum(), 10);
    EXPECT_EQ(dialog->m_QualitySlider->value(), 3);
    // The quality edit shows the slider value with two decimals after a leading space, so value 3
    // reads " 3.00" and EncodeQuality holds 3.0.
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 3.00"));
    EXPECT_EQ(EncodeQuality, 3.0f);
    EXPECT_EQ(dialog->m_SeekSlider->minimum(), 0);
    EXPECT_EQ(dialog->m_SeekSlider->maximum(), 100);
    EXPECT_EQ(dialog->m_SeekSlider->value(), 0);
}

TEST_F(StartUp, AutoStopEditsShowFiveMinutesZeroSeconds)
{
    // Minutes and seconds are right-aligned in four characters, so 5 becomes "   5".
    EXPECT_EQ(dialog->Item<QLineEdit>(1062)->text(), QStringLiteral("   5"));
    EXPECT_EQ(dialog->Item<QLineEdit>(1063)->text(), QStringLiteral("   0"));
    EXPECT_EQ(AutoStopEnabled, 0);
}

TEST_F(StartUp, OnlyPauseIsDisabled)
{
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ControlId(w) != -1) {
            // Every direct child with an id is enabled, except the pause button 1055.
            EXPECT_EQ(w->isEnabled(), ControlId(w) != 1055) << ControlId(w);
        }
    }
    dialog->EnableControl(1055, true);
    EXPECT_TRUE(dialog->Control(1055)->isEnabled());
    dialog->EnableControl(1000, false);
    EXPECT_FALSE(dialog->Control(1000)->isEnabled());
    // An id with no control must be ignored without a crash.
    dialog->EnableControl(4242, false);  // unknown IDs are ignored
}

TEST_F(StartUp, WindowIsNarrowAtItsPlaceAndFixed)
{
    // The conversion gives 844 px for 482 units. The narrow window is 844 - 462 = 382 px wide,
    // which hides the player half.
    EXPECT_EQ(DialogUnitsToPixelsX(482), 844);
    EXPECT_EQ(DialogUnitsToPixelsX(220), 385);
    EXPECT_EQ(dialog->width(), 844 - 462);
    EXPECT_EQ(dialog->height(), DialogUnitsToPixelsY(335));
    // Equal minimum and maximum sizes fix the frame.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "the frame cannot be resized";
    Show();
    // Show places the window at (120, 100) and keeps the 382 px width, with the player panel flag
    // still 0.
    EXPECT_EQ(dialog->pos(), QPoint(120, 100));
    EXPECT_EQ(dialog->width(), 382);
    EXPECT_EQ(PlayerPanelShown, 0);
    // Everything of the player half lies beyond the narrow edge.
    for (int id : {1041, 1042, 1044, 1045, 1046, 1047, 1056, 1057, 1058})
        EXPECT_GE(dialog->Control(id)->x(), dialog->width()) << id;
    // These controls must end inside the narrow width, because geometry().right() is inclusive and
    // is compared with <=.
    for (int id : {1040, 1051, 1038, 1031})
        EXPECT_LE(dialog->Control(id)->geometry().right(), dialog->width()) << id;
}

TEST_F(StartUp, TitleIconFontAndFrame)
{
    // The title is two spaces, "Parlando(", the home page text and ")".
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("  Parlando(") + QString::fromUtf8(PARLANDO_HOME_PAGE) + ")");
    EXPECT_FALSE(dialog->windowIcon().isNull());
    EXPECT_FALSE(dialog->m_hIcon.isNull());
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The font is requested by family name at 9 pt. QFontInfo reports the family actually
    // resolved, which depends on the fonts installed, so any of three names is accepted.
    EXPECT_EQ(dialog->font().family(), QStringLiteral("굴림"));
    EXPECT_EQ(dialog->font().pointSize(), 9);
    const QString shown = QFontInfo(dialog->font()).family();
    EXPECT_TRUE(shown == QStringLiteral("Gulim") || shown == QStringLiteral("굴림") ||
                shown == QStringLiteral("NanumGothic"))
        << shown.toStdString();
    const QPixmap& logo = dialog->m_Logo->Bitmap();
    // The logo pixmap and the widget holding it must both be 187x49, so the bitmap is shown
    // unscaled.
    EXPECT_EQ(logo.size(), QSize(187, 49));
    EXPECT_EQ(dialog->m_Logo->size(), QSize(187, 49));
}

TEST_F(StartUp, ColoursOfTheControlColourTable)
{
    // This one colour is the window background and also the base of read-only edits.
    const QColor brush(169, 171, 248);
    EXPECT_EQ(dialog->m_Brush, brush);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), brush);
    auto* editable = dialog->Item<QLineEdit>(1035);
    EXPECT_EQ(editable->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(editable->palette().color(QPalette::Text), QColor(0, 0, 255));
    auto* readOnly = dialog->Item<QLineEdit>(1025);
    EXPECT_EQ(readOnly->palette().color(QPalette::Base), brush);
    EXPECT_EQ(dialog->m_Playlist->palette().color(QPalette::Base), QColor(200, 203, 206));

    // And on screen: window background, an edit, the playlist, a label on the background.
    Show();
    // The grab is in dialog coordinates. The children are direct, so their geometry() can index
    // the image.
    const QImage shot = dialog->grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 3), brush);
    // The sample point is 4 px in from the edit's right edge at half its height.
    const QPoint inEdit = editable->geometry().topLeft() + QPoint(editable->width() - 4, editable->height() / 2);
    EXPECT_EQ(shot.pixelColor(inEdit), QColor(255, 255, 255));
    const QPoint inList = dialog->m_Playlist->geometry().center();
    EXPECT_EQ(shot.pixelColor(inList), QColor(200, 203, 206));
    const QPoint inReadOnly = readOnly->geometry().center();
    EXPECT_EQ(shot.pixelColor(inReadOnly), brush);
}

TEST_F(StartUp, StatusTimerTicksEverySecond)
{
    // Exactly one QTimer is a direct child. It runs every 1000 ms, and PlayerWindow::Tick calls
    // its handler directly.
    const auto timers = dialog->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers.front()->isActive());
    EXPECT_EQ(timers.front()->interval(), 1000);
}

}  // namespace
