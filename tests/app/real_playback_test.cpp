// The window over the real media device, on the test sound server: a WAV
// file typed into the open dialog, double-clicked, paused and resumed with
// "재생/일시정지", its position shown by the status timer.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/app_values.h"
#include "app/main_dialog.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_cpu_sample_source.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "play/backends/qt_media_device.h"
#include "widgets/wheel_lock_slider.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pump(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class RealPlaybackWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the app does, before Qt Multimedia starts.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    void SetUp() override
    {
        ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty())
            << "no output device: start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(dir.isValid());
        RestoreDefaultValues();
        MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
        ports.mediaDevice = &device;
        dialog = std::make_unique<MainDialog>(ports);
        dialog->Item<QPushButton>(1051)->click();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void TearDown() override
    {
        dialog.reset();
        RestoreDefaultValues();
    }

    QString Position()
    {
        dialog->OnTimer();
        return dialog->Item<QLineEdit>(1047)->text();
    }

    QTemporaryDir dir;
    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeCpuSampleSource cpu;
    QtMediaDevice device;
    std::unique_ptr<MainDialog> dialog;
};

TEST_F(RealPlaybackWindow, WavPlaysPausesAndResumesWithThePositionShown)
{
    const QString wav = dir.filePath(QStringLiteral("노래.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                      QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("10"),
                                      QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                                      QStringLiteral("0.5")});
    ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);

    chooser.confirm = true;
    chooser.answerFiles = {wav};
    dialog->Item<QPushButton>(1041)->click();
    CPlaylistCtrl* list = dialog->m_Playlist;
    ASSERT_EQ(list->count(), 1);
    const QPoint item = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
    EXPECT_EQ(Position(), QStringLiteral(" 00:00/00:10 "));

    Pump(2300);
    EXPECT_EQ(Position(), QStringLiteral(" 00:02/00:10 "));
    EXPECT_EQ(dialog->m_SeekSlider->value(), 20);

    dialog->Item<QPushButton>(1042)->click();  // pause
    Pump(1500);
    EXPECT_EQ(Position(), QStringLiteral(" 00:02/00:10 ")) << "stands still while paused";

    dialog->Item<QPushButton>(1042)->click();  // resume
    Pump(1200);
    EXPECT_EQ(Position(), QStringLiteral(" 00:03/00:10 ")) << "goes on where it stopped";
    EXPECT_TRUE(prompt.Messages().empty());
}

}  // namespace
