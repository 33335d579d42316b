#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>  // whole, for the QPointer

#include <memory>
#include <string>

#include "play/video_graph.h"

class Prompt;
class QAudioOutput;
class QFile;
class QMediaPlayer;
class QVideoSink;

// The video graph over Qt Multimedia: a QMediaPlayer for the file, a
// QAudioOutput for its sound and a video window, a child of the picture
// area, for its picture: a QVideoWidget on X11, a PaintedVideoWidget under
// Wayland (where QVideoWidget's own surface stays empty on a compositor
// without EGL). Lives on the window's thread.
//
// Loading: ShowVideo hands the file to the player and returns. Qt 6.4's
// FFmpeg backend opens the file inside that call (tens of milliseconds, up
// to a second the first time, while the backend starts) and loads the
// rest on its own threads; a backend that opens in the background works the
// same. A graph exists from ShowVideo on, also while the file still loads:
// Run and Pause are kept and carried out once it is ready, Duration and
// CurrentPosition are 0 until then. A file that turns out not to open at all
// (missing, empty, not a media file) drops the graph, silently, as soon as
// that is known: with Qt 6.4 before ShowVideo returns.
//
// The picture area must outlive the graph, or ReleaseGraph must run before
// the area goes (the window releases the graph as it is destroyed).
class QtVideoGraph final : public VideoGraph {
public:
    // How the picture is drawn: as the platform needs it, or painted by the
    // window itself everywhere (for tests on any platform).
    enum class Drawing { ForPlatform, Painted };

    QtVideoGraph(QWidget* videoArea, Prompt& prompt, Drawing drawing = Drawing::ForPlatform);
    ~QtVideoGraph() override;
    QtVideoGraph(const QtVideoGraph&) = delete;
    QtVideoGraph& operator=(const QtVideoGraph&) = delete;

    void ShowVideo(const std::string& path, int width, int height) override;
    bool GraphExists() const override;
    void Run() override;
    void Pause() override;
    void Stop() override;
    double Duration() const override;
    double CurrentPosition() const override;
    void SetCurrentPosition(double seconds) override;
    void PlaceWindow(int left, int top, int width, int height) override;
    void ReleaseGraph() override;
    void SetVolume(double volume) override;
    MediaTags Tags() const override;

    // The current graph's video window and the sink that its frames pass,
    // or null (for tests and the bench).
    QWidget* VideoWindow() const { return m_VideoWindow; }
    QVideoSink* VideoSink() const;

private:
    // What the transport last asked for; carried out once the file is ready.
    enum class Wanted { Stopped, Running, Paused };

    bool BuildGraph();
    void OnError(int error);
    void OnStatus(int status);
    void OnFirstFrame();
    void SilenceDeadSound();
    void ShowPictureIfAny();
    void WarnIfPartial();
    void SettleLater();

    QWidget* m_VideoArea;
    Prompt& m_Prompt;
    bool m_Painted;

    std::string m_VideoPath;
    // The graph exists exactly when m_Player is set and the file has not
    // proven unopenable.
    std::unique_ptr<QFile> m_File;
    std::unique_ptr<QMediaPlayer> m_Player;
    std::unique_ptr<QAudioOutput> m_AudioOutput;  // none without an output device
    double m_Volume = 1.0;
    QPointer<QWidget> m_VideoWindow;
    // Receiver of the player's signals and of queued work; the generation
    // tells queued work which graph it was meant for.
    QObject m_Context;
    unsigned m_Generation = 0;
    QMetaObject::Connection m_FrameConnection;

    Wanted m_Wanted = Wanted::Stopped;
    bool m_Ready = false;        // the player can play: loaded or further
    bool m_Placed = false;       // ShowVideo has put the window at its place
    bool m_InSetSource = false;  // errors met inside setSource are settled after it
    bool m_Unopenable = false;   // the file could not be opened at all
    bool m_Partial = false;      // a stream of the file has no usable decoder
    bool m_Warned = false;       // the partial-render message was shown
    bool m_SawFrame = false;
};
