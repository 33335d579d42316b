// The main window's four mixer controls over the scripted mixer: which
// control each binds, in which order, what a failure leaves, and that each
// user action reaches the mixer once.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app_values.h"
#include "app/main_dialog.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_cpu_sample_source.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "fakes/scripted_mixer.h"
#include "fakes/standard_card.h"
#include "mixer/mixer_fader.h"
#include "mixer/mixer_switch.h"
#include "widgets/control_id.h"
#include "widgets/trackbar_notifier.h"

namespace {

using Values = std::vector<std::uint32_t>;

// The fixture builds a MainDialog only in Open, from fakes for every port but the mixer, which
// each test passes in or leaves null.
class MixerWindow : public ::testing::Test {
protected:
    // The dialog goes first, and then the shared app values are put back to their defaults for the
    // next test.
    void TearDown() override
    {
        dialog.reset();
        RestoreDefaultValues();
    }

    void Open(MixerPort* port)
    {
        // Defaults are restored before building, so the dialog starts from them whatever an
        // earlier test left.
        RestoreDefaultValues();
        dialog = std::make_unique<MainDialog>(MainPorts{&prompt, &chooser, &opener, &capture, &clock, &cpu, port});
    }

    std::vector<QWidget*> FourControls() const
    {
        // Record volume, system volume, microphone mute and sound mute, in the order the dialog
        // binds them.
        return {dialog->Control(1032), dialog->Control(1033), dialog->Control(1013), dialog->Control(1034)};
    }

    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeCpuSampleSource cpu;
    ScriptedMixer mixer;
    std::unique_ptr<MainDialog> dialog;
};

TEST_F(MixerWindow, TheFourBindingsFollowTheirTableInOrder)
{
    const StandardCard card = BuildStandardCard(mixer);
    Open(&mixer);
    // The four member pointers are the very widgets found at the four ids.
    ASSERT_EQ(dialog->m_RecordVolume, dialog->Item<CMixerFader>(1032));
    ASSERT_EQ(dialog->m_SystemVolume, dialog->Item<CMixerFader>(1033));
    ASSERT_EQ(dialog->m_MicMute, dialog->Item<CMixerSwitch>(1013));
    ASSERT_EQ(dialog->m_SoundMute, dialog->Item<CMixerSwitch>(1034));
    for (QWidget* control : FourControls())
        EXPECT_TRUE(control->isEnabled()) << ControlId(control);

    // Each control holds the id of the standard card's control it was meant to bind.
    EXPECT_EQ(dialog->m_RecordVolume->m_Control.dwControlID, card.captureVolume);
    EXPECT_EQ(dialog->m_SystemVolume->m_Control.dwControlID, card.masterVolume);
    EXPECT_EQ(dialog->m_MicMute->m_Control.dwControlID, card.micMute);
    EXPECT_EQ(dialog->m_SoundMute->m_Control.dwControlID, card.masterMute);
    // Handles are handed out in the order of opening.
    EXPECT_LT(dialog->m_RecordVolume->m_Mixer, dialog->m_SystemVolume->m_Mixer);
    EXPECT_LT(dialog->m_SystemVolume->m_Mixer, dialog->m_MicMute->m_Mixer);
    EXPECT_LT(dialog->m_MicMute->m_Mixer, dialog->m_SoundMute->m_Mixer);
    EXPECT_EQ(dialog->m_RecordVolume->m_SubType, CMixerFader::MAIN);
    EXPECT_EQ(dialog->m_SystemVolume->m_SubType, CMixerFader::MAIN);
    // 655 units a step: 30000 and 40000 show as 45 and 61 of 100.
    EXPECT_EQ(dialog->m_RecordVolume->maximum(), 100);
    // 30000 / 655 is 45.8 and 40000 / 655 is 61.07; both are cut down, not rounded.
    EXPECT_EQ(dialog->m_RecordVolume->value(), 45);
    EXPECT_EQ(dialog->m_SystemVolume->value(), 61);
    EXPECT_FALSE(dialog->m_SoundMute->isChecked());
    EXPECT_TRUE(prompt.Messages().empty());
}

// The sound server's mixer: "Master" and "Capture", no microphone playback line.
TEST_F(MixerWindow, AFailedBindingLeavesOnlyItsControlDisabled)
{
    // The card has speakers with a volume and a uniform mute, wave-in with a volume, and an analog
    // capture source, but no microphone line with a mute.
    ScriptedMixer::Line& master = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", 2);
    mixer.AddControl(master, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65536, 100);
    mixer.AddControl(master, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, 0, MIXERCONTROL_CONTROLF_UNIFORM);
    ScriptedMixer::Line& waveIn = mixer.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 2);
    mixer.AddControl(waveIn, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65536, 100);
    ScriptedMixer::Line& analog = mixer.AddSource(1, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, "Capture", 2);
    mixer.AddControl(analog, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65536, 100);
    Open(&mixer);
    EXPECT_TRUE(dialog->Control(1032)->isEnabled());
    EXPECT_TRUE(dialog->Control(1033)->isEnabled());
    EXPECT_FALSE(dialog->Control(1013)->isEnabled());
    EXPECT_TRUE(dialog->Control(1034)->isEnabled());
    // Three handles remain, one for each successful binding.
    EXPECT_EQ(mixer.open.size(), 3u) << "the failed binding closed its handle";
    EXPECT_TRUE(prompt.Messages().empty());
}

struct NoMixer {
    const char* name;
    bool port;  // a port with no device, or none at all
};

class MixerWindowWithoutMixer : public MixerWindow, public ::testing::WithParamInterface<NoMixer> {};

TEST_P(MixerWindowWithoutMixer, DisablesAllFourInTheirInitialState)
{
    BuildStandardCard(mixer);
    mixer.deviceCount = 0;
    // With no device the mixer is never opened, and each control keeps its initial zero value and
    // unchecked state.
    Open(GetParam().port ? &mixer : nullptr);
    for (QWidget* control : FourControls())
        EXPECT_FALSE(control->isEnabled()) << ControlId(control);
    EXPECT_EQ(dialog->m_RecordVolume->value(), 0);
    EXPECT_EQ(dialog->m_SystemVolume->value(), 0);
    EXPECT_FALSE(dialog->m_MicMute->isChecked());
    EXPECT_FALSE(dialog->m_SoundMute->isChecked());
    // Zero opens means that no binding got as far as opening the mixer.
    EXPECT_EQ(mixer.opens, 0);
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(MixerWindow, MixerWindowWithoutMixer,
                         ::testing::Values(NoMixer{"NoDevice", true}, NoMixer{"NoPort", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MixerWindow, EachVolumeSliderTakesItsCodesOnce)
{
    const StandardCard card = BuildStandardCard(mixer);
    Open(&mixer);
    // Each of the four sliders, the two volumes and two others, has exactly one notifier, so one
    // move writes once.
    for (int id : {1032, 1033, 1026, 1045})
        EXPECT_EQ(dialog->Control(id)->findChildren<TrackbarNotifier*>().size(), 1) << id;

    // A page step is 20: system volume goes from 61 to 81, and both channels get 81 × 655.
    dialog->m_SystemVolume->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(mixer.writes.size(), 1u);
    EXPECT_EQ(mixer.writes[0].controlId, card.masterVolume);
    EXPECT_EQ(mixer.writes[0].values, (Values{81 * 655, 81 * 655}));

    // Record volume drops from 45 to 25 by the same step.
    dialog->m_RecordVolume->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(mixer.writes.size(), 2u);
    EXPECT_EQ(mixer.writes[1].controlId, card.captureVolume);
    EXPECT_EQ(mixer.writes[1].values, (Values{25 * 655, 25 * 655}));
    // The window's own sliders are untouched by it.
    EXPECT_EQ(EncodeQuality, 3.0f);
}

TEST_F(MixerWindow, AClickOnSoundMuteMutesTheSpeakers)
{
    const StandardCard card = BuildStandardCard(mixer);
    Open(&mixer);
    // Unchecked at start, the box is checked by one click, which writes 1 to the speakers' mute
    // exactly once.
    dialog->m_SoundMute->click();
    EXPECT_TRUE(dialog->m_SoundMute->isChecked());
    ASSERT_EQ(mixer.writes.size(), 1u);
    EXPECT_EQ(mixer.writes[0].controlId, card.masterMute);
    EXPECT_EQ(mixer.FindControl(card.masterMute)->values, Values{1});
}

TEST_F(MixerWindow, ControlsFollowChangesMadeElsewhere)
{
    const StandardCard card = BuildStandardCard(mixer);
    Open(&mixer);
    // 13100 / 655 is 20; 65535 / 655 is 100 after truncation, and the capture's other channel at 0
    // does not lower it.
    mixer.Change(card.masterVolume, {13100, 13100});
    mixer.Change(card.masterMute, {1});
    mixer.Change(card.captureVolume, {65535, 0});
    // The changes reach the controls only once the posted notices are delivered.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialog->m_SystemVolume->value(), 20);
    EXPECT_TRUE(dialog->m_SoundMute->isChecked());
    EXPECT_EQ(dialog->m_RecordVolume->value(), 100);
    EXPECT_TRUE(mixer.writes.empty()) << "following a change writes nothing back";
}

TEST_F(MixerWindow, AVanishedMixerDisablesTheBoundControls)
{
    BuildStandardCard(mixer);
    Open(&mixer);
    // Losing the device disables all four, the mutes included, and closes every handle.
    mixer.Disappear();
    QCoreApplication::sendPostedEvents();
    for (QWidget* control : FourControls())
        EXPECT_FALSE(control->isEnabled()) << ControlId(control);
    EXPECT_TRUE(mixer.open.empty());
    EXPECT_TRUE(prompt.Messages().empty());
}

}  // namespace
