// The window over the real capture device and clock, against the test sound
// server, whose microphone plays a steady 440 Hz tone: a recording made
// with the buttons, paused and resumed, in the format of the check boxes;
// its conversion, listed by the timer; and a recording saved as the window
// closes.
#include <QAccessible>
#include <QAudioDevice>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/backends/statvfs_free_space.h"
#include "app/level_meter.h"
#include "app/main_dialog.h"
#include "encode/encode_job.h"
#include "common/encode_percent.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "fakes/scripted_question_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "ogg_facts.h"
#include "record/backends/pulse_capture_port.h"
#include "record/wave_format.h"
#include "support/paused_tone_check.h"
#include "support/tone_analysis.h"
#include "support/wav_file.h"
#include "sysload/proc_stat_source.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kToneHz = 440.0;
// Well above 8-bit quantisation, well below a jump of a 0.5-amplitude tone.
constexpr double kBreakThreshold = 0.1;

// The window's thread at work for `ms`: its events, its status timer.
void Pump(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class RealRecordingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QMediaDevices::audioInputs().isEmpty())
            << "no input device: start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(dir.isValid());
        RestoreDefaultValues();
        EncodePercent.store(0.0f);
        RecordPath = File("kestrune_record.wav");
        MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
        ports.freeSpace = &freeSpace;
        dialog = std::make_unique<MainDialog>(ports);
        dialog->show();
    }

    void TearDown() override
    {
        WaitForEncodeJobs();
        dialog.reset();
        RestoreDefaultValues();
    }

    std::string File(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QStringList Names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }

    WavFile ReadRecording()
    {
        WavFile wav;
        std::string why;
        EXPECT_TRUE(ReadWavFile(RecordPath, wav, why)) << why;
        return wav;
    }

    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    PulseCapturePort capture;
    SystemLocalClock clock;
    ProcStatSource cpu;
    StatvfsFreeSpace freeSpace;
    QTemporaryDir dir;
    std::unique_ptr<MainDialog> dialog;
};

struct FormatRow {
    const char* name;
    std::vector<int> boxes;  // format check boxes clicked before the start
    RecordFormatValues values;
};

class RealRecordingFormats : public RealRecordingWindow, public ::testing::WithParamInterface<FormatRow> {};

// Record 2 s, pause 1 s, record 1 s more, stop; convert; the timer lists the Ogg file.
TEST_P(RealRecordingFormats, PausedToneInTheChosenFormatConvertsAndIsListed)
{
    for (int id : GetParam().boxes)
        dialog->Item<QCheckBox>(id)->click();
    const WaveFormat wanted = MakeWaveFormat(GetParam().values);

    PausedRecordingTimes t;
    t.beforeStart = Clock::now();
    Press(1000);
    t.afterStart = Clock::now();
    ASSERT_EQ(dialog->m_Recorder.active, 1) << (prompt.Messages().empty() ? "" : prompt.Messages()[0]);
    EXPECT_FALSE(dialog->Control(1000)->isEnabled());
    EXPECT_TRUE(dialog->Control(1055)->isEnabled());
    Pump(2000);
    t.beforePause = Clock::now();
    Press(1055);
    t.afterPause = Clock::now();
    Pump(1000);
    t.beforeResume = Clock::now();
    Press(1055);
    t.afterResume = Clock::now();
    Pump(1000);
    dialog->OnTimer();
    const QString shown = dialog->Item<QLineEdit>(1030)->text();
    EXPECT_TRUE(shown == QStringLiteral(" 00분02초 ") || shown == QStringLiteral(" 00분03초 ") ||
                shown == QStringLiteral(" 00분04초 "))
        << "about 3 s recorded by the second of the local clock: " << shown.toStdString();
    t.beforeStop = Clock::now();
    Press(1001);
    t.afterStop = Clock::now();

    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(Names(), QStringList{QStringLiteral("kestrune_record.wav")});
    const WavFile wav = ReadRecording();
    ExpectPausedToneRecording(wav, wanted, t);
    const long frames = static_cast<long>(wav.dataBytes / static_cast<std::uint32_t>(wanted.blockAlign));

    // Button 1010 converts it; once the job has finished the timer lists
    // the Ogg file.
    Press(1010);
    WaitForEncodeJobs();
    const std::string oggPath = File("kestrune_record.ogg");
    const OggFacts ogg = ReadOgg(oggPath);
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.channels, wanted.channels);
    EXPECT_EQ(ogg.rate, wanted.samplesPerSec);
    EXPECT_EQ(ogg.frames, frames);
    EXPECT_TRUE(prompt.Messages().empty());
    dialog->OnTimer();
    dialog->OnTimer();
    ASSERT_EQ(dialog->m_Playlist->count(), 1);
    EXPECT_EQ(dialog->m_Playlist->item(0)->text(), QStringLiteral("kestrune_record.ogg"));
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), oggPath);
    dialog->OnTimer();
    EXPECT_EQ(dialog->Item<QLineEdit>(1031)->text(), QStringLiteral(" 100.0"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealRecordingFormats,
    ::testing::Values(FormatRow{"Stereo16At44100", {}, {2, 16, 44100}},
                      FormatRow{"Mono8At11025", {1002, 1005, 1008}, {1, 8, 11025}},
                      FormatRow{"Stereo16At22050", {1007}, {2, 16, 22050}}),
    [](const ::testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

// While the tone records, the meter shows its level (amplitude 0.5: -6 dB)
// and the recording time's tooltip the time left; both end with the recording.
TEST_F(RealRecordingWindow, MeterAndTimeLeftFollowTheRecording)
{
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    LevelMeter* meter = dialog->m_LevelMeter;
    // The blocks move it; a freshly started test server may take a second
    // or two to send the first.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (meter->BarDb(0) < -6.3f && Clock::now() < until)
        Pump(50);
    Pump(200);
    EXPECT_TRUE(meter->Running());
    ASSERT_EQ(meter->Channels(), 2);
    EXPECT_NEAR(meter->BarDb(0), -6.0, 0.3);
    EXPECT_NEAR(meter->BarDb(1), -6.0, 0.3);
    EXPECT_FALSE(meter->ClipLit(0));
    dialog->OnTimer();
    const QString tip = dialog->Item<QLineEdit>(1030)->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("남은 녹음 가능 시간: 약 "))) << tip.toStdString();

    Press(1001);
    EXPECT_FALSE(meter->Running());
    dialog->OnTimer();
    EXPECT_TRUE(dialog->Item<QLineEdit>(1030)->toolTip().isEmpty());
}

// A screen reader reads the meter as a level indicator whose value is each
// channel's peak: the tone's -6 dB in both, while it records.
TEST_F(RealRecordingWindow, ScreenReaderReadsTheMeterWhileTheToneRecords)
{
    QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(dialog->m_LevelMeter);
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->state().invisible);
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    EXPECT_FALSE(meter->state().invisible);
    EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
    EXPECT_EQ(meter->text(QAccessible::Name), QStringLiteral("입력 레벨"));
    ASSERT_NE(meter->valueInterface(), nullptr);
    // Read as a listener would, now and then; on a loaded machine a read may
    // fall where the bar sinks between two late blocks, so a few tries.
    const QRegularExpression pattern(QStringLiteral("^왼쪽 (-[0-9.]+) dB, 오른쪽 (-[0-9.]+) dB$"));
    QString value;
    bool heard = false;
    for (int i = 0; i < 10 && !heard; ++i) {
        Pump(300);
        value = meter->text(QAccessible::Value);
        const QRegularExpressionMatch m = pattern.match(value);
        ASSERT_TRUE(m.hasMatch()) << value.toStdString();
        heard = std::abs(m.captured(1).toDouble() + 6.0) < 0.3 && std::abs(m.captured(2).toDouble() + 6.0) < 0.3 &&
                std::abs(meter->valueInterface()->currentValue().toDouble() + 6.0) < 0.3;
    }
    EXPECT_TRUE(heard) << "last read: " << value.toStdString();
    Press(1001);
    EXPECT_TRUE(meter->state().invisible);
}

TEST_F(RealRecordingWindow, ClosingTheWindowDuringARecordingSavesIt)
{
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    Pump(1000);
    QCloseEvent close;  // as the close box sends it
    QCoreApplication::sendEvent(dialog->windowHandle(), &close);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->m_Recorder.active, 0);

    EXPECT_EQ(Names(), QStringList{QStringLiteral("kestrune_record.wav")}) << "saved, no temporary file left";
    const WavFile wav = ReadRecording();
    EXPECT_GE(wav.dataBytes, 176400u * 8 / 10);
    const std::vector<double> x = SettledFirstChannel(wav);
    EXPECT_NEAR(ToneFrequency(x, 44100), kToneHz, 2.0);
    EXPECT_TRUE(ToneBreaks(x, 44100, kToneHz, kBreakThreshold).empty());
}

// ---- the recording clock when the wall clock changes ----

// A time zone, as TZ states it, whose change between standard time (UTC)
// and daylight saving time (UTC+1) comes `inSeconds` from now: forward
// (daylight saving time begins) or back (it ends).
std::string ZoneChangingIn(int inSeconds, bool forward)
{
    // The rule's time is the local time before the change: standard time
    // (UTC) when it begins, daylight time (UTC+1) when it ends.
    const std::time_t at = std::time(nullptr) + inSeconds + (forward ? 0 : 3600);
    std::tm when{};
    gmtime_r(&at, &when);
    char change[32];
    std::snprintf(change, sizeof change, "%d/%02d:%02d:%02d", when.tm_yday, when.tm_hour, when.tm_min, when.tm_sec);
    // The other change half a year away (zero-based days of the year).
    const std::string other = std::to_string((when.tm_yday + 180) % 365) + "/0";
    return forward ? "XST0XDT-1," + std::string(change) + "," + other : "XST0XDT-1," + other + "," + change;
}

// Seconds the local time of day stands ahead of where it stood at `before`, `passed` seconds later.
int WallClockJump(const LocalTime& before, const LocalTime& after, int passed)
{
    const int moved = (after.hour - before.hour) * 3600 + (after.minute - before.minute) * 60 + after.second -
                      before.second;
    return ((moved - passed) % 86400 + 86400 + 43200) % 86400 - 43200;
}

class RealClockChange : public RealRecordingWindow, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        if (m_SavedZone)
            ::setenv("TZ", m_SavedZone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        RealRecordingWindow::TearDown();
    }

    void SetZone(const std::string& zone)
    {
        if (const char* saved = std::getenv("TZ"))
            m_SavedZone = saved;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }

private:
    std::optional<std::string> m_SavedZone;
};

// The local time jumps an hour 2 s into a recording with a 6-second
// automatic stop: the recording still stops after its 6 seconds.
TEST_P(RealClockChange, RecordingStopsAtItsLimit)
{
    const bool forward = GetParam();
    dialog->Item<QCheckBox>(1061)->click();
    dialog->Item<QLineEdit>(1062)->setText(QStringLiteral("0"));
    dialog->Item<QLineEdit>(1063)->setText(QStringLiteral("6"));
    SetZone(ZoneChangingIn(2, forward));
    const LocalTime before = clock.Now();
    const auto start = Clock::now();
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1) << (prompt.Messages().empty() ? "" : prompt.Messages()[0]);
    QString longestShown;
    while (dialog->m_Recorder.active == 1 && Clock::now() - start < std::chrono::seconds(20)) {
        Pump(100);
        longestShown = std::max(longestShown, dialog->Item<QLineEdit>(1030)->text());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int passed = static_cast<int>(std::lround(seconds));
    ASSERT_NEAR(WallClockJump(before, clock.Now(), passed), forward ? 3600 : -3600, 2)
        << "the time zone did not change the local time during the recording";

    EXPECT_EQ(dialog->m_Recorder.active, 0) << "never stopped";
    EXPECT_GE(seconds, 5.9) << "stopped early";
    EXPECT_LT(seconds, 8.5);
    EXPECT_TRUE(longestShown == QString::fromUtf8(" 00분05초 ") || longestShown == QString::fromUtf8(" 00분06초 "))
        << longestShown.toStdString();
    EXPECT_TRUE(prompt.Messages().empty());
    const WavFile wav = ReadRecording();
    EXPECT_GE(wav.dataBytes, 176400u * 55 / 10);
    EXPECT_LE(wav.dataBytes, 176400u * 8);
}

INSTANTIATE_TEST_SUITE_P(Changes, RealClockChange, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "DaylightSavingBegins" : "DaylightSavingEnds");
                         });

// ---- a recording killed in a chosen folder ----

constexpr char kChildFile[] = "PARLANDO_CHILD_RECORD_FILE";
constexpr char kChildFolders[] = "PARLANDO_CHILD_FOLDERS_FILE";

// Runs only in a process of its own, started by the test below: a window
// that records into a file chosen with 1011 until it is killed.
TEST_F(RealRecordingWindow, DISABLED_RecordsIntoAChosenFileUntilKilled)
{
    const char* file = std::getenv(kChildFile);
    const char* folders = std::getenv(kChildFolders);
    ASSERT_TRUE(file != nullptr && folders != nullptr);
    chooser.confirm = true;
    chooser.answerPath = QString::fromUtf8(file);
    MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
    ports.recordingFoldersFile = folders;
    dialog.reset();  // one recorder on the capture port at a time
    dialog = std::make_unique<MainDialog>(ports);
    Press(1011);
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    std::printf("recording: %s\n", capture.TemporaryPath(dialog->m_Recorder.RecordDeviceId).c_str());
    std::fflush(stdout);
    Pump(60000);
}

TEST(KeptRecordingsAcrossFolders, KilledInAChosenFolderIsOfferedAtTheNextStartFromAnother)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("chosen")) && QDir(root.path()).mkpath(QStringLiteral("home")));
    const std::string chosen = root.filePath(QStringLiteral("chosen")).toStdString();
    const std::string home = root.filePath(QStringLiteral("home")).toStdString();
    const std::string folders = root.filePath(QStringLiteral("config/parlando/recording-folders")).toStdString();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFile), QString::fromStdString(chosen + "/take.wav"));
    environment.insert(QString::fromLatin1(kChildFolders), QString::fromStdString(folders));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QString::fromStdString(home));
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=RealRecordingWindow.DISABLED_RecordsIntoAChosenFileUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    std::string kept;
    for (int i = 0; i < 300 && kept.empty(); ++i) {
        if (!child.canReadLine() && !child.waitForReadyRead(100))
            continue;
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("recording: "))
                kept = line.mid(11).toStdString();
        }
    }
    ASSERT_FALSE(kept.empty()) << "the child window did not record";
    Pump(1500);
    child.kill();  // SIGKILL: nothing of the window runs after it
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(kept.rfind(chosen + "/", 0), 0u) << kept;

    // The next start, from another folder, with the default recording file.
    RestoreDefaultValues();
    RecordPath = home + "/kestrune_record.wav";
    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    ProcStatSource cpu;
    ScriptedQuestionPrompt question;
    question.answers = {true};
    MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
    ports.question = &question;
    ports.recordingFoldersFile = folders;
    {
        MainDialog dialog(ports);
        dialog.OfferKeptRecordings();
        ASSERT_EQ(question.questions.size(), 1u);
        EXPECT_NE(question.questions[0].find(chosen), std::string::npos) << question.questions[0];
        ASSERT_EQ(dialog.m_PlaylistTable.LastItem(), 0);
        const std::string recovered = dialog.m_PlaylistTable.PathAt(0);
        EXPECT_EQ(recovered.rfind(chosen + "/take.복구됨-", 0), 0u) << recovered;
        WavFile wav;
        std::string why;
        ASSERT_TRUE(ReadWavFile(recovered, wav, why)) << why;
        EXPECT_GE(wav.dataBytes, 176400u / 2) << "about 1.5 s recorded before the kill";
        EXPECT_NEAR(ToneFrequency(SettledFirstChannel(wav), 44100), kToneHz, 2.0);
        EXPECT_TRUE(prompt.Messages().empty());
    }
    RestoreDefaultValues();
}

}  // namespace
