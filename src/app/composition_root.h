#pragma once

#include "app/backends/qt_file_chooser.h"
#include "app/backends/qt_question_prompt.h"
#include "app/backends/statvfs_free_space.h"
#include "app/backends/qt_url_opener.h"
#include "app/main_ports.h"
#include "mixer/backends/alsa_mixer.h"
#include "play/backends/ffmpeg_media_device.h"
#include "play/backends/pulse_output.h"
#include "record/backends/pulse_capture_port.h"
#include "record/local_clock.h"
#include "sysload/proc_stat_source.h"

class QtPrompt;
class QWidget;

// Picks the real platform services for the window. Create it on the
// application's thread once the QApplication exists.
class CompositionRoot {
public:
    CompositionRoot();

    MainPorts Ports();
    // Message boxes and questions appear over `window` (null: over nothing).
    void AttachMainWindow(QWidget* window);

private:
    // Never deleted: a conversion still running as the process ends may yet
    // show a message through it.
    QtPrompt* m_Prompt;
    QtFileChooser m_FileChooser;
    QtUrlOpener m_UrlOpener;
    // Created here, on the window's thread, where it reports the capture's
    // own stops.
    PulseCapturePort m_Capture;
    SystemLocalClock m_Clock;
    ProcStatSource m_CpuSamples;
    QtQuestionPrompt m_Question;
    StatvfsFreeSpace m_FreeSpace;
    AlsaMixer m_Mixer{MixerDeviceFromEnvironment()};
    // The Ogg player's output; it outlives the window and its player.
    PulseOutput m_Output;
    // The media device's stream of its own: the two players may overlap for
    // a moment at a switch.
    PulseOutput m_MediaOutput;
    FfmpegMediaDevice m_MediaDevice;  // tells through m_Prompt when it cannot play a file
};

// Chooses Qt Multimedia's FFmpeg backend unless the user chose one; must
// run before the QApplication is created.
void PrepareEnvironment();
