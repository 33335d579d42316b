// The ALSA adapter against the test sound server, through the "default"
// control device: its lines and controls, values as pactl sees them, change
// notices, and a server that stops.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <set>
#include <vector>

#include "mixer/backends/alsa_mixer.h"
#include "mixer/mixer_event.h"
#include "sound_server.h"

namespace {

using Values = std::vector<std::uint32_t>;

// Keeps the control IDs of the notices it is sent.
class NoticeLog : public QObject {
public:
    // Notices are kept in arrival order, repeats included; from holds the handle of the latest
    // one.
    std::vector<std::uint32_t> ids;
    MixerHandle from = 0;

    bool Has(std::uint32_t id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

protected:
    bool event(QEvent* e) override
    {
        // Events other than change notices go to QObject as usual.
        if (e->type() != MixerControlChangeEvent::Type())
            return QObject::event(e);
        const auto* notice = static_cast<MixerControlChangeEvent*>(e);
        from = notice->mixer;
        ids.push_back(notice->controlId);
        return true;
    }
};

struct Found {
    MixerLine line;
    MixerControl control;
};

class RealMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs the shared sound server that PULSE_SERVER names. Passing &log to
        // Open sends the device's notices to log.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            << "start scripts/sound-server.sh and export what it prints";
        RestoreServerLevels();
        ASSERT_EQ(mixer.GetNumDevs(), 1u);
        ASSERT_EQ(mixer.Open(&handle, 0, &log), MMSYSERR_NOERROR);
    }

    void TearDown() override
    {
        // A handle of 0 means Open never succeeded, so there is nothing to close.
        if (handle != 0)
            mixer.Close(handle);
        RestoreServerLevels();
    }

    Found Control(std::uint32_t destination, long source, std::uint32_t type)
    {
        Found found;
        found.line.dwDestination = destination;
        // A negative source asks for the destination line itself; dwSource is then set to 0 and
        // the DESTINATION flag is used.
        found.line.dwSource = source < 0 ? 0 : static_cast<std::uint32_t>(source);
        EXPECT_EQ(mixer.GetLineInfo(handle, &found.line,
                                    source < 0 ? MIXER_GETLINEINFOF_DESTINATION : MIXER_GETLINEINFOF_SOURCE),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(mixer.GetLineControlByType(handle, found.line.dwLineID, type, &found.control), MMSYSERR_NOERROR);
        return found;
    }

    MMRESULT Read(const MixerControl& control, Values& values, std::uint32_t channels)
    {
        // Entries are prefilled with a marker value, so any the read leaves unwritten stand out.
        values.assign(channels, 0xDEADBEEF);
        MixerControlDetails details{control.dwControlID, channels, 0, 4, values.data()};
        return mixer.GetControlDetails(handle, &details);
    }

    MMRESULT Write(const MixerControl& control, Values values)
    {
        // The channel count is the number of values given; a single value sets every channel, as
        // the clamping test below shows.
        MixerControlDetails details{control.dwControlID, static_cast<std::uint32_t>(values.size()), 0, 4,
                                    values.data()};
        return mixer.SetControlDetails(handle, &details);
    }

    AlsaMixer mixer{"default"};
    NoticeLog log;
    MixerHandle handle = 0;
};

TEST_F(RealMixer, TheServerShowsSpeakersAndWaveIn)
{
    MixerCaps caps;
    ASSERT_EQ(mixer.GetDevCaps(handle, &caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.cDestinations, 2u);

    const Found master = Control(0, -1, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(master.line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(master.line.szName, "Master");
    EXPECT_EQ(master.line.cChannels, 2u);
    EXPECT_EQ(master.line.cConnections, 0u) << "no microphone or other playback line";
    EXPECT_EQ(master.line.cControls, 2u);
    EXPECT_EQ(master.control.Bounds.dwMinimum, 0u);
    // A maximum of 65536 gives 100 steps, matching StepsForRange in the layout tests.
    EXPECT_EQ(master.control.Bounds.dwMaximum, 65536u);
    EXPECT_EQ(master.control.Metrics.cSteps, 100u);
    EXPECT_EQ(master.control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM, 0u);
    const Found mute = Control(0, -1, MIXERCONTROL_CONTROLTYPE_MUTE);
    EXPECT_EQ(mute.control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM, MIXERCONTROL_CONTROLF_UNIFORM);

    const Found waveIn = Control(1, -1, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(waveIn.line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(waveIn.line.szName, "Capture");
    EXPECT_EQ(waveIn.line.cConnections, 1u);
    const Found analog = Control(1, 0, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(analog.line.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_ANALOG);
    EXPECT_EQ(analog.line.szName, "Capture");

    MixerLine none;
    none.dwDestination = 2;
    // There is no third destination, and the speakers line has no sources, so both queries name no
    // line.
    EXPECT_EQ(mixer.GetLineInfo(handle, &none, MIXER_GETLINEINFOF_DESTINATION), MIXERR_INVALLINE);
    none.dwDestination = 0;
    EXPECT_EQ(mixer.GetLineInfo(handle, &none, MIXER_GETLINEINFOF_SOURCE), MIXERR_INVALLINE);
}

TEST_F(RealMixer, ValuesAreThoseOfTheDefaultSinkAndSource)
{
    const Found volume = Control(0, -1, MIXERCONTROL_CONTROLTYPE_VOLUME);
    const Found mute = Control(0, -1, MIXERCONTROL_CONTROLTYPE_MUTE);
    const Found capture = Control(1, 0, MIXERCONTROL_CONTROLTYPE_VOLUME);

    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("16384"),
           QStringLiteral("8192")});
    Values values;
    // The plugin learns of the change by its notice.
    ASSERT_GE(PumpUntil([&] { return Read(volume.control, values, 2) == 0 && values == Values{16384, 8192}; }, 2000),
              0)
        << values[0] << " " << values[1];

    ASSERT_EQ(Write(volume.control, {32768, 16384}), MMSYSERR_NOERROR);
    EXPECT_EQ(SinkVolumes(), (std::vector<long>{32768, 16384}));
    ASSERT_EQ(Write(volume.control, {70000}), MMSYSERR_NOERROR) << "one value for all channels, clamped";
    // 70000 exceeds the maximum of 65536, so both channels end at 65536.
    EXPECT_EQ(SinkVolumes(), (std::vector<long>{65536, 65536}));

    ASSERT_EQ(Write(mute.control, {1}), MMSYSERR_NOERROR);
    EXPECT_TRUE(SinkMuted());
    ASSERT_EQ(Read(mute.control, values, 1), MMSYSERR_NOERROR);
    EXPECT_EQ(values, Values{1});
    ASSERT_EQ(Write(mute.control, {0}), MMSYSERR_NOERROR);
    EXPECT_FALSE(SinkMuted());

    ASSERT_EQ(Write(capture.control, {19650, 19650}), MMSYSERR_NOERROR);
    EXPECT_EQ(SourceVolumes(), (std::vector<long>{19650, 19650}));

    MixerControlDetails wrongShape{volume.control.dwControlID, 3, 0, 4, values.data()};
    // Three values for a two-channel control are refused as a bad parameter, and an unknown ID is
    // refused as a bad control.
    EXPECT_EQ(mixer.GetControlDetails(handle, &wrongShape), MMSYSERR_INVALPARAM);
    MixerControlDetails noSuchControl{999, 1, 0, 4, values.data()};
    EXPECT_EQ(mixer.GetControlDetails(handle, &noSuchControl), MIXERR_INVALCONTROL);
}

TEST_F(RealMixer, EachChangedControlIsNoticedWithinASecond)
{
    const Found volume = Control(0, -1, MIXERCONTROL_CONTROLTYPE_VOLUME);
    const Found mute = Control(0, -1, MIXERCONTROL_CONTROLTYPE_MUTE);
    const Found capture = Control(1, 0, MIXERCONTROL_CONTROLTYPE_VOLUME);
    // Notices still arriving from SetUp are drained before the log is cleared, so only the changes
    // below are counted.
    Pump(300);  // anything left from the levels set up
    log.ids.clear();

    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("40%")});
    const long volumeMs = PumpUntil([&] { return log.Has(volume.control.dwControlID); }, 1000);
    EXPECT_GE(volumeMs, 0) << "no notice of the sink's volume within a second";
    EXPECT_EQ(log.from, handle);
    // A little more time is allowed, so that a stray mute notice would have arrived before the
    // check.
    Pump(200);
    EXPECT_FALSE(log.Has(mute.control.dwControlID)) << "the mute did not change";

    Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("1")});
    EXPECT_GE(PumpUntil([&] { return log.Has(mute.control.dwControlID); }, 1000), 0);
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("@DEFAULT_SOURCE@"), QStringLiteral("30%")});
    EXPECT_GE(PumpUntil([&] { return log.Has(capture.control.dwControlID); }, 1000), 0);
}

// The process's CPU time in seconds.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // CLOCK_PROCESS_CPUTIME_ID counts the CPU time of all the process's threads, including the
    // adapter's own.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A private server, so that stopping it leaves the shared one alone.
class PrivateServer {
public:
    // The old PULSE_SERVER is saved and put back by the destructor. While the private server runs,
    // the variable points at its socket under the temporary directory.
    PrivateServer() : m_Saved(qgetenv("PULSE_SERVER"))
    {
        m_Started = m_Dir.isValid() && Script(QStringLiteral("start"));
        if (m_Started)
            qputenv("PULSE_SERVER", "unix:" + m_Dir.path().toUtf8() + "/runtime/native");
    }
    ~PrivateServer()
    {
        Stop();
        qputenv("PULSE_SERVER", m_Saved);
    }
    bool Started() const { return m_Started; }
    void Stop()
    {
        if (m_Started)
            Script(QStringLiteral("stop"));
        // Clearing m_Started makes a second Stop, such as the destructor's, do nothing.
        m_Started = false;
    }

private:
    bool Script(const QString& command)
    {
        QProcess script;
        script.start(QStringLiteral("bash"), {QStringLiteral(SOUND_SERVER_SCRIPT), command, m_Dir.path()});
        // The script gets the command and the directory; it succeeds only if it exits with 0
        // within 20 seconds.
        return script.waitForFinished(20000) && script.exitCode() == 0;
    }

    QByteArray m_Saved;
    QTemporaryDir m_Dir{QStringLiteral("/tmp/parlando-mixer-XXXXXX")};
    bool m_Started = false;
};

TEST(RealMixerLoss, AStoppedServerFailsEveryCallAndLeavesTheThreadIdle)
{
    PrivateServer server;
    ASSERT_TRUE(server.Started());
    AlsaMixer mixer("default");
    NoticeLog log;
    MixerHandle handle = 0;
    ASSERT_EQ(mixer.Open(&handle, 0, &log), MMSYSERR_NOERROR);
    MixerCaps caps;
    ASSERT_EQ(mixer.GetDevCaps(handle, &caps), MMSYSERR_NOERROR);
    ASSERT_EQ(caps.cDestinations, 2u);

    server.Stop();
    // Speakers volume and mute, wave-in volume and mute, and its analog source's.
    EXPECT_GE(PumpUntil([&] { return std::set<std::uint32_t>(log.ids.begin(), log.ids.end()).size() == 6; }, 2000), 0);
    Values values(2);
    MixerControlDetails details{1, 2, 0, 4, values.data()};
    EXPECT_EQ(mixer.GetControlDetails(handle, &details), MMSYSERR_NODRIVER);
    EXPECT_EQ(mixer.SetControlDetails(handle, &details), MMSYSERR_NODRIVER);
    EXPECT_EQ(mixer.GetDevCaps(handle, &caps), MMSYSERR_NODRIVER);

    // A dead descriptor left watched would wake the thread without end.
    const double before = CpuSeconds();
    // For one second of pumping, the process may use at most 0.3 s of CPU.
    Pump(1000);
    EXPECT_LT(CpuSeconds() - before, 0.3);
    EXPECT_EQ(mixer.Close(handle), MMSYSERR_NOERROR);
    // The first Close frees the handle even with the server gone, so closing it again is refused.
    EXPECT_EQ(mixer.Close(handle), MMSYSERR_INVALHANDLE);
}

}  // namespace
