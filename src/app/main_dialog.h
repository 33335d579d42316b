#pragma once

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "app/instance_window.h"
#include "app/closable_prompt.h"
#include "app/conversion_log.h"
#include "app/main_ports.h"
#include "app/playlist_ctrl.h"
#include "play/media_device.h"
#include "play/ogg_thread_control.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "play/playlist_view.h"
#include "play/transport.h"
#include "play/transport_view.h"
#include "play/video_graph.h"
#include "record/control_enabler.h"
#include "record/recorder.h"
#include "sysload/cpu_usage.h"

class BitmapButton;
class CColorButton;
class CMixerFader;
class CMixerSwitch;
class CWheelLockSlider;
class LevelMeter;
class QAbstractSlider;
class QCheckBox;
class QFrame;
class QSlider;
class QTimer;

// The main window, built from template 102: recorder, converter, mixer and
// player in one fixed-size window. Every control is found by its template
// ID. Runs on the application's thread; the encode workers only share the
// process-wide values with it. A recording in progress is saved before the
// window closes, whichever way it closes.
class MainDialog : public QDialog,
                   public ControlEnabler,
                   public PlaylistView,
                   public TransportView,
                   public InstanceWindow {
    Q_OBJECT
public:
    // Creates the controls and initialises the window; `ports` must outlive it.
    explicit MainDialog(const MainPorts& ports, QWidget* parent = nullptr);
    ~MainDialog() override;

    // Shows the window and runs it until it is closed.
    int DoModal();

    // Dialog item `id`, or null.
    QWidget* Control(int id) const;
    template <class T>
    T* Item(int id) const
    {
        return qobject_cast<T*>(Control(id));
    }
    // Enables or disables dialog item `id` (the recorder's handlers switch
    // the controls that must not change during a recording).
    void EnableControl(int id, bool enable) override;

    // The playlist's items in list control 1040.
    void InsertItem(int index, const std::string& displayName) override;
    void DeleteItem(int index) override;

    // What the transport asks of list 1040 and of the window.
    int SelectionMark() const override;
    void SetHotItem(int index) override;
    void InvalidateWindow(bool erase) override;

    // Files from the command line or from a later start of the program go
    // to the playlist; a later start brings the window forward.
    void OpenFiles(const std::vector<std::string>& paths) override;
    int PlaylistRoom() const override;
    void Raise(const UserAction& action) override;

    // One tick of the status timer, which calls it every second: CPU usage,
    // recording time, automatic stop, conversion completion, playback
    // position. (Tests call it directly instead of waiting for the timer.)
    void OnTimer();

    // Offers back the recordings that a crash left beside RecordPath (asked
    // once the window runs).
    void OfferKeptRecordings();

    // Members to controls: the format check boxes and repeat-one box show
    // their members, the player half's controls are there only while it is
    // shown. The first call also binds the controls it attaches.
    void DoDataExchange();

    // Members, in the order the window's handlers and later subsystems know them.
    BitmapButton* m_Logo = nullptr;  // 1016
    QColor m_Brush;                  // background of the window and its static controls
    int m_Mono = 0;
    CColorButton* m_RecordStart = nullptr;  // 1000
    int m_Stereo = 1;
    int m_Bits8 = 0;
    int m_Bits16 = 1;
    int m_Rate44k = 1;
    int m_Rate22k = 0;
    int m_Rate11k = 0;
    CWheelLockSlider* m_QualitySlider = nullptr;  // 1026
    CWheelLockSlider* m_SeekSlider = nullptr;     // 1045
    CMixerFader* m_RecordVolume = nullptr;        // 1032
    CMixerFader* m_SystemVolume = nullptr;        // 1033
    CMixerSwitch* m_MicMute = nullptr;            // 1013
    CMixerSwitch* m_SoundMute = nullptr;          // 1034
    CPlaylistCtrl* m_Playlist = nullptr;          // 1040
    CColorButton* m_VideoSmaller = nullptr;       // 1058
    CColorButton* m_RecordPause = nullptr;        // 1055
    CColorButton* m_ChooseFile = nullptr;         // 1011
    CColorButton* m_DeleteFile = nullptr;         // 1027
    CColorButton* m_ToOgg = nullptr;              // 1010
    CColorButton* m_DeleteWav = nullptr;          // 1015
    CColorButton* m_RecordStop = nullptr;         // 1001
    CColorButton* m_VideoBigger = nullptr;        // 1057
    CColorButton* m_OpenFiles = nullptr;          // 1041
    CColorButton* m_PlayPause = nullptr;          // 1042
    CColorButton* m_ClearList = nullptr;          // 1046
    CColorButton* m_GuideLink = nullptr;          // 1012
    QFrame* m_VideoFrame = nullptr;               // 1056
    QIcon m_hIcon;
    // Repeat-one flag, shown by check box 1044. The box toggles it and
    // nothing reads it: an Ogg file repeats anyway, a WAV or MP3 never does.
    int m_RepeatOne = 0;

    // Buttons 1000, 1055 and 1001, and the clock the status timer shows.
    Recorder m_Recorder;
    // The input level meter under the recording time (no template control).
    LevelMeter* m_LevelMeter = nullptr;
    // The paths behind list control 1040.
    Playlist m_PlaylistTable;
    // What the transport shares with the Ogg decoding thread and the status
    // timer; the players below may keep references to it and the playlist.
    PlaybackState m_Playback;
    // The player's command logic (made once the controls exist).
    std::unique_ptr<Transport> m_Transport;

signals:
    // The user moved the position slider to `percent` (page step or drag):
    // the media transport seeks there.
    void seekRequested(int percent);
    // An item came into list 1040 or left it.
    void playlistChanged();
    // The status timer has shown the playback position.
    void statusTicked();

protected:
    bool OnInitDialog();
    // Every way of closing ends here (close box, system menu, the
    // application quitting): an active recording is saved first.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void CreateLevelMeter();
    void SetupColorButtons();

    // Window commands.
    void OnFormatChoice(int id);
    void OnQualityText();
    void OnHScroll(QAbstractSlider* slider, int code, int position);
    void OnChooseRecordFile();
    void OnDeleteRecording();
    void OnDeleteConvertedWav();
    void OnOpenGuidePage();
    void OnOpenHomePage();
    void OnPlayerPanel();
    void OnAutoStop();
    void OnConvertToOgg();
    void OnStartRecording();
    void OnStopRecording();

    // The player half: list 1040 and the transport's buttons.
    void CreatePlayer();
    void ConnectPlayer();
    void OnOpenFiles();
    void OnDropFiles(const QStringList& files);
    // The files of the dialog or a drop that pass the playlist's check; a
    // message names the rest.
    void AddCheckedFiles(const std::vector<std::string>& paths);
    void OnDeleteKey();
    void OnRepeatOne();
    // Lets the decoding thread go if it waits for a message box (the window
    // is going, and with it everything the thread reads).
    void ClosePlayerPrompt();

    // The steps of a status tick, in their order.
    void ShowCpuUsage();
    int ShowRecordingTime();
    void ShowTimeLeft();
    void AutoStop(int elapsedSeconds);
    void ShowConversion();
    void ShowPlaybackPosition();

    MainPorts m_Ports;
    // The players the transport drives; ours when the ports bring none.
    // Destroyed before the playback state and the playlist they read.
    std::unique_ptr<MediaDevice> m_OwnMediaDevice;
    // The decoding thread's prompt, closed as the window goes (it outlives
    // the Ogg player).
    std::unique_ptr<ClosablePrompt> m_PlayerPrompt;
    std::unique_ptr<OggThreadControl> m_OggPlayer;
    std::unique_ptr<VideoGraph> m_VideoGraph;
    CpuUsageMeter m_CpuMeter;
    // The conversions started here and how they ended.
    ConversionLog m_Conversions;
    QTimer* m_StatusTimer = nullptr;
    bool m_InTick = false;
    bool m_Attached = false;
    bool m_Dragging = false;  // moving the window ourselves where the system cannot
    QPoint m_DragOffset;
};
