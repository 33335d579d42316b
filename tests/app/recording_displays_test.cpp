// What the window shows of a recording beyond its time: the input level
// meter (woken by the blocks only while recording, its bars, hold and clip
// marks, at rest on a steady level, its place in the free strip) and the time
// left in the tooltip of edit 1030.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "app/dialog_template.h"
#include "app/level_meter.h"
#include "dialog_fixture.h"
#include "record/wav_header.h"
#include "widgets/control_id.h"

namespace {

InputLevelReading Levels(int channels, float left, float right, bool leftClipped = false, bool rightClipped = false)
{
    InputLevelReading r;
    r.channels = channels;
    r.peak[0] = left;
    r.peak[1] = right;
    r.clipped[0] = leftClipped;
    r.clipped[1] = rightClipped;
    return r;
}

class RecordingDisplays : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        RecordPath = TempPath("kestrune_record.wav");
        meter = dialog->m_LevelMeter;
        ASSERT_NE(meter, nullptr);
        meter->SetClock([this] { return nowMs; });
    }

    // The levels as they would be read at `atMs`.
    void UpdateAt(std::int64_t atMs, const InputLevelReading& levels)
    {
        nowMs = atMs;
        capture.levels = levels;
        meter->Update();
    }

    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }
    QString Tooltip() const { return dialog->Item<QLineEdit>(1030)->toolTip(); }

    LevelMeter* meter = nullptr;
    std::int64_t nowMs = 0;
};

TEST_F(RecordingDisplays, MeterIsWokenByTheBlocksOnlyWhileRecording)
{
    Show();
    EXPECT_FALSE(meter->Running());
    EXPECT_FALSE(meter->isVisible());
    EXPECT_FALSE(capture.wake);

    Press(1000);
    EXPECT_TRUE(meter->Running());
    EXPECT_TRUE(meter->isVisible());
    EXPECT_FALSE(meter->Stepping()) << "no clock of its own while nothing moves";
    // A block wakes it through the event loop.
    ASSERT_TRUE(capture.Deliver(Levels(2, 0.5f, 0.5f)));
    EXPECT_EQ(capture.levelsTaken, 0) << "the capture's thread only posts";
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.levelsTaken, 1);
    EXPECT_NEAR(meter->BarDb(0), -6.02f, 0.01f);
    Press(1055);
    EXPECT_TRUE(meter->Running()) << "a pause is part of the recording";
    Press(1001);
    EXPECT_FALSE(meter->Running());
    EXPECT_FALSE(meter->isVisible());
    EXPECT_FALSE(capture.wake);

    // A recording that stops by itself wakes it a last time: it stops.
    Press(1000);
    ASSERT_TRUE(meter->Running());
    capture.StopByItself(CaptureStopReason::DiskFull);
    ASSERT_EQ(dialog->m_Recorder.active, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(meter->Running());
    EXPECT_FALSE(meter->isVisible());

    // A start that fails never starts it.
    capture.recordResult = CaptureError::NoDevice;
    Press(1000);
    EXPECT_FALSE(meter->Running());
    EXPECT_FALSE(capture.wake);
}

// Out of sight (minimized or hidden) it lets the capture be: no watcher, no
// clock; back in sight it watches again and catches up at once.
TEST_F(RecordingDisplays, MeterWatchesOnlyWhileTheWindowCanBeSeen)
{
    Show();
    Press(1000);
    ASSERT_TRUE(capture.wake);
    UpdateAt(1000, Levels(2, 1.0f, 1.0f));
    UpdateAt(1100, Levels(2, 0.01f, 0.01f));
    ASSERT_TRUE(meter->Stepping()) << "the bars fall";

    struct Step {
        const char* what;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Step steps[] = {
        {"minimized", [&] { dialog->setWindowState(Qt::WindowMinimized); },
         [&] { dialog->setWindowState(Qt::WindowNoState); }},
        {"hidden", [&] { dialog->hide(); }, [&] { dialog->show(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.away();
        EXPECT_FALSE(capture.wake) << "nobody watches the levels";
        EXPECT_FALSE(meter->Stepping());
        EXPECT_TRUE(meter->Running()) << "the recording goes on";
        const int taken = capture.levelsTaken;
        nowMs += 5000;
        capture.levels = Levels(2, 1.0f, 0.25f);
        step.back();
        EXPECT_TRUE(capture.wake);
        EXPECT_EQ(capture.levelsTaken, taken + 1) << "the picture catches up when seen again";
        EXPECT_FLOAT_EQ(meter->BarDb(0), 0.0f);
    }

    // A recording that ended out of sight is found over on the way back.
    dialog->setWindowState(Qt::WindowMinimized);
    Press(1001);
    dialog->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(meter->Running());
    EXPECT_FALSE(capture.wake);
}

TEST_F(RecordingDisplays, MeterShowsPeaksWithHoldAndClipMarks)
{
    Press(1000);
    UpdateAt(0, Levels(2, 0.5f, 1.0f, false, true));
    ASSERT_EQ(meter->Channels(), 2);
    EXPECT_NEAR(meter->BarDb(0), -6.02f, 0.01f);
    EXPECT_FLOAT_EQ(meter->BarDb(1), 0.0f);
    EXPECT_FALSE(meter->ClipLit(0));
    EXPECT_TRUE(meter->ClipLit(1));
    EXPECT_EQ(capture.levelsTaken, 1);

    // Quieter: the bar falls 30 dB a second, the hold mark stays a second,
    // the clip mark two.
    UpdateAt(50, Levels(2, 0.01f, 0.01f));
    EXPECT_NEAR(meter->BarDb(0), -7.52f, 0.01f);
    EXPECT_NEAR(meter->HoldDb(0), -6.02f, 0.01f);
    for (int t = 100; t <= 950; t += 50)
        UpdateAt(t, Levels(2, 0.01f, 0.01f));
    EXPECT_NEAR(meter->HoldDb(0), -6.02f, 0.01f) << "still held";
    UpdateAt(1000, Levels(2, 0.01f, 0.01f));
    EXPECT_NEAR(meter->BarDb(0), -36.02f, 0.01f);
    EXPECT_NEAR(meter->HoldDb(0), -36.02f, 0.01f) << "the hold is over after a second";
    EXPECT_TRUE(meter->ClipLit(1));
    UpdateAt(2000, Levels(2, 0.01f, 0.01f));
    EXPECT_FALSE(meter->ClipLit(1));
    EXPECT_NEAR(meter->BarDb(1), -40.0f, 0.01f);  // the quiet level itself

    // Silence takes the bar to the floor (from the block that brings it: the
    // meter rested on the quiet level).
    UpdateAt(4000, Levels(2, 0.0f, 0.0f));
    EXPECT_NEAR(meter->BarDb(0), -40.0f, 0.01f);
    UpdateAt(4600, Levels(2, 0.0f, 0.0f));
    EXPECT_NEAR(meter->BarDb(0), -58.0f, 0.01f);
    UpdateAt(4700, Levels(2, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(meter->BarDb(0), LevelMeter::FloorDb);
}

// The fall is a matter of time: after a clipped peak, blocks of 50, 100 or
// 250 ms give the same bar after the same time.
TEST_F(RecordingDisplays, MeterFallsAsFastWhateverTheBlocks)
{
    Press(1000);
    for (const int blockMs : {50, 100, 250}) {
        meter->Stop();
        meter->Start(capture, dialog->m_Recorder.RecordDeviceId);
        UpdateAt(0, Levels(1, 1.0f, 0.0f, true));
        for (int t = blockMs; t <= 500; t += blockMs)
            UpdateAt(t, Levels(1, 0.01f, 0.0f));
        EXPECT_NEAR(meter->BarDb(0), -15.0f, 0.01f) << blockMs << " ms blocks";
        EXPECT_NEAR(meter->HoldDb(0), 0.0f, 0.01f) << blockMs << " ms blocks";
    }
}

// A steady level rests: the meter asks to be woken only by a block that
// would change its picture, and keeps no clock. A drop after a long rest
// falls and holds from the moment it comes.
TEST_F(RecordingDisplays, MeterAtRestWakesOnlyForAnotherPicture)
{
    Show();
    Press(1000);
    UpdateAt(0, Levels(2, 0.5f, 0.25f));
    EXPECT_FALSE(meter->Stepping());
    ASSERT_TRUE(capture.band.set);
    // Around each bar, narrower than a pixel's worth (60 dB over the track).
    const float pixelDb = 60.0f / static_cast<float>(meter->width() - 6);
    const float levels[] = {0.5f, 0.25f};
    for (int c = 0; c < 2; ++c) {
        EXPECT_LT(capture.band.low[c], levels[c]);
        EXPECT_GT(capture.band.high[c], levels[c]);
        EXPECT_LT(20.0f * std::log10(capture.band.high[c] / capture.band.low[c]), pixelDb);
        EXPECT_GT(20.0f * std::log10(capture.band.high[c] / capture.band.low[c]), pixelDb / 2);
    }

    // Long after, a drop: the bar falls and the mark holds from this block
    // on, every block is news while it moves, and a clock steps it where no
    // block comes.
    UpdateAt(5000, Levels(2, 0.01f, 0.01f));
    EXPECT_NEAR(meter->BarDb(0), -6.02f, 0.01f);
    EXPECT_FALSE(capture.band.set);
    EXPECT_TRUE(meter->Stepping());
    UpdateAt(5100, Levels(2, 0.01f, 0.01f));
    EXPECT_NEAR(meter->BarDb(0), -9.02f, 0.01f);
    EXPECT_NEAR(meter->HoldDb(0), -6.02f, 0.01f);
    UpdateAt(7000, Levels(2, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(meter->BarDb(0), LevelMeter::FloorDb);
    // At rest on the floor: silence is no news.
    EXPECT_FALSE(meter->Stepping());
    ASSERT_TRUE(capture.band.set);
    EXPECT_EQ(capture.band.low[0], 0.0f);
    EXPECT_EQ(capture.band.low[1], 0.0f);
}

// The bars on screen: green where the level is, the track beyond it, the
// clip mark lit for the clipped channel only; one full-height bar for mono.
TEST_F(RecordingDisplays, MeterDrawsABarPerChannel)
{
    Show();
    Press(1000);
    capture.levels = Levels(2, 0.1f, 1.0f, false, true);  // -20 dB and full scale
    meter->Update();
    QImage shot = meter->grab().toImage();
    const int w = shot.width();
    const int h = shot.height();
    ASSERT_GE(h, 3);
    const int track = w - 6;
    const QColor green(0, 200, 60);
    const QColor clipLit(255, 0, 0);
    EXPECT_EQ(shot.pixelColor(2, 0), green);
    EXPECT_EQ(shot.pixelColor(track * 2 / 3 - 3, 0), green);             // -20 dB reaches two thirds
    EXPECT_NE(shot.pixelColor(track * 2 / 3 + 4, 0), green);             // and no further
    EXPECT_NE(shot.pixelColor(w - 2, 0), clipLit);
    EXPECT_EQ(shot.pixelColor(w - 2, h - 1), clipLit);
    // For a look: the window while recording, the meter under the recording time.
    capture.levels = Levels(2, 0.5f, 1.0f, false, true);
    meter->Update();
    const QImage window = dialog->grab().toImage();
    EXPECT_TRUE(window.save(QStringLiteral(PARLANDO_SCREENSHOT_DIR "/window_level_meter.png")));

    capture.levels = Levels(1, 0.5f, 0.0f);
    meter->Update();
    shot = meter->grab().toImage();
    EXPECT_EQ(meter->Channels(), 1);
    EXPECT_EQ(shot.pixelColor(2, 0), green);
    EXPECT_EQ(shot.pixelColor(2, h - 1), green);

}

// The meter lives in free space: it covers no control of the template, in
// the narrow window and in the wide one.
TEST_F(RecordingDisplays, MeterCoversNoControl)
{
    const QRect rect = meter->geometry();
    EXPECT_GE(rect.width(), 150);
    EXPECT_GE(rect.height(), 4);
    EXPECT_TRUE(QRect(QPoint(0, 0), dialog->size()).contains(rect));
    dialog->Item<QPushButton>(1051)->click();  // the wide window
    int controls = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == meter)
            continue;
        ++controls;
        EXPECT_FALSE(w->geometry().intersects(rect))
            << ControlId(w) << " " << w->metaObject()->className() << " " << w->property("text").toString().toStdString();
    }
    EXPECT_EQ(controls, static_cast<int>(MainDialogTemplate().controls.size()));
}

TEST_F(RecordingDisplays, TimeLeftWhileRecordingFromTheDisk)
{
    dialog->OnTimer();
    EXPECT_TRUE(Tooltip().isEmpty());
    EXPECT_TRUE(freeSpace.asked.empty()) << "nothing asked while idle";

    Press(1000);
    capture.progress.format = MakeWaveFormat({2, 16, 44100});
    capture.progress.dataBytes = 176400 * 60;
    capture.progress.maxDataBytes = WavMaxDataBytes / 4 * 4;
    freeSpace.freeBytes = 176400ull * 125 + 17;
    dialog->OnTimer();
    EXPECT_EQ(Tooltip(), QStringLiteral("남은 녹음 가능 시간: 약 2분 05초 (디스크 여유 공간)"));
    ASSERT_FALSE(freeSpace.asked.empty());
    EXPECT_EQ(freeSpace.asked.back(), RecordPath);

    // The next tick tells the time left then.
    freeSpace.freeBytes = 176400ull * 124;
    dialog->OnTimer();
    EXPECT_EQ(Tooltip(), QStringLiteral("남은 녹음 가능 시간: 약 2분 04초 (디스크 여유 공간)"));

    Press(1001);
    dialog->OnTimer();
    EXPECT_TRUE(Tooltip().isEmpty());
}

TEST_F(RecordingDisplays, TimeLeftWhenTheSizeLimitComesFirst)
{
    Press(1000);
    capture.progress.format = MakeWaveFormat({1, 8, 11025});
    capture.progress.maxDataBytes = WavMaxDataBytes;
    capture.progress.dataBytes = WavMaxDataBytes - 11025ull * 600;
    freeSpace.freeBytes = 1ull << 40;
    dialog->OnTimer();
    EXPECT_EQ(Tooltip(), QStringLiteral("남은 녹음 가능 시간: 약 10분 00초 (WAV 파일 최대 크기 4GB)"));

    // Without a free-space reading, the limit alone.
    freeSpace.known = false;
    capture.progress.dataBytes = 0;
    dialog->OnTimer();
    EXPECT_EQ(Tooltip(), QStringLiteral("남은 녹음 가능 시간: 약 108시간 12분 (WAV 파일 최대 크기 4GB)"));
}

}  // namespace
