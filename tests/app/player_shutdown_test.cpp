// Closing the window while the Ogg decoding thread waits for the user to
// close its message box: the window goes, the box with it, and nothing hangs.
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/app_values.h"
#include "app/backends/qt_prompt.h"
#include "app/closable_prompt.h"
#include "app/main_dialog.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_cpu_sample_source.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "fakes/scripted_output_port.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/ogg_player.h"

namespace {

using Clock = std::chrono::steady_clock;

// Scans every widget in the application for a shown message box whose text equals the given string
// exactly. Returns nullptr when none is visible.
QMessageBox* VisibleBox(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

TEST(PlayerShutdown, WindowClosesWhileTheDecodingThreadWaitsForItsMessage)
{
    RestoreDefaultValues();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string ogg = dir.filePath(QStringLiteral("tone.ogg")).toStdString();
    ASSERT_TRUE(oggfix::WriteFile(ogg, oggfix::EncodeOgg(oggfix::OggSpec{})));

    QtPrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeCpuSampleSource cpu;
    ScriptedOutputPort output;
    // With no device count, the player shows its no-device message on every playback cycle and
    // blocks the decoding thread until the box closes.
    output.SetDeviceCount(0);  // every cycle: "오디오 디바이스가 없군요."
    MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
    // The factory gives the player the scripted output port instead of a real device.
    ports.makeOggPlayer = [&output](PlaybackState& state, const Playlist& playlist, Prompt& shown) {
        return std::make_unique<OggPlayer>(state, playlist, output, shown);
    };
    auto dialog = std::make_unique<MainDialog>(ports);
    // The real prompt is tied to the dialog so that its boxes can go with the window.
    prompt.SetOwner(dialog.get());
    dialog->show();
    ASSERT_TRUE(dialog->m_PlaylistTable.Add(ogg));
    dialog->m_Playlist->setCurrentRow(0);
    // Playing row 0 starts the decoding thread, which soon blocks on the box.
    dialog->m_Transport->ActivateItem();

    const QString text = QStringLiteral("오디오 디바이스가 없군요.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleBox(text) != nullptr; }, 10000));
    const auto before = Clock::now();
    // Destroying the dialog must finish within 5 s even though the thread still waits on the box.
    // The following processEvents lets any deferred deletion run before the box is looked for
    // again.
    dialog.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
    QApplication::processEvents();
    EXPECT_EQ(VisibleBox(text), nullptr);
    RestoreDefaultValues();
}

TEST(ClosablePrompt, CloseWaitsForTheShownMessageThenDropsTheRest)
{
    FakePrompt shown;
    // HoldWorkers keeps ShowMessage blocked until Release, like a box nobody answers.
    shown.HoldWorkers();  // the user does not press OK
    ClosablePrompt prompt(shown);
    std::thread worker([&] { prompt.ShowMessage("오디오 디바이스가 없군요."); });
    ASSERT_TRUE(shown.WaitForHeldWorkers(1, std::chrono::seconds(5)));
    int pumps = 0;
    // Close calls the pump repeatedly until the shown message returns; the third call releases it.
    // A message sent after Close must not reach the wrapped prompt.
    prompt.Close([&] {
        if (++pumps == 3)
            shown.Release();  // as closing the box does
    });
    EXPECT_GE(pumps, 3) << "Close returns only once the message is dismissed";
    worker.join();

    prompt.ShowMessage("뭔가 잘못 되었군요.");
    EXPECT_EQ(shown.Messages(), std::vector<std::string>{"오디오 디바이스가 없군요."});
}

}  // namespace
