#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>  // whole, for the QPointer

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "play/video_graph.h"

class FfmpegMediaDevice;
class PulseOutput;
class Prompt;
class QFile;
class QMediaPlayer;
class QVideoSink;

// The video graph: a QMediaPlayer for the file's picture, shown in a video
// window, a child of the picture area: a QVideoWidget on X11, a
// PaintedVideoWidget under Wayland (where QVideoWidget's own surface stays
// empty on a compositor without EGL). Lives on the window's thread.
//
// The sound is not Qt's: the file's best sound stream plays through a media
// device of the graph's own over our libpulse output, which survives the
// sound server going and coming back (Qt's audio output crashes or hangs
// there, so none is ever made and Qt's sound engine never starts). What is
// heard is the clock: while the sound is heard, the picture follows it
// (see Follow). While the server is away the picture runs on by itself,
// and the sound comes back at the picture's place. Without a sound track the
// picture plays on its own clock.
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

    // `prompt` tells of the file and of the sound output (a lost sound
    // server, once).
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
    void OnSoundEvent(MediaEvent event);
    void ShowPictureIfAny();
    void Follow();
    void SetRate(double rate);
    void ForgetLooks();
    void WatchPictureEnd();
    void FinishIfBothEnded();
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
    std::unique_ptr<PulseOutput> m_Output;
    std::unique_ptr<FfmpegMediaDevice> m_Sound;
    bool m_SoundOpen = false;    // the file's sound plays through m_Sound
    bool m_SoundEnded = false;   // m_Sound played to its end
    bool m_PictureEnded = false;
    bool m_Finished = false;     // the end was told
    QTimer m_Follower;           // runs Follow while the graph runs
    double m_Rate = 1.0;         // the picture's playback rate
    bool m_Correcting = false;   // the rate is off 1 to close a gap
    std::deque<double> m_Gaps;   // the last looks at the picture's lead, ms
    std::atomic<qint64> m_ShownUs{-1};  // the time of the frame on the screen; -1: none yet
    qint64 m_LastShownUs = -1;   // m_ShownUs at the last look, after the sound's end
    int m_StillLooks = 0;        // looks since then without a new frame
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
