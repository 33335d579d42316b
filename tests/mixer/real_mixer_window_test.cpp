// The window's mixer controls over the ALSA adapter and the test sound
// server: the sliders and the sound mute drive the default sink and source,
// changes made with pactl show within a second, a recording made at a lower
// recording volume is quieter, and without a mixer, or once the server
// stops, the controls are disabled and nothing reaches the user.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/app_values.h"
#include "app/main_dialog.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_cpu_sample_source.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "mixer/backends/alsa_mixer.h"
#include "mixer/mixer_fader.h"
#include "mixer/mixer_switch.h"
#include "record/backends/pulse_capture_port.h"
#include "record/local_clock.h"
#include "sound_server.h"
#include "support/tone_analysis.h"
#include "support/wav_file.h"
#include "sysload/proc_stat_source.h"

namespace {

// What a user's drag does: the thumb moves, then is let go.
void Drag(QAbstractSlider* slider, int position)
{
    // Pressing before the move and releasing after gives the slider the same down, move, up
    // sequence as a mouse drag.
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
}

double Rms(const std::vector<double>& samples)
{
    double sum = 0;
    for (double s : samples)
        sum += s * s;
    // An empty recording gives 0 rather than dividing by zero.
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The capture port, the clock, the CPU source and the ALSA mixer on "default" are real and reach
// the test sound server; only the user-facing ports are fakes.
class RealMixerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs the running server that PULSE_SERVER names.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            << "start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(dir.isValid());
        // Server levels are restored both before and after, so a test that fails midway leaves no
        // quiet or muted sink for the next one.
        RestoreServerLevels();
        RestoreDefaultValues();
    }

    void TearDown() override
    {
        dialog.reset();
        RestoreDefaultValues();
        RestoreServerLevels();
    }

    void Open()
    {
        dialog = std::make_unique<MainDialog>(MainPorts{&prompt, &chooser, &opener, &capture, &clock, &cpu, &mixer});
        dialog->show();
    }

    // Records about a second with the window's buttons; the first channel, settled.
    std::vector<double> Record(const char* name)
    {
        // RecordPath is set before button 1000 starts the recording, which must make the recorder
        // active; 1001 stops it, and the file is then read back.
        RecordPath = dir.filePath(QString::fromUtf8(name)).toStdString();
        dialog->Item<QPushButton>(1000)->click();
        EXPECT_EQ(dialog->m_Recorder.active, 1);
        Pump(1200);
        dialog->Item<QPushButton>(1001)->click();
        WavFile wav;
        std::string why;
        EXPECT_TRUE(ReadWavFile(RecordPath, wav, why)) << why;
        return SettledFirstChannel(wav);
    }

    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    PulseCapturePort capture;
    SystemLocalClock clock;
    ProcStatSource cpu;
    AlsaMixer mixer{"default"};
    QTemporaryDir dir;
    std::unique_ptr<MainDialog> dialog;
};

TEST_F(RealMixerWindow, SoundMuteAndBothVolumesAreBoundButNotTheMicrophoneMute)
{
    Open();
    EXPECT_TRUE(dialog->Control(1032)->isEnabled());
    EXPECT_TRUE(dialog->Control(1033)->isEnabled());
    EXPECT_FALSE(dialog->Control(1013)->isEnabled()) << "the sound server has no microphone playback line";
    EXPECT_TRUE(dialog->Control(1034)->isEnabled());
    EXPECT_EQ(dialog->m_SystemVolume->value(), 100);
    EXPECT_FALSE(dialog->m_SoundMute->isChecked());
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(RealMixerWindow, MovingSystemVolumeSetsTheSinkVolume)
{
    Open();
    // A drag through several positions, the window's events running as it goes.
    QAbstractSlider* slider = dialog->m_SystemVolume;
    slider->setSliderDown(true);
    // Seven positions from 90 down to 30, with 30 ms of events after each.
    for (int position = 90; position >= 30; position -= 10) {
        slider->setSliderPosition(position);
        Pump(30);
    }
    slider->setSliderDown(false);
    // This gives the release time to reach the server before the server is asked.
    Pump(300);
    EXPECT_EQ(slider->value(), 30);
    // Each of the two channels holds 30 × 655 = 19650.
    EXPECT_EQ(SinkVolumes(), (std::vector<long>{30 * 655, 30 * 655}));
    // A page step adds 20 to reach 50 and is written at once, so no pump is needed before asking.
    dialog->m_SystemVolume->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(SinkVolumes(), (std::vector<long>{50 * 655, 50 * 655}));
}

TEST_F(RealMixerWindow, SinkChangesMoveSystemVolumeAndSoundMuteWithinASecond)
{
    Open();
    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("20%")});
    // PumpUntil gives the milliseconds taken or -1, so 0 or more means the slider followed within
    // a second.
    const long volumeMs = PumpUntil([&] { return dialog->m_SystemVolume->value() == 20; }, 1000);
    EXPECT_GE(volumeMs, 0) << "slider at " << dialog->m_SystemVolume->value();
    Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("1")});
    const long muteMs = PumpUntil([&] { return dialog->m_SoundMute->isChecked(); }, 1000);
    EXPECT_GE(muteMs, 0);
    Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("0")});
    EXPECT_GE(PumpUntil([&] { return !dialog->m_SoundMute->isChecked(); }, 1000), 0);
    std::printf("followed the sink's volume in %ld ms and its mute in %ld ms\n", volumeMs, muteMs);
}

// After the window's own move, a change made elsewhere back to the value the
// control had before that move must still reach the window.
TEST_F(RealMixerWindow, ControlsFollowPactlBackToTheirValueBeforeTheWindowsMove)
{
    Open();
    ASSERT_EQ(dialog->m_SystemVolume->value(), 100);
    // The window's own move to 43 must not keep a later change back to 100 from showing.
    Drag(dialog->m_SystemVolume, 43);
    Pump(300);
    ASSERT_EQ(SinkVolumes(), (std::vector<long>{43 * 655, 43 * 655}));
    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("100%")});
    EXPECT_GE(PumpUntil([&] { return dialog->m_SystemVolume->value() == 100; }, 1000), 0)
        << "system volume stayed at " << dialog->m_SystemVolume->value();
    // A page click steps from where the sink now is.
    dialog->m_SystemVolume->triggerAction(QAbstractSlider::SliderPageStepSub);
    // From 100, a page down is 80.
    EXPECT_EQ(SinkVolumes(), (std::vector<long>{80 * 655, 80 * 655}));

    // The same check on the source: the value it had before the drag is set back by pactl.
    const int recordingBefore = dialog->m_RecordVolume->value();
    Drag(dialog->m_RecordVolume, 43);
    Pump(300);
    ASSERT_EQ(SourceVolumes(), (std::vector<long>{43 * 655, 43 * 655}));
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("@DEFAULT_SOURCE@"),
           QString::number(recordingBefore) + QStringLiteral("%")});
    EXPECT_GE(PumpUntil([&] { return dialog->m_RecordVolume->value() == recordingBefore; }, 1000), 0)
        << "recording volume stayed at " << dialog->m_RecordVolume->value();

    // And on the mute: the window's click mutes the sink, and pactl unmutes it.
    dialog->m_SoundMute->click();
    ASSERT_TRUE(SinkMuted());
    Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("0")});
    EXPECT_GE(PumpUntil([&] { return !dialog->m_SoundMute->isChecked(); }, 1000), 0);
}

// The right end of the slider is the sink's full volume, not a step short of it.
TEST_F(RealMixerWindow, TheTopOfTheSliderIsFullVolume)
{
    Open();
    Drag(dialog->m_SystemVolume, 50);
    Pump(300);
    // Moving to 50 first makes the drag to 100 a real change; the top must write 65536, not 100 ×
    // 655 = 65500.
    Drag(dialog->m_SystemVolume, 100);
    Pump(300);
    EXPECT_EQ(SinkVolumes(), (std::vector<long>{65536, 65536}));
}

TEST_F(RealMixerWindow, ClickingSoundMuteMutesTheSink)
{
    Open();
    dialog->m_SoundMute->click();
    EXPECT_TRUE(dialog->m_SoundMute->isChecked());
    EXPECT_TRUE(SinkMuted());
    dialog->m_SoundMute->click();
    EXPECT_FALSE(dialog->m_SoundMute->isChecked());
    EXPECT_FALSE(SinkMuted());
}

TEST_F(RealMixerWindow, ALowerRecordingVolumeRecordsQuieter)
{
    Open();
    Drag(dialog->m_RecordVolume, 100);
    EXPECT_EQ(SourceVolumes(), (std::vector<long>{65536, 65536})) << "the top is full volume";
    const double loud = Rms(Record("loud.wav"));
    Drag(dialog->m_RecordVolume, 30);
    EXPECT_EQ(SourceVolumes(), (std::vector<long>{30 * 655, 30 * 655}));
    const double quiet = Rms(Record("quiet.wav"));
    EXPECT_TRUE(prompt.Messages().empty());
    // The tone is at half scale: RMS 0.35. At 30 % the server's cubic volume curve leaves 2.7 %.
    EXPECT_GT(loud, 0.25);
    // The bound is a tenth of the loud level, which leaves room above the share the curve should
    // keep.
    EXPECT_LT(quiet, loud * 0.1) << "loud " << loud << ", quiet " << quiet;
    EXPECT_GT(quiet, 0.0) << "quieter, not silent";
    std::printf("recording RMS at 100 %%: %.4f, at 30 %%: %.4f\n", loud, quiet);
}

// Everything that reaches standard error while it lives.
class StderrCapture {
public:
    // The file is named by process id in the temp directory; stderr is flushed, its descriptor
    // saved with dup, and dup2 points descriptor 2 at the file, which stays open there after
    // fclose closes the original.
    StderrCapture() : m_Path(QDir::tempPath().toStdString() + "/parlando-mixer-stderr-" + std::to_string(getpid()))
    {
        std::fflush(stderr);
        m_Saved = dup(STDERR_FILENO);
        std::FILE* file = std::fopen(m_Path.c_str(), "w");
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    // Flushes what is buffered and puts the saved descriptor back, then reads the whole file and
    // deletes it.
    std::string Finish()
    {
        std::fflush(stderr);
        dup2(m_Saved, STDERR_FILENO);
        close(m_Saved);
        std::ifstream in(m_Path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(m_Path.c_str());
        return text;
    }

private:
    std::string m_Path;
    int m_Saved = -1;
};

TEST(RealMixerWindowWithoutMixer, AllFourAreDisabledAndNothingReachesTheUser)
{
    // On a machine with a card, "default" would find a mixer and the controls would be enabled.
    if (QFile::exists(QStringLiteral("/dev/snd/controlC0")))
        GTEST_SKIP() << "this machine has a sound card, whose mixer \"default\" would reach";
    // No server to reach, and ALSA's configuration read afresh without it.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/parlando-no-server");
    // Freeing ALSA's global configuration makes the next open read it again, now with the missing
    // server.
    snd_config_update_free_global();
    {
        FakePrompt prompt;
        ScriptedFileChooser chooser;
        RecordingUrlOpener opener;
        FakeCapturePort capture;
        FakeLocalClock clock;
        FakeCpuSampleSource cpu;
        AlsaMixer mixer("default");
        // The capture starts after the mixer is made, so only what the dialog's construction
        // prints is caught.
        StderrCapture err;
        auto dialog = std::make_unique<MainDialog>(MainPorts{&prompt, &chooser, &opener, &capture, &clock, &cpu, &mixer});
        const std::string printed = err.Finish();
        for (int id : {1032, 1033, 1013, 1034})
            EXPECT_FALSE(dialog->Control(id)->isEnabled()) << id;
        EXPECT_TRUE(prompt.Messages().empty());
        EXPECT_EQ(printed, "");
    }
    // The real server and ALSA's configuration for it are put back for the tests that follow.
    qputenv("PULSE_SERVER", saved);
    snd_config_update_free_global();
}

TEST_F(RealMixerWindow, AStoppedServerDisablesTheBoundControls)
{
    // A private server of its own, so that the shared one keeps running.
    QTemporaryDir serverDir(QStringLiteral("/tmp/parlando-mixer-XXXXXX"));
    auto script = [&](const char* command) {
        QProcess run;
        run.start(QStringLiteral("bash"),
                  {QStringLiteral(SOUND_SERVER_SCRIPT), QString::fromUtf8(command), serverDir.path()});
        // This is true only if the script ends within 20 seconds and exits with 0.
        return run.waitForFinished(20000) && run.exitCode() == 0;
    };
    ASSERT_TRUE(script("start"));
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // PULSE_SERVER points at the private server only while the window opens, so its bindings are
    // made there.
    qputenv("PULSE_SERVER", "unix:" + serverDir.path().toUtf8() + "/runtime/native");
    Open();
    qputenv("PULSE_SERVER", saved);
    ASSERT_TRUE(dialog->Control(1033)->isEnabled());

    // Stopping the private server must disable, within 3 seconds, the three controls that were
    // bound.
    script("stop");
    const long ms = PumpUntil(
        [&] {
            return !dialog->Control(1032)->isEnabled() && !dialog->Control(1033)->isEnabled() &&
                   !dialog->Control(1034)->isEnabled();
        },
        3000);
    EXPECT_GE(ms, 0);
    Drag(dialog->m_SystemVolume, 10);  // a disabled slider's move reaches nothing
    // Clicking the disabled mute must bring no message either.
    dialog->m_SoundMute->click();
    EXPECT_TRUE(prompt.Messages().empty());
}

}  // namespace
