#include "play/backends/qt_video_graph.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <unistd.h>

#include "common/prompt.h"
#include "play/backends/painted_video_widget.h"
#include "play/backends/qt_media_tags.h"
#include "play/regular_file.h"

namespace {

constexpr const char* kCannotView = "동영상 파일을 볼 수 없습니다. ";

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
      m_Painted(drawing == Drawing::Painted || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
}

QtVideoGraph::~QtVideoGraph()
{
    ReleaseGraph();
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

    m_Player = std::make_unique<QMediaPlayer>();
    // Without an output device Qt's FFmpeg backend crashes on the first
    // write of the sound: the picture then plays silently, on its own clock.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_AudioOutput = std::make_unique<QAudioOutput>();
        m_AudioOutput->setVolume(static_cast<float>(m_Volume));
        m_Player->setAudioOutput(m_AudioOutput.get());
    }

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
    if (m_Ready)
        m_Player->play();
}

void QtVideoGraph::Pause()
{
    if (!GraphExists())
        return;
    m_Wanted = Wanted::Paused;
    if (m_Ready)
        m_Player->pause();
}

void QtVideoGraph::Stop()
{
    if (!GraphExists())
        return;
    m_Wanted = Wanted::Stopped;
    if (m_Ready)
        m_Player->stop();
}

double QtVideoGraph::Duration() const
{
    return GraphExists() ? static_cast<double>(m_Player->duration()) / 1000.0 : 0.0;
}

double QtVideoGraph::CurrentPosition() const
{
    return GraphExists() ? static_cast<double>(m_Player->position()) / 1000.0 : 0.0;
}

void QtVideoGraph::SetCurrentPosition(double seconds)
{
    if (GraphExists())
        m_Player->setPosition(static_cast<qint64>(seconds * 1000.0));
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
    m_AudioOutput.reset();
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
    m_Volume = volume;
    if (m_AudioOutput)
        m_AudioOutput->setVolume(static_cast<float>(volume));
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
        Report(MediaEvent::Finished);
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
    SilenceDeadSound();
}

void QtVideoGraph::SilenceDeadSound()
{
    // A partial file whose picture decodes lacks the decoder of its sound.
    // The backend then holds the picture's clock on sound that never comes;
    // without an audio output the picture runs on a clock of its own.
    if (m_Partial && m_SawFrame && m_Player && m_Player->audioOutput())
        m_Player->setAudioOutput(nullptr);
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
            SilenceDeadSound();
        },
        Qt::QueuedConnection);
}
