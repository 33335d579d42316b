#include "play/backends/qt_video_graph.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "common/prompt.h"
#include "play/backends/ffmpeg_media_device.h"
#include "play/backends/painted_video_widget.h"
#include "play/backends/pulse_output.h"
#include "play/backends/qt_media_tags.h"
#include "play/regular_file.h"

namespace {

constexpr const char* kCannotView = "동영상 파일을 볼 수 없습니다. ";

// How the picture follows the sound: looked at ten times a second. The
// picture's position steps a frame at a time, so the gap is the mean of the
// last few looks. A gap of more than a frame (40 ms at 25 frames/s) is closed
// by running the picture up to a tenth faster or slower until it is within
// half a frame, which the eye does not see (a jump would show, and costs a
// seek to a key frame); a gap of more than 300 ms (the sound held up, or a
// picture that fell far behind) is closed by a jump.
constexpr int kFollowMs = 100;
constexpr std::size_t kGapLooks = 4;
constexpr double kDriftMs = 40.0;
constexpr double kSettledMs = 20.0;
constexpr double kJumpMs = 300.0;
// Looks without a new frame after which a picture counts as ended.
constexpr int kStillLooks = 5;
constexpr double kMaxRateChange = 0.1;
// The rate that closes a gap of `ms` in about half a second.
constexpr double kGapPerRate = 500.0;
// While the server is away, the sound waits at the picture's place.
constexpr double kAwayGapMs = 200.0;

bool IsReady(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return true;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::InvalidMedia:
        break;
    }
    return false;
}

}  // namespace

QtVideoGraph::QtVideoGraph(QWidget* videoArea, Prompt& prompt, Drawing drawing)
    : m_VideoArea(videoArea),
      m_Prompt(prompt),
      // Wayland ("wayland", "wayland-egl"): the native video window is a
      // surface of its own, which a compositor without EGL never shows, and
      // the program cannot tell which kind it runs on.
      m_Painted(drawing == Drawing::Painted || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))),
      m_Output(std::make_unique<PulseOutput>()),
      // A file without sound (or with none we can decode) is no fault here:
      // Qt tells of a stream it cannot render.
      m_Sound(std::make_unique<FfmpegMediaDevice>(*m_Output, &prompt, true))
{
    m_Sound->SetEventHandler([this](MediaEvent event) { OnSoundEvent(event); });
    m_Follower.setInterval(kFollowMs);
    QObject::connect(&m_Follower, &QTimer::timeout, &m_Context, [this] { Follow(); });
}

QtVideoGraph::~QtVideoGraph()
{
    ReleaseGraph();
    m_Sound->SetEventHandler({});
}

void QtVideoGraph::ShowVideo(const std::string& path, int width, int height)
{
    m_VideoPath = path;
    ReleaseGraph();
    if (!BuildGraph()) {
        ReleaseGraph();
        return;
    }
    // The graph is not started here: the transport runs it.
    PlaceWindow(10, 10, width, height);
    m_Placed = true;
    ShowPictureIfAny();
}

bool QtVideoGraph::BuildGraph()
{
    // Only a regular file: opening a pipe or a device would hang the window.
    const QString path = QFile::decodeName(QByteArray::fromStdString(m_VideoPath));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // The player reads the file that we open: Qt 6.4's FFmpeg backend, left
    // to open a path itself, turns every character outside Latin-1 into '?',
    // and a Korean file name then names no file.
    // Opened without waiting: the name may have become a pipe meanwhile.
    const int fd = OpenRegularFile(m_VideoPath);
    if (fd < 0)
        return false;
    m_File = std::make_unique<QFile>(path);
    if (!m_File->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }

    // The player has no audio output: its sound is ours.
    m_Player = std::make_unique<QMediaPlayer>();

    // The picture area owns the window from the start; it stays hidden until
    // the file proves to have a picture. Its input goes to the area, as Qt
    // passes a child's unhandled mouse and key events to its parent. The
    // Overlay Mixer with its colour key and palette has no counterpart: Qt
    // draws the frames into the widget itself, stretched to its size.
    if (m_Painted) {
        auto* window = new PaintedVideoWidget(m_VideoArea);
        window->hide();
        m_VideoWindow = window;
        m_Player->setVideoSink(window->videoSink());
    } else {
        auto* window = new QVideoWidget(m_VideoArea);
        window->hide();
        window->setAspectRatioMode(Qt::IgnoreAspectRatio);
        m_VideoWindow = window;
        m_Player->setVideoOutput(window);
    }

    // The end of the file and late failures go to the transport; a video
    // stays at its end.
    QMediaPlayer* player = m_Player.get();
    QObject::connect(player, &QMediaPlayer::errorOccurred, &m_Context,
                     [this](QMediaPlayer::Error error, const QString&) { OnError(error); });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &m_Context,
                     [this](QMediaPlayer::MediaStatus status) { OnStatus(status); });
    QObject::connect(player, &QMediaPlayer::hasVideoChanged, &m_Context, [this] { ShowPictureIfAny(); });
    // The time of the frame on the screen, from the render thread.
    m_ShownUs.store(-1, std::memory_order_relaxed);
    QObject::connect(VideoSink(), &QVideoSink::videoFrameChanged, [this](const QVideoFrame& frame) {
        if (frame.isValid())
            m_ShownUs.store(frame.startTime(), std::memory_order_relaxed);
    });
    // Frames come from the backend's render thread: queued to this thread,
    // and only until the first.
    m_FrameConnection = QObject::connect(
        VideoSink(), &QVideoSink::videoFrameChanged, &m_Context,
        [this, generation = m_Generation](const QVideoFrame& frame) {
            if (generation == m_Generation && frame.isValid())
                OnFirstFrame();
        },
        Qt::QueuedConnection);

    m_InSetSource = true;
    player->setSourceDevice(m_File.get(), QUrl::fromLocalFile(path));
    m_InSetSource = false;
    OnStatus(player->mediaStatus());
    if (m_Unopenable)
        return false;
    // The sound from a descriptor of its own, read on the device's thread.
    m_SoundOpen = true;
    m_Sound->Open(m_VideoPath);  // a failure is told at once, as a Failed event
    // A sound stream that we cannot decode: the picture plays alone.
    if (!m_SoundOpen && !player->audioTracks().isEmpty())
        m_Partial = true;
    WarnIfPartial();
    // The message's own event loop may have seen the file fail after all.
    return GraphExists();
}

QVideoSink* QtVideoGraph::VideoSink() const
{
    if (auto* painted = qobject_cast<PaintedVideoWidget*>(m_VideoWindow.data()))
        return painted->videoSink();
    if (auto* native = qobject_cast<QVideoWidget*>(m_VideoWindow.data()))
        return native->videoSink();
    return nullptr;
}

bool QtVideoGraph::GraphExists() const
{
    return m_Player && !m_Unopenable;
}

void QtVideoGraph::Run()
{
    if (!GraphExists())
        return;
    m_Wanted = Wanted::Running;
    if (m_Finished) {
        // The player starts again from the start: so does the sound.
        m_Finished = m_PictureEnded = m_SoundEnded = false;
        if (m_SoundOpen)
            m_Sound->Seek(0);
    }
    if (m_Ready)
        m_Player->play();
    if (m_SoundOpen)
        m_Sound->Play();
    m_Follower.start();
}

void QtVideoGraph::Pause()
{
    if (!GraphExists())
        return;
    m_Wanted = Wanted::Paused;
    m_Follower.stop();
    if (m_Ready)
        m_Player->pause();
    if (m_SoundOpen)
        m_Sound->Pause();
}

void QtVideoGraph::Stop()
{
    if (!GraphExists())
        return;
    m_Wanted = Wanted::Stopped;
    m_Follower.stop();
    if (m_Ready)
        m_Player->stop();
    if (m_SoundOpen) {
        m_Sound->Pause();
        m_Sound->Seek(0);
    }
    m_Finished = m_PictureEnded = m_SoundEnded = false;
}

double QtVideoGraph::Duration() const
{
    return GraphExists() ? static_cast<double>(m_Player->duration()) / 1000.0 : 0.0;
}

double QtVideoGraph::CurrentPosition() const
{
    if (!GraphExists())
        return 0.0;
    // What is heard, while there is sound to hear; else the picture's clock.
    if (m_SoundOpen && !m_SoundEnded && !m_Sound->ServerAway())
        return m_Sound->HeardMs() / 1000.0;
    return static_cast<double>(m_Player->position()) / 1000.0;
}

void QtVideoGraph::SetCurrentPosition(double seconds)
{
    if (!GraphExists())
        return;
    const auto ms = static_cast<qint64>(seconds * 1000.0);
    m_Player->setPosition(ms);
    if (m_SoundOpen)
        m_Sound->Seek(static_cast<std::uint32_t>(std::max<qint64>(ms, 0)));
    m_Finished = m_PictureEnded = m_SoundEnded = false;
    ForgetLooks();
}

void QtVideoGraph::PlaceWindow(int left, int top, int width, int height)
{
    if (m_VideoWindow)
        m_VideoWindow->setGeometry(left, top, width, height);
}

void QtVideoGraph::ReleaseGraph()
{
    ++m_Generation;  // queued work of this graph no longer applies
    if (m_VideoWindow) {
        m_VideoWindow->hide();
        m_VideoWindow->setParent(nullptr);
    }
    if (m_Player)
        QObject::disconnect(m_Player.get(), nullptr, &m_Context, nullptr);
    QObject::disconnect(m_FrameConnection);

    // The player first: it still holds the file, the widget's sink and the output.
    m_Player.reset();
    m_File.reset();
    m_Follower.stop();
    if (m_SoundOpen)
        m_Sound->Close();  // what it still queued is dropped
    m_SoundOpen = m_SoundEnded = m_PictureEnded = m_Finished = false;
    m_Rate = 1.0;
    ForgetLooks();
    m_LastShownUs = -1;
    delete m_VideoWindow.data();
    m_VideoWindow = nullptr;

    m_Wanted = Wanted::Stopped;
    m_Ready = false;
    m_Placed = false;
    m_Unopenable = false;
    m_Partial = false;
    m_Warned = false;
    m_SawFrame = false;
}

MediaTags QtVideoGraph::Tags() const
{
    if (!GraphExists() || m_File == nullptr)
        return {};
    // A file opened by its descriptor has no name of its own.
    const QString path = QFile::decodeName(QByteArray::fromStdString(m_VideoPath));
    return TagsOf(m_Player->metaData(), QFileInfo(path).absoluteFilePath());
}

void QtVideoGraph::SetVolume(double volume)
{
    m_Sound->SetVolume(volume);
}

void QtVideoGraph::OnError(int error)
{
    switch (static_cast<QMediaPlayer::Error>(error)) {
    case QMediaPlayer::NoError:
        return;
    case QMediaPlayer::FormatError:
        // No decoder for one of the streams: the rest still plays. With no
        // stream at all the file is not a media file.
        if (m_Player->audioTracks().isEmpty() && m_Player->videoTracks().isEmpty() && !m_Ready)
            m_Unopenable = true;
        else
            m_Partial = true;
        break;
    case QMediaPlayer::ResourceError:
    case QMediaPlayer::NetworkError:
    case QMediaPlayer::AccessDeniedError:
        // Once playing, a failure leaves the graph where it stopped.
        if (!m_Ready)
            m_Unopenable = true;
        else
            Report(MediaEvent::Failed);
        break;
    }
    SettleLater();
}

void QtVideoGraph::OnStatus(int status)
{
    const auto mediaStatus = static_cast<QMediaPlayer::MediaStatus>(status);
    if (mediaStatus == QMediaPlayer::InvalidMedia && !m_Ready) {
        m_Unopenable = true;
        SettleLater();
        return;
    }
    if (mediaStatus == QMediaPlayer::EndOfMedia && m_Ready) {
        m_PictureEnded = true;
        FinishIfBothEnded();
        return;
    }
    if (!m_Ready && IsReady(mediaStatus)) {
        m_Ready = true;
        switch (m_Wanted) {
        case Wanted::Running:
            m_Player->play();
            break;
        case Wanted::Paused:
            m_Player->pause();
            break;
        case Wanted::Stopped:
            break;
        }
    }
}

void QtVideoGraph::OnFirstFrame()
{
    if (m_SawFrame)
        return;
    m_SawFrame = true;
    QObject::disconnect(m_FrameConnection);
}

void QtVideoGraph::OnSoundEvent(MediaEvent event)
{
    switch (event) {
    case MediaEvent::Loaded:
        return;
    case MediaEvent::Finished:
        m_SoundEnded = true;
        break;
    case MediaEvent::Failed:
        // No sound track, or the output refused it: the picture plays alone.
        m_SoundOpen = false;
        break;
    }
    if (m_Player)
        FinishIfBothEnded();
}

void QtVideoGraph::FinishIfBothEnded()
{
    // The longer of the two ends the video; sound that nobody hears (the
    // server away) does not hold it.
    if (m_Finished || !m_PictureEnded || (m_SoundOpen && !m_SoundEnded && !m_Sound->ServerAway()))
        return;
    m_Finished = true;
    m_Follower.stop();
    Report(MediaEvent::Finished);
}

void QtVideoGraph::WatchPictureEnd()
{
    // Without an audio output Qt 6.4 does not always tell the end of a file
    // whose sound stream it has not played: once the sound has ended, a
    // picture that brings no new frame for half a second has ended too.
    SetRate(1.0);
    const qint64 shown = m_ShownUs.load(std::memory_order_relaxed);
    if (shown != m_LastShownUs || m_Player->playbackState() != QMediaPlayer::PlayingState) {
        m_LastShownUs = shown;
        m_StillLooks = 0;
        return;
    }
    if (++m_StillLooks < kStillLooks)
        return;
    m_PictureEnded = true;
    FinishIfBothEnded();
}

void QtVideoGraph::ForgetLooks()
{
    // After a jump the frame on the screen and the gaps seen are from before it.
    m_Correcting = false;
    m_Gaps.clear();
    m_ShownUs.store(-1, std::memory_order_relaxed);
    m_StillLooks = 0;
}

void QtVideoGraph::SetRate(double rate)
{
    if (rate == m_Rate)
        return;
    m_Rate = rate;
    m_Player->setPlaybackRate(rate);
}

void QtVideoGraph::Follow()
{
    if (GraphExists() && m_SoundEnded && !m_PictureEnded) {
        WatchPictureEnd();
        return;
    }
    if (!GraphExists() || !m_Ready || !m_SoundOpen || m_SoundEnded || m_PictureEnded ||
        m_Player->playbackState() != QMediaPlayer::PlayingState) {
        if (m_Player && m_Ready)
            SetRate(1.0);
        return;
    }
    // What is on the screen: Qt 6.4 hands a frame to the picture 50 to 100 ms
    // before its own position reaches the frame's time.
    auto picture = static_cast<double>(m_Player->position());
    const auto shown = static_cast<double>(m_ShownUs.load(std::memory_order_relaxed)) / 1000.0;
    if (shown >= 0.0 && std::abs(shown - picture) < kJumpMs)  // not one from before a seek
        picture = shown;
    if (m_Sound->ServerAway()) {
        // Nobody hears the sound: the picture runs on, and the sound comes
        // back where the picture is then.
        SetRate(1.0);
        m_Correcting = false;
        if (std::abs(m_Sound->HeardMs() - picture) > kAwayGapMs)
            m_Sound->Seek(static_cast<std::uint32_t>(picture));
        return;
    }
    if (!m_Sound->Audible()) {
        m_Gaps.clear();
        return;  // starting, or refilling after a seek
    }
    const double heard = m_Sound->HeardMs();
    const double gap = picture - heard;
    if (std::abs(gap) > kJumpMs) {
        m_Player->setPosition(static_cast<qint64>(heard));
        SetRate(1.0);
        ForgetLooks();
        return;
    }
    m_Gaps.push_back(gap);
    if (m_Gaps.size() > kGapLooks)
        m_Gaps.pop_front();
    double ahead = 0.0;
    for (double each : m_Gaps)
        ahead += each;
    ahead /= static_cast<double>(m_Gaps.size());
    m_Correcting = std::abs(ahead) > (m_Correcting ? kSettledMs : kDriftMs);
    if (!m_Correcting) {
        SetRate(1.0);
        return;
    }
    // In steps of a hundredth, so that small changes of the gap leave it.
    const double change = std::clamp(ahead / kGapPerRate, -kMaxRateChange, kMaxRateChange);
    SetRate(1.0 - std::round(change * 100.0) / 100.0);
}

void QtVideoGraph::ShowPictureIfAny()
{
    // A file without a picture (sound only) plays with its window hidden.
    if (m_Placed && m_VideoWindow && m_Player && m_Player->hasVideo() && m_VideoWindow->isHidden())
        m_VideoWindow->show();
}

void QtVideoGraph::WarnIfPartial()
{
    if (!m_Partial || m_Warned)
        return;
    m_Warned = true;
    m_Prompt.ShowMessage(kCannotView);
}

void QtVideoGraph::SettleLater()
{
    // Errors met while ShowVideo opens the file are settled by ShowVideo
    // itself; later ones once the player has finished emitting.
    if (m_InSetSource)
        return;
    QMetaObject::invokeMethod(
        &m_Context,
        [this, generation = m_Generation] {
            if (generation != m_Generation || !m_Player)
                return;
            if (m_Unopenable) {
                ReleaseGraph();
                Report(MediaEvent::Failed);
                return;
            }
            WarnIfPartial();
        },
        Qt::QueuedConnection);
}
