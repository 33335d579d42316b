// The video graph over Qt Multimedia in the real window's picture area
// (static 1056), with videos made by ffmpeg at test time, seen on the screen.
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/dialog_fixture.h"
#include "play/backends/qt_video_graph.h"
#include "play/screen_pixels.h"
#include "play/video_files.h"

namespace {

constexpr const char* kCannotView = "동영상 파일을 볼 수 없습니다. ";
constexpr int kLeft = 10, kTop = 10, kSide = 430;

template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row)
{
    return row.param.name;
}

// What the test sound server's speaker plays during `ms` from its first
// samples, mono at 44100 Hz (the first 100 ms dropped); empty without the
// server.
std::vector<double> RecordSpeaker(int ms)
{
    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                          QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                          QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                                          QStringLiteral("speaker.monitor")});
    if (!parec.waitForStarted(5000))
        return {};
    // A fresh sound server takes most of a second to give its first samples.
    if (!QTest::qWaitFor([&] { return parec.bytesAvailable() > 0; }, 5000))
        return {};
    QTest::qWait(ms);  // the window's thread keeps running the player
    parec.terminate();
    parec.waitForFinished(5000);
    const QByteArray raw = parec.readAllStandardOutput();
    std::vector<double> samples;
    for (qsizetype i = 2 * 4410; i + 1 < raw.size(); i += 2) {
        std::int16_t value;
        std::memcpy(&value, raw.constData() + i, 2);
        samples.push_back(value / 32768.0);
    }
    return samples;
}

// Frequency of the tone in `samples` from the spacing of its upward zero
// crossings; gaps (an underrun on a busy machine) do not count.
double ToneHz(const std::vector<double>& samples, int rate)
{
    std::vector<double> periods;
    std::size_t last = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0 && samples[i] >= 0.0) {
            if (last > 0)
                periods.push_back(double(i - last));
            last = i;
        }
    if (periods.size() < 10)
        return 0.0;
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    int count = 0;
    for (double p : periods)
        if (p > 0.8 * median && p < 1.2 * median)
            sum += p, ++count;
    return rate * count / sum;
}

double Rms(const std::vector<double>& samples);

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The test sound server's speaker, heard as it plays: parec's samples (mono,
// 44100 Hz) with the moment each arrived, so that a sample can be placed on
// the monotonic clock. The least late arrival fixes the placement; what
// parec itself lags behind the speaker (a few milliseconds at 10 ms
// latency) is left in it.
class TimedSpeaker {
public:
    static constexpr int kRate = 44100;

    // Returns once the first samples have come.
    bool Start()
    {
        QObject::connect(&m_Parec, &QProcess::readyReadStandardOutput, [this] { Take(); });
        m_Parec.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                                QStringLiteral("--latency-msec=10"), QStringLiteral("-d"),
                                                QStringLiteral("speaker.monitor")});
        // A fresh sound server takes most of a second to give the first
        // samples, and holds its sinks meanwhile.
        return m_Parec.waitForStarted(5000) && QTest::qWaitFor([this] { return !m_Samples.empty(); }, 5000);
    }
    void Stop()
    {
        m_Parec.terminate();
        m_Parec.waitForFinished(5000);
    }
    const std::vector<double>& Samples() const { return m_Samples; }
    // When sample `index` reached the speaker, on the monotonic clock (ns).
    std::int64_t WhenNs(std::size_t index) const
    {
        return m_FirstNs + static_cast<std::int64_t>(static_cast<double>(index) * 1e9 / kRate);
    }
    // The first sample of the first 10 ms with an RMS above `level`; -1: none.
    long FirstSound(double level) const
    {
        constexpr std::size_t window = kRate / 100;
        for (std::size_t at = 0; at + window <= m_Samples.size(); at += window / 4) {
            const std::vector<double> part(m_Samples.begin() + std::ptrdiff_t(at),
                                           m_Samples.begin() + std::ptrdiff_t(at + window));
            if (Rms(part) > level)
                return static_cast<long>(at);
        }
        return -1;
    }

private:
    void Take()
    {
        const std::int64_t now = NowNs();
        m_Raw += m_Parec.readAllStandardOutput();
        for (; m_Used + 1 < m_Raw.size(); m_Used += 2) {
            std::int16_t value;
            std::memcpy(&value, m_Raw.constData() + m_Used, 2);
            m_Samples.push_back(value / 32768.0);
        }
        // The first of the samples so far would have reached the speaker then.
        const std::int64_t first = now - static_cast<std::int64_t>(static_cast<double>(m_Samples.size()) * 1e9 / kRate);
        if (m_FirstNs == 0 || first < m_FirstNs)
            m_FirstNs = first;
    }

    QProcess m_Parec;
    QByteArray m_Raw;
    qsizetype m_Used = 0;
    std::vector<double> m_Samples;
    std::int64_t m_FirstNs = 0;
};

double Rms(const std::vector<double>& samples)
{
    double sum = 0;
    for (double s : samples)
        sum += s * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// The real window with its player half shown, and a video graph over its
// picture area (static 1056), reporting through the window's prompt.
class VideoGraphTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dialog->Item<QPushButton>(1051)->click();  // the player half
        Show();
        area = dialog->Control(1056);
        graph = std::make_unique<QtVideoGraph>(area, prompt);
    }

    void TearDown() override
    {
        graph.reset();  // before the window and its picture area
        DialogTest::TearDown();
    }

    // Waits (at most 10 s) until the graph plays past `seconds`.
    bool PlaysPast(double seconds)
    {
        return QTest::qWaitFor([&] { return graph->CurrentPosition() > seconds; }, 10000);
    }

    QPoint OnScreen(int x, int y) const { return area->mapToGlobal(QPoint(x, y)); }
    QColor ScreenAt(int x, int y) const
    {
        const QPoint p = OnScreen(x, y);
        return Screen().pixelColor(p);
    }
    // Waits (at most 10 s) until the screen at `x`, `y` of the area passes `test`.
    template <class Test>
    bool ShowsAt(int x, int y, Test test)
    {
        return QTest::qWaitFor([&] { return test(ScreenAt(x, y)); }, 10000);
    }

    int VideoWidgetsInArea() const { return int(area->findChildren<QVideoWidget*>().size()); }

    VideoFiles files;
    QWidget* area = nullptr;
    std::unique_ptr<QtVideoGraph> graph;
};

// The cases that look at frames or listen to the sound.
class VideoOnScreen : public VideoGraphTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X display for video frames: set PARLANDO_TEST_DISPLAY "
                            "(scripts/test.sh starts a private Xvfb)";
        VideoGraphTest::SetUp();
    }

    // Asserts that the test sound server's speaker plays the videos' 1000 Hz sine.
    void ExpectVideoSoundHeard()
    {
        const std::vector<double> heard = RecordSpeaker(800);
        ASSERT_FALSE(heard.empty()) << "no test sound server (scripts/sound-server.sh)";
        EXPECT_GT(Rms(heard), 0.02);
        EXPECT_NEAR(ToneHz(heard, 44100), 1000.0, 10.0);
    }
};

struct PictureCase {
    const char* name;
    std::string (VideoFiles::*make)();
    bool (*colour)(QColor);  // a solid colour; null: compare with ffmpeg's own frame
};

class PictureInTheArea : public VideoOnScreen, public ::testing::WithParamInterface<PictureCase> {};

// The first picture shows at 10,10 of static 1056 with 430 x 430, stretched
// to it, and nothing of it falls outside. Run comes right after ShowVideo,
// while the file may still be loading, as the transport calls it.
TEST_P(PictureInTheArea, ShowsTheVideoAtItsPlaceAndSize)
{
    const std::string path = (files.*GetParam().make)();
    ASSERT_FALSE(path.empty());
    const QImage before = Screen();

    graph->ShowVideo(path, kSide, kSide);
    ASSERT_TRUE(graph->GraphExists());
    graph->Run();

    QWidget* window = graph->VideoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), area);
    EXPECT_EQ(window->geometry(), QRect(kLeft, kTop, kSide, kSide));
    ASSERT_TRUE(PlaysPast(1.0));
    EXPECT_NEAR(graph->Duration(), path.ends_with(".wmv") ? 6.0 : 3.0, 0.2);

    const QRect video(OnScreen(kLeft, kTop), QSize(kSide, kSide));
    if (const auto colour = GetParam().colour) {
        ASSERT_TRUE(ShowsAt(kLeft + kSide / 2, kTop + kSide / 2, colour));
        const QImage shown = Screen();
        for (const QPoint corner : {video.topLeft(), video.topRight(), video.bottomLeft(), video.bottomRight()})
            EXPECT_TRUE(colour(shown.pixelColor(corner))) << corner.x() << "," << corner.y();
    } else {
        graph->Pause();
        QTest::qWait(300);  // a frame on its way is drawn
        const QImage shown = Screen();
        const QImage reference(
            QString::fromStdString(files.ReferenceFrame(path, graph->CurrentPosition(), kSide, kSide)));
        ASSERT_FALSE(reference.isNull());
        EXPECT_GT(MatchingBlocks(shown, video, reference), 0.9);
    }
    // Outside the video the area looks as before: a band of 10 pixels at its
    // left and top, and what lies right of and below the picture.
    const QImage after = Screen();
    for (const QPoint p : {QPoint(5, 5), QPoint(5, 220), QPoint(220, 5), QPoint(kLeft + kSide + 4, 220),
                           QPoint(220, kTop + kSide + 4)}) {
        const QPoint at = OnScreen(p.x(), p.y());
        EXPECT_EQ(after.pixelColor(at), before.pixelColor(at)) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Videos, PictureInTheArea,
    ::testing::Values(PictureCase{"RedAvi", &VideoFiles::RedAvi, Red},
                      PictureCase{"RedAviWithHangulName", &VideoFiles::RedAviWithHangulName, Red},
                      PictureCase{"BlueMpg", &VideoFiles::BlueMpg, Blue},
                      PictureCase{"TestsrcWmv", &VideoFiles::TestsrcWmv, nullptr}),
    RowName<PictureCase>);

TEST_F(VideoOnScreen, SoundGoesToTheSoundServer)
{
    graph->ShowVideo(files.RedAvi(), kSide, kSide);
    graph->Run();
    ASSERT_TRUE(PlaysPast(0.3));
    ExpectVideoSoundHeard();
}

// Pause holds the picture and the position; a seek to 50 % moves the
// position to half the duration, and running goes on from there. Stop keeps
// the graph, which runs again.
TEST_F(VideoOnScreen, PauseHoldsThePictureAndSeekMovesThePosition)
{
    const std::string path = files.TestsrcWmv();
    graph->ShowVideo(path, kSide, kSide);
    graph->Run();
    ASSERT_TRUE(PlaysPast(1.0));
    const QRect video(OnScreen(kLeft, kTop), QSize(kSide, kSide));
    const QImage running = Screen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DifferentPixels(running, Screen(), video) > 200; }, 5000))
        << "testsrc moves while it runs";

    graph->Pause();
    QTest::qWait(300);
    const double pausedAt = graph->CurrentPosition();
    const QImage paused1 = Screen();
    QTest::qWait(600);
    const QImage paused2 = Screen();
    EXPECT_EQ(DifferentPixels(paused1, paused2, video), 0);
    EXPECT_NEAR(graph->CurrentPosition(), pausedAt, 0.05);

    const double half = graph->Duration() * 50 * 0.01;
    graph->SetCurrentPosition(half);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(graph->CurrentPosition() - half) < 0.25; }, 5000))
        << graph->CurrentPosition() << " for " << half;
    graph->Run();
    EXPECT_TRUE(PlaysPast(half + 0.5));

    graph->Stop();
    EXPECT_TRUE(graph->GraphExists());
    QTest::qWait(200);
    const double stoppedAt = graph->CurrentPosition();
    graph->Run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph->CurrentPosition() > stoppedAt + 0.5; }, 10000));
}

// After a seek the sound is heard and the picture keeps step with it, within
// 0.1 s: the frame handed to the picture against the position of the sound
// at the speaker (as the graph reports it), and the clip's first white frame
// against its tone, which starts with it, on the speaker's monitor. (Qt's own
// audio output, with the picture kept to it by Qt, showed that frame 80 to
// 95 ms before the tone in 4 runs.)
TEST_F(VideoOnScreen, PictureKeepsStepWithTheSoundAfterASeek)
{
    const std::string path = files.FlashAt5sAvi();
    ASSERT_FALSE(path.empty());
    TimedSpeaker speaker;
    ASSERT_TRUE(speaker.Start()) << "no parec";
    graph->ShowVideo(path, kSide, kSide);
    ASSERT_TRUE(graph->GraphExists());
    std::atomic<std::int64_t> whiteNs{0};
    std::atomic<std::int64_t> frameUs{-1};
    // On the render thread, as the frame goes to the picture.
    QObject::connect(graph->VideoSink(), &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
        if (!frame.isValid())
            return;
        frameUs.store(frame.startTime());
        std::int64_t none = 0;
        if (frame.startTime() >= 5000000)
            whiteNs.compare_exchange_strong(none, NowNs());
    });
    graph->Run();
    ASSERT_TRUE(PlaysPast(0.5));
    graph->SetCurrentPosition(3.5);
    // The picture's lead over the sound from a second after the seek.
    std::vector<double> leads;
    QElapsedTimer waited;
    waited.start();
    while (whiteNs.load() == 0 && waited.elapsed() < 10000) {
        QTest::qWait(5);
        const std::int64_t shown = frameUs.load();
        if (shown >= 4500000)
            leads.push_back(static_cast<double>(shown) / 1000.0 - graph->CurrentPosition() * 1000.0);
    }
    ASSERT_NE(whiteNs.load(), 0) << "no white frame";
    QTest::qWait(500);
    speaker.Stop();

    ASSERT_GT(leads.size(), 20u);
    std::nth_element(leads.begin(), leads.begin() + std::ptrdiff_t(leads.size() / 2), leads.end());
    const double lead = leads[leads.size() / 2];
    RecordProperty("picture_lead_ms", std::to_string(lead));
    EXPECT_LT(std::abs(lead), 100.0) << "the picture " << lead << " ms ahead of the sound";

    const long tone = speaker.FirstSound(0.05);
    ASSERT_GE(tone, 0) << "the tone was not heard";
    const std::vector<double>& heard = speaker.Samples();
    const std::vector<double> after(heard.begin() + tone, heard.end());
    EXPECT_NEAR(ToneHz(after, TimedSpeaker::kRate), 1000.0, 10.0);
    const double offsetMs = static_cast<double>(whiteNs.load() - speaker.WhenNs(static_cast<std::size_t>(tone))) / 1e6;
    RecordProperty("picture_after_sound_ms", std::to_string(offsetMs));
    EXPECT_LT(std::abs(offsetMs), 100.0) << "the picture " << offsetMs << " ms after the tone";
}

// A second ShowVideo releases the first graph (its widget hidden, detached
// and gone) and builds a new one; ReleaseGraph leaves the area as it was.
TEST_F(VideoOnScreen, SecondShowVideoReplacesTheFirstGraph)
{
    const int cx = kLeft + kSide / 2, cy = kTop + kSide / 2;
    const QColor empty = ScreenAt(cx, cy);
    graph->ShowVideo(files.RedAvi(), kSide, kSide);
    graph->Run();
    ASSERT_TRUE(ShowsAt(cx, cy, Red));
    const QPointer<QWidget> first = graph->VideoWindow();

    graph->ShowVideo(files.BlueMpg(), kSide, kSide);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(VideoWidgetsInArea(), 1);
    graph->Run();
    EXPECT_TRUE(ShowsAt(cx, cy, Blue));

    graph->ReleaseGraph();
    EXPECT_FALSE(graph->GraphExists());
    EXPECT_EQ(graph->VideoWindow(), nullptr);
    EXPECT_EQ(VideoWidgetsInArea(), 0);
    EXPECT_TRUE(ShowsAt(cx, cy, [&](QColor c) { return c == empty; }));
}

// "크게" three times gives 460 x 460: the real widget grows past the area's
// right and bottom edges, which cut it off.
TEST_F(VideoOnScreen, PlaceWindowResizesTheWidget)
{
    graph->ShowVideo(files.RedAvi(), kSide, kSide);
    graph->Run();
    const int beyond = kLeft + kSide + 5;  // right of and below the 430 picture
    ASSERT_TRUE(ShowsAt(kLeft + kSide / 2, kTop + kSide / 2, Red));
    EXPECT_FALSE(Red(ScreenAt(beyond, beyond)));

    graph->PlaceWindow(kLeft, kTop, 460, 460);
    EXPECT_EQ(graph->VideoWindow()->geometry(), QRect(kLeft, kTop, 460, 460));
    EXPECT_TRUE(ShowsAt(beyond, beyond, Red));
}

// The picture painted by the window itself, as under Wayland: the widget's
// own rendering (grab) shows the frames on any platform, offscreen too.
class PaintedPicture : public VideoGraphTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SetUp() override
    {
        VideoGraphTest::SetUp();
        graph = std::make_unique<QtVideoGraph>(area, prompt, QtVideoGraph::Drawing::Painted);
    }

    QImage Drawn() const { return area->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_P(PaintedPicture, ShowsTheFramesStretchedAtTheVideosPlace)
{
    const std::string path = (files.*GetParam().make)();
    ASSERT_FALSE(path.empty());
    const QImage before = Drawn();
    graph->ShowVideo(path, kSide, kSide);
    ASSERT_TRUE(graph->GraphExists());
    graph->Run();

    QWidget* window = graph->VideoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), area);
    EXPECT_EQ(window->geometry(), QRect(kLeft, kTop, kSide, kSide));
    EXPECT_EQ(VideoWidgetsInArea(), 0) << "no native video window";
    ASSERT_TRUE(PlaysPast(1.0));

    const QRect video(kLeft, kTop, kSide, kSide);
    if (const auto colour = GetParam().colour) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return colour(Drawn().pixelColor(video.center())); }, 10000));
        const QImage shown = Drawn();
        for (const QPoint corner : {video.topLeft(), video.topRight(), video.bottomLeft(), video.bottomRight()})
            EXPECT_TRUE(colour(shown.pixelColor(corner))) << corner.x() << "," << corner.y();
    } else {
        graph->Pause();
        QTest::qWait(300);  // a frame on its way is drawn
        const QImage reference(
            QString::fromStdString(files.ReferenceFrame(path, graph->CurrentPosition(), kSide, kSide)));
        ASSERT_FALSE(reference.isNull());
        EXPECT_GT(MatchingBlocks(Drawn(), video, reference), 0.9);
    }
    const QImage after = Drawn();
    for (const QPoint p : {QPoint(5, 5), QPoint(5, 220), QPoint(220, 5), QPoint(kLeft + kSide + 4, 220),
                           QPoint(220, kTop + kSide + 4)})
        EXPECT_EQ(after.pixelColor(p), before.pixelColor(p)) << p.x() << "," << p.y();

    const QPointer<QWidget> painted = window;
    graph->ReleaseGraph();
    EXPECT_TRUE(painted.isNull());
    EXPECT_EQ(DifferentPixels(Drawn(), before, QRect(QPoint(0, 0), area->size())), 0);
}

INSTANTIATE_TEST_SUITE_P(Videos, PaintedPicture,
                         ::testing::Values(PictureCase{"RedAvi", &VideoFiles::RedAvi, Red},
                                           PictureCase{"BlueMpg", &VideoFiles::BlueMpg, Blue},
                                           PictureCase{"TestsrcWmv", &VideoFiles::TestsrcWmv, nullptr}),
                         RowName<PictureCase>);

struct PartialCase {
    const char* name;
    std::string (VideoFiles::*make)();
    bool picture;  // what still plays
    bool sound;
};

class PartlyRendered : public VideoOnScreen, public ::testing::WithParamInterface<PartialCase> {};

// One of the streams has no decoder: the message once, and the rest plays.
TEST_P(PartlyRendered, WarnsOnceAndPlaysTheRest)
{
    const std::string path = (files.*GetParam().make)();
    ASSERT_FALSE(path.empty());
    graph->ShowVideo(path, kSide, kSide);
    ASSERT_TRUE(graph->GraphExists());
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{kCannotView});
    graph->Run();

    EXPECT_TRUE(PlaysPast(1.0));
    if (GetParam().picture) {
        EXPECT_TRUE(ShowsAt(kLeft + kSide / 2, kTop + kSide / 2, Red));
    }
    if (GetParam().sound) {
        ExpectVideoSoundHeard();
    }
    graph->Pause();
    graph->Run();
    EXPECT_EQ(prompt.Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PartlyRendered,
    ::testing::Values(PartialCase{"VideoWithoutAudioDecoder", &VideoFiles::RedAviWithoutAudioDecoder, true, false},
                      PartialCase{"AudioWithoutVideoDecoder", &VideoFiles::RedAviWithoutVideoDecoder, false, true}),
    RowName<PartialCase>);

// A file with sound only renders fully: no message; it plays with its
// window hidden, so the area shows nothing of it.
TEST_F(VideoOnScreen, SoundOnlyFilePlaysWithoutAWindow)
{
    graph->ShowVideo(files.AudioOnlyMpg(), kSide, kSide);
    ASSERT_TRUE(graph->GraphExists());
    graph->Run();
    EXPECT_TRUE(PlaysPast(0.5));
    ExpectVideoSoundHeard();
    ASSERT_NE(graph->VideoWindow(), nullptr);
    EXPECT_FALSE(graph->VideoWindow()->isVisible());
    EXPECT_TRUE(prompt.Messages().empty());
}

struct UnopenableCase {
    const char* name;
    std::string (VideoFiles::*make)();
};

class Unopenable : public VideoGraphTest, public ::testing::WithParamInterface<UnopenableCase> {};

// A file that cannot be opened at all leaves no graph and says nothing; the
// graph shown before is gone all the same, and the window goes on working.
// Needs no display: it runs on the offscreen platform too.
TEST_P(Unopenable, LeavesNoGraphSilently)
{
    graph->ShowVideo(files.RedAvi(), kSide, kSide);
    ASSERT_TRUE(graph->GraphExists());
    const std::string path = (files.*GetParam().make)();
    ASSERT_FALSE(path.empty());

    graph->ShowVideo(path, kSide, kSide);
    EXPECT_FALSE(graph->GraphExists());
    EXPECT_EQ(graph->VideoWindow(), nullptr);
    EXPECT_EQ(VideoWidgetsInArea(), 0);
    EXPECT_EQ(graph->Duration(), 0.0);
    graph->PlaceWindow(kLeft, kTop, 460, 460);  // no window: nothing to do

    bool answered = false;
    QTimer::singleShot(0, dialog.get(), [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
    QTest::qWait(300);  // late news from the backend brings no graph back
    EXPECT_FALSE(graph->GraphExists());
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, Unopenable,
                         ::testing::Values(UnopenableCase{"Truncated", &VideoFiles::TruncatedAvi},
                                           UnopenableCase{"Empty", &VideoFiles::EmptyAvi},
                                           UnopenableCase{"Missing", &VideoFiles::MissingAvi},
                                           UnopenableCase{"NamedPipe", &VideoFiles::FifoAvi}),
                         RowName<UnopenableCase>);

}  // namespace
