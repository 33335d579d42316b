/*
 * A gtest fixture that builds a MainDialog over fakes and holds every fake as a member, so a test
 * can script it before acting and inspect it afterwards. SetUp resets the process-wide values and
 * the shared encode progress, then builds the dialog from Ports(), so the window always starts
 * from defaults. TearDown releases any worker the prompt is holding and waits for encode jobs
 * before it destroys the dialog. TempPath, WriteFile and Exists work on files inside a fresh
 * temporary folder. HandlePointFor and DragSliderTo take slider geometry from the current style,
 * so simulated mouse presses land on the handle that is actually drawn.
 */
#pragma once

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/app_values.h"
#include "app/main_dialog.h"
#include "encode/encode_job.h"
#include "common/encode_percent.h"
#include "fakes/call_log.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_cpu_sample_source.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_players.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "fakes/scripted_free_space.h"
#include "fakes/scripted_mixer.h"
#include "fakes/scripted_question_prompt.h"
#include "fakes/standard_card.h"

// A main window with scripted services (a capture device, a clock standing
// at 12:00:00, CPU readings, a mixer, questions, free space, players that
// log their calls into `log`) and fresh process-wide values.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values are restored before the dialog is built, because the dialog reads them as it
        // starts.
        RestoreDefaultValues();
        EncodePercent.store(0.0f);
        // An ASSERT in SetUp ends the test before the body runs.
        ASSERT_TRUE(dir.isValid());
        // The card is built into the mixer before the dialog, which receives the mixer through
        // Ports().
        card = BuildStandardCard(mixer);
        dialog = std::make_unique<MainDialog>(Ports());
    }

    MainPorts Ports()
    {
        // The first seven services are filled by position, in this order; the rest are set by name
        // below.
        MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu, &mixer};
        ports.question = &question;
        ports.freeSpace = &freeSpace;
        ports.mediaDevice = &mediaDevice;
        // Every call returns a new fake player logging into log; the player state, playlist and
        // prompt arguments are ignored.
        ports.makeOggPlayer = [this](PlaybackState&, const Playlist&, Prompt&) {
            return std::make_unique<FakeOggThread>(log);
        };
        // Keeps the area the dialog chose and a raw pointer to the graph. The dialog owns the
        // graph itself.
        ports.makeVideoGraph = [this](QWidget* area) {
            videoArea = area;
            auto graph = std::make_unique<FakeVideoGraph>(log);
            videoGraph = graph.get();
            return graph;
        };
        return ports;
    }

    void TearDown() override
    {
        // A test can end, or fail an ASSERT, while a worker is still held. Releasing first lets
        // the wait below see that worker finish.
        prompt.Release();
        WaitForEncodeJobs();  // the prompt must outlive every worker
        // The dialog is destroyed before the values are restored, so it cannot rewrite them
        // afterwards.
        dialog.reset();
        RestoreDefaultValues();
    }

    void Show()
    {
        dialog->show();
        // An ASSERT inside a helper returns only from the helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Builds a path inside the temporary folder. UTF-8 is used both ways, so Korean names come
    // through intact.
    std::string TempPath(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    static void WriteFile(const std::string& path, const std::string& bytes = "data")
    {
        // The stream is temporary, so it is flushed and closed at the end of this statement. The
        // default contents are "data".
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // True when the path can be opened for reading; a file that exists but cannot be read counts
    // as missing.
    static bool Exists(const std::string& path) { return std::ifstream(path).good(); }

    QTemporaryDir dir;
    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeCpuSampleSource cpu;
    ScriptedMixer mixer;
    ScriptedQuestionPrompt question;
    ScriptedFreeSpace freeSpace;
    StandardCard card;
    CallLog log;
    FakeMediaDevice mediaDevice{log};
    FakeVideoGraph* videoGraph = nullptr;  // the window's, while it lives
    QWidget* videoArea = nullptr;          // where the window put it
    std::unique_ptr<MainDialog> dialog;
};

// Where the handle of `slider` stands (its centre) when the slider shows `value`.
inline QPoint HandlePointFor(QSlider* slider, int value)
{
    // The option mirrors the slider's current state, so the style computes the same groove and
    // handle it draws.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.subControls = QStyle::SC_All;
    QStyle* style = slider->style();
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    // span is how far the handle's left edge can travel. Only x and width are used, so the slider
    // must be horizontal.
    const int span = groove.width() - handle.width();
    // Example: a groove at x 0 that is 110 wide with a 10-wide handle, range 0 to 10, value 6.
    // span is 100, the position is 60, and the centre is x 65.
    const int x = groove.x() +
                  QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span) +
                  handle.width() / 2;
    return QPoint(x, handle.center().y());
}

// Drags the handle of `slider` from where it stands to `value` with the mouse.
inline void DragSliderTo(QSlider* slider, int value)
{
    // The press starts on the handle's current centre, so it grabs the handle instead of paging
    // the groove.
    const QPoint from = HandlePointFor(slider, slider->value());
    const QPoint to = HandlePointFor(slider, value);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    QTest::mouseMove(slider, to);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}
