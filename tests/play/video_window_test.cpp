// Videos through the real window: list 1040, the transport's buttons, the
// position slider and the status timer over the real video graph and media
// device, with videos made by ffmpeg. What the picture area shows is read
// from the screen; the cases that look at it need a real display.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVideoWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/dialog_fixture.h"
#include "play/backends/ffmpeg_media_device.h"
#include "play/backends/pulse_output.h"
#include "play/backends/qt_video_graph.h"
#include "play/screen_pixels.h"
#include "play/video_files.h"
#include "support/speaker_recording.h"
#include "widgets/wheel_lock_slider.h"

namespace {

constexpr const char* kCannotView = "동영상 파일을 볼 수 없습니다. ";
constexpr int kLeft = 10, kTop = 10, kSide = 430;

// The main window with the player half shown, its video graph and media
// device the real ones (the other services stay scripted).
class VideoWindow : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dialog.reset();
        MainPorts ports = Ports();
        ports.mediaDevice = &device;
        ports.makeVideoGraph = [this](QWidget* pictureArea) {
            videoArea = pictureArea;
            auto made = std::make_unique<QtVideoGraph>(pictureArea, prompt);
            graph = made.get();
            return made;
        };
        dialog = std::make_unique<MainDialog>(ports);
        dialog->Item<QPushButton>(1051)->click();  // the player half
        Show();
        area = dialog->Control(1056);
        ASSERT_EQ(videoArea, area);
        ASSERT_NE(graph, nullptr);
    }

    void TearDown() override
    {
        DialogTest::TearDown();  // the window and its graph go before the device
        graph = nullptr;
    }

    void Add(const std::string& path) { ASSERT_TRUE(!path.empty() && dialog->m_PlaylistTable.Add(path)); }
    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }

    // A double-click with the mouse on item `row` of list 1040.
    void DoubleClick(int row)
    {
        CPlaylistCtrl* list = dialog->m_Playlist;
        const QRect rect = list->visualItemRect(list->item(row));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // One status tick, and what 1047 then shows.
    QString PositionText()
    {
        dialog->OnTimer();
        return dialog->Item<QLineEdit>(1047)->text();
    }

    std::vector<QVideoWidget*> VideoWidgets() const
    {
        const auto found = area->findChildren<QVideoWidget*>();
        return {found.begin(), found.end()};
    }

    // Waits (at most 10 s) until the graph plays past `seconds`.
    bool PlaysPast(double seconds)
    {
        return QTest::qWaitFor([&] { return graph->GraphExists() && graph->CurrentPosition() > seconds; }, 10000);
    }

    // The window's thread answers a queued call within 2 s.
    bool Responsive()
    {
        bool answered = false;
        QTimer::singleShot(0, dialog.get(), [&] { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, 2000);
    }

    QPoint OnScreen(int x, int y) const { return area->mapToGlobal(QPoint(x, y)); }
    QColor ScreenAt(int x, int y) const { return Screen().pixelColor(OnScreen(x, y)); }
    // Waits (at most 10 s) until the screen at `x`, `y` of the area passes `test`.
    template <class Test>
    bool ShowsAt(int x, int y, Test test)
    {
        return QTest::qWaitFor([&] { return test(ScreenAt(x, y)); }, 10000);
    }

    VideoFiles files;
    PulseOutput output;
    FfmpegMediaDevice device{output};
    QtVideoGraph* graph = nullptr;  // the window's
    QWidget* area = nullptr;
};

// The cases that look at the screen.
class VideoWindowOnScreen : public VideoWindow {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X display for video frames: set PARLANDO_TEST_DISPLAY "
                            "(scripts/test.sh starts a private Xvfb)";
        VideoWindow::SetUp();
    }
};

struct ShownCase {
    const char* name;
    std::string (VideoFiles::*make)();
    bool (*colour)(QColor);  // a solid colour; null: compare with ffmpeg's own frame
    const char* length;      // as 1047 shows it
};

class DoubleClickedVideo : public VideoWindowOnScreen, public ::testing::WithParamInterface<ShownCase> {};

// A double-click shows the video inside static 1056 at 10,10 with 430 x 430,
// and the status timer shows its position and length.
TEST_P(DoubleClickedVideo, ShowsItInThePictureArea)
{
    Add((files.*GetParam().make)());
    const QImage before = Screen();
    DoubleClick(0);

    ASSERT_TRUE(graph->GraphExists());
    const std::vector<QVideoWidget*> widgets = VideoWidgets();
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0]->geometry(), QRect(kLeft, kTop, kSide, kSide));
    ASSERT_TRUE(PlaysPast(1.0));

    const QRect video(OnScreen(kLeft, kTop), QSize(kSide, kSide));
    if (const auto colour = GetParam().colour) {
        ASSERT_TRUE(ShowsAt(kLeft + kSide / 2, kTop + kSide / 2, colour));
        const QImage shown = Screen();
        for (const QPoint corner : {video.topLeft(), video.topRight(), video.bottomLeft(), video.bottomRight()})
            EXPECT_TRUE(colour(shown.pixelColor(corner))) << corner.x() << "," << corner.y();
    } else {
        Press(1042);  // pause, so that the reference shows the same frame
        QTest::qWait(300);
        const QImage reference(
            QString::fromStdString(files.ReferenceFrame(files.TestsrcWmv(), graph->CurrentPosition(), kSide, kSide)));
        ASSERT_FALSE(reference.isNull());
        EXPECT_GT(MatchingBlocks(Screen(), video, reference), 0.9);
    }
    // Nothing of it outside: the 10-pixel band left of and above it, and
    // what lies right of and below it, look as before.
    const QImage after = Screen();
    for (const QPoint p : {QPoint(5, 5), QPoint(5, 220), QPoint(220, 5), QPoint(kLeft + kSide + 4, 220),
                           QPoint(220, kTop + kSide + 4)}) {
        const QPoint at = OnScreen(p.x(), p.y());
        EXPECT_EQ(after.pixelColor(at), before.pixelColor(at)) << p.x() << "," << p.y();
    }
    const QString text = PositionText();
    EXPECT_TRUE(text.startsWith(QStringLiteral(" 00:0")) && text.endsWith(QString::fromUtf8(GetParam().length)))
        << text.toStdString();
    EXPECT_GT(dialog->m_SeekSlider->value(), 0);
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Videos, DoubleClickedVideo,
    ::testing::Values(ShownCase{"RedAvi", &VideoFiles::RedAvi, Red, "/00:03 "},
                      ShownCase{"BlueMpg", &VideoFiles::BlueMpg, Blue, "/00:03 "},
                      ShownCase{"TestsrcWmv", &VideoFiles::TestsrcWmv, nullptr, "/00:06 "}),
    [](const ::testing::TestParamInfo<ShownCase>& row) { return std::string(row.param.name); });

// The containers of today's phones and downloads, made by ffmpeg: their
// picture in the area, and their 1000 Hz sound on the speaker.
struct ContainerCase {
    const char* name;
    const char* file;
    const char* picture;
    const char* videoCodec;
    const char* audioCodec;
    bool (*colour)(QColor);
};

class ContainerVideo : public VideoWindowOnScreen, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(ContainerVideo, ShowsItsPictureWithItsSoundHeard)
{
    const ContainerCase& c = GetParam();
    Add(files.Generate(c.file, c.picture, c.videoCodec, c.audioCodec, 3));
    SpeakerRecording speaker(files.PathOf("speaker.raw"));
    ASSERT_TRUE(speaker.Start());
    DoubleClick(0);
    ASSERT_TRUE(graph->GraphExists());
    ASSERT_TRUE(PlaysPast(1.5));
    EXPECT_TRUE(ShowsAt(kLeft + kSide / 2, kTop + kSide / 2, c.colour));
    speaker.Stop();
    EXPECT_EQ(dialog->m_Playback.PlayerKind.load(), PlayerKinds::None) << "no sound player of its own";

    EXPECT_NEAR(FirstHeardTone(speaker.FirstChannel()), 1000.0, 5.0) << "heard at its tone";
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerVideo,
    ::testing::Values(ContainerCase{"Mp4H264Aac", "red.mp4", "color=c=red:s=320x240", "libx264", "aac", Red},
                      ContainerCase{"WebmVp9Opus", "blue.webm", "color=c=blue:s=320x240", "libvpx-vp9", "libopus", Blue},
                      ContainerCase{"MkvUpperCaseName", "red.MKV", "color=c=red:s=320x240", "libx264", "flac", Red}),
    [](const ::testing::TestParamInfo<ContainerCase>& row) { return std::string(row.param.name); });

// "크게" three times before the first video: it shows at 460 x 460, cut off
// by the area's right and bottom edges; "작게" twice brings it back to 430.
TEST_F(VideoWindowOnScreen, SizeButtonsResizeTheShownVideo)
{
    for (int i = 0; i < 3; ++i)
        Press(1057);
    Add(files.RedAvi());
    DoubleClick(0);
    ASSERT_EQ(VideoWidgets().size(), 1u);
    EXPECT_EQ(VideoWidgets()[0]->geometry(), QRect(kLeft, kTop, 460, 460));
    const int beyond = kLeft + kSide + 5;  // right of and below a 430 picture, inside the area
    ASSERT_LT(beyond, area->height());
    EXPECT_TRUE(ShowsAt(beyond, beyond, Red));

    Press(1058);
    Press(1058);
    EXPECT_EQ(VideoWidgets()[0]->geometry(), QRect(kLeft, kTop, kSide, kSide));
    EXPECT_TRUE(ShowsAt(beyond, beyond, [](QColor c) { return !Red(c); }));
    EXPECT_TRUE(Red(ScreenAt(kLeft + kSide - 3, kTop + kSide - 3)));
}

// Double-clicking another video builds a new graph: the first one's widget
// is gone from the area and the new picture shows.
TEST_F(VideoWindowOnScreen, SecondDoubleClickReplacesTheGraph)
{
    Add(files.RedAvi());
    Add(files.BlueMpg());
    const int cx = kLeft + kSide / 2, cy = kTop + kSide / 2;
    DoubleClick(0);
    ASSERT_TRUE(ShowsAt(cx, cy, Red));
    const QPointer<QVideoWidget> first = VideoWidgets().at(0);

    DoubleClick(1);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(VideoWidgets().size(), 1u);
    EXPECT_EQ(VideoWidgets()[0]->geometry(), QRect(kLeft, kTop, kSide, kSide));
    EXPECT_TRUE(ShowsAt(cx, cy, Blue));
    EXPECT_TRUE(PlaysPast(0.5)) << "the new graph runs";
}

// "재생/일시정지" holds the picture and the time shown; the slider dragged
// to 50 % moves the position to half the duration, and the text follows;
// the second press plays on from there.
TEST_F(VideoWindowOnScreen, PlayPauseHoldsThePictureAndTheSliderSeeks)
{
    Add(files.TestsrcWmv());  // 6 s, a picture that moves
    DoubleClick(0);
    ASSERT_TRUE(PlaysPast(1.0));
    const QRect video(OnScreen(kLeft, kTop), QSize(kSide, kSide));

    Press(1042);
    QTest::qWait(300);  // a frame on its way is drawn
    const double pausedAt = graph->CurrentPosition();
    const QImage held = Screen();
    const QString heldText = PositionText();
    QTest::qWait(1200);
    EXPECT_EQ(DifferentPixels(held, Screen(), video), 0);
    EXPECT_NEAR(graph->CurrentPosition(), pausedAt, 0.05);
    EXPECT_EQ(PositionText(), heldText);

    DragSliderTo(dialog->m_SeekSlider, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(graph->CurrentPosition() - 3.0) < 0.25; }, 5000))
        << graph->CurrentPosition();
    const QRegularExpression half(QStringLiteral("^ 00:0[23]/00:06 $"));
    EXPECT_TRUE(half.match(PositionText()).hasMatch()) << PositionText().toStdString();
    EXPECT_NEAR(dialog->m_SeekSlider->value(), 50, 2);

    Press(1042);
    EXPECT_TRUE(PlaysPast(4.2));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ 00:0[45]/00:06 $")).match(PositionText()).hasMatch())
        << PositionText().toStdString();
    EXPECT_GT(DifferentPixels(held, Screen(), video), 200) << "the picture moves on";
    EXPECT_TRUE(prompt.Messages().empty());
}

// Closing the window while a video plays: the graph goes before the
// picture area it draws in, and late frames find nothing to draw into.
TEST_F(VideoWindowOnScreen, ClosingTheWindowWhileAVideoPlays)
{
    Add(files.TestsrcWmv());
    DoubleClick(0);
    ASSERT_TRUE(PlaysPast(0.5));
    const QPointer<QVideoWidget> widget = VideoWidgets().at(0);
    const QPointer<QWidget> picture = area;

    dialog->close();
    dialog.reset();
    graph = nullptr;
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(picture.isNull());
    QTest::qWait(500);  // frames and player news still on their way
    EXPECT_TRUE(prompt.Messages().empty());
}

struct UnshownCase {
    const char* name;
    std::string (VideoFiles::*make)();
};

class VideoThatCannotOpen : public VideoWindow, public ::testing::WithParamInterface<UnshownCase> {};

// A file that cannot be opened at all: no graph, no message, the window
// answers at once; "재생/일시정지" then tries again, with the same result,
// and the position text keeps what it showed.
TEST_P(VideoThatCannotOpen, LeavesNoGraphAndTheWindowWorking)
{
    Add((files.*GetParam().make)());
    const QString shownBefore = PositionText();
    DoubleClick(0);
    EXPECT_TRUE(Responsive());
    EXPECT_FALSE(graph->GraphExists());
    EXPECT_TRUE(VideoWidgets().empty());

    Press(1042);
    EXPECT_TRUE(Responsive());
    QTest::qWait(300);  // late news from the backend brings no graph
    EXPECT_FALSE(graph->GraphExists());
    EXPECT_TRUE(VideoWidgets().empty());
    EXPECT_EQ(PositionText(), shownBefore);
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, VideoThatCannotOpen,
                         ::testing::Values(UnshownCase{"Truncated", &VideoFiles::TruncatedAvi},
                                           UnshownCase{"Empty", &VideoFiles::EmptyAvi},
                                           UnshownCase{"Missing", &VideoFiles::MissingAvi}),
                         [](const ::testing::TestParamInfo<UnshownCase>& row) { return std::string(row.param.name); });

// A video file with sound only renders in full: no message; it plays with
// no picture in the area, and the status timer follows it.
TEST_F(VideoWindow, SoundOnlyVideoFilePlaysWithoutAPicture)
{
    Add(files.AudioOnlyMpg());
    DoubleClick(0);
    EXPECT_TRUE(Responsive());
    ASSERT_TRUE(graph->GraphExists());
    ASSERT_TRUE(PlaysPast(1.0));
    for (QVideoWidget* widget : VideoWidgets())
        EXPECT_FALSE(widget->isVisible());
    const QString text = PositionText();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ 00:0[12]/00:03 $")).match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(prompt.Messages().empty());
}

// A file with a picture but no decoder for its sound: the message once
// through the window, and the picture plays.
TEST_F(VideoWindowOnScreen, PartlyRenderedVideoWarnsOnceAndPlays)
{
    Add(files.RedAviWithoutAudioDecoder());
    DoubleClick(0);
    ASSERT_TRUE(graph->GraphExists());
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{kCannotView});
    EXPECT_TRUE(ShowsAt(kLeft + kSide / 2, kTop + kSide / 2, Red));
    Press(1042);
    Press(1042);
    EXPECT_EQ(prompt.Messages().size(), 1u);
}

}  // namespace
