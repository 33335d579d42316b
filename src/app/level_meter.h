#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "record/capture_port.h"

class QTimer;

// The input level meter of a recording in progress: a thin bar per channel
// (stereo two, mono one) on a -60..0 dB scale, showing the peak of each
// block the capture reads, with a mark that holds the highest recent peak
// for a second, and a red mark at the right end, lit for two seconds after
// a sample at full scale. It is driven by the blocks, not by a clock: the
// capture wakes it when a block's peaks would change the picture (a steady
// level costs nothing), and only while the picture moves by itself (a bar
// falling, a mark going out) with no block to wake it does a timer step it.
// It stops (and hides) at Stop or at the first update that finds no
// recording (the capture wakes it when the recording ends). While its window
// is minimized or hidden it does not watch the levels (the capture may then
// read its data less often), and catches up when the window comes back.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int HoldMs = 1000;
    static constexpr int ClipMs = 2000;
    static constexpr float FloorDb = -60.0f;
    static constexpr float FallDbPerSecond = 30.0f;
    // While the picture moves and no block comes: a step this often.
    static constexpr int StepMs = 150;

    explicit LevelMeter(QWidget* parent = nullptr);
    ~LevelMeter() override;

    // Shows the levels of recording `id` of `capture`, which must outlive
    // the meter; `recording` (if given) says whether the recording is still
    // going, for the window's own idea of it.
    void Start(CapturePort& capture, CaptureDeviceId id, std::function<bool()> recording = {});
    void Stop();
    bool Running() const { return m_Capture != nullptr; }
    // Whether a timer steps the picture now (it moves and no block came).
    bool Stepping() const;

    // One update: takes the levels and moves the picture on to now.
    void Update();

    // The clock in milliseconds (tests set their own); steady by default.
    void SetClock(std::function<std::int64_t()> nowMs);

    // What it shows, per channel: the bar, the hold mark (dB, FloorDb for
    // none) and whether the clip mark is lit.
    int Channels() const { return m_Channels; }
    float BarDb(int channel) const { return m_Shown[Index(channel)].barDb; }
    float HoldDb(int channel) const { return m_Shown[Index(channel)].holdDb; }
    bool ClipLit(int channel) const { return m_Shown[Index(channel)].clipUntil > m_LastMs; }

    // Peak (0 to 1 of full scale) in dB, FloorDb for silence.
    static float PeakDb(float peak);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        float barDb = FloorDb;
        float holdDb = FloorDb;
        float readingDb = FloorDb; // the last block's level
        std::int64_t holdUntil = 0;
        std::int64_t clipUntil = 0;
    };
    using Picture = std::array<int, 7>;
    static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
    // Where the bars and marks fall in pixels: a repaint only when it changes.
    Picture PictureOf(const std::array<Shown, 2>& shown, std::int64_t at) const;
    // The picture once the marks have gone out and the bars have fallen to
    // the last block's level: where it rests if blocks stay as they are.
    Picture RestingPicture() const;
    // The peaks that would leave the resting picture as it is.
    LevelBand QuietBand() const;
    // Watches the levels while the window can be seen, and not otherwise.
    void FollowWindow();
    bool Watch();
    int XFor(float db) const;
    float DbForX(float x) const;

    QTimer* m_Timer;
    CapturePort* m_Capture = nullptr;
    CaptureDeviceId m_Id = 0;
    std::function<bool()> m_Recording;
    std::function<std::int64_t()> m_Now;
    std::int64_t m_LastMs = 0;
    bool m_Updated = false;
    bool m_Resting = false; // at the last update; blocks of its level do not wake it
    bool m_Watching = false;
    QWidget* m_Window = nullptr; // whose minimizing and hiding it follows
    int m_Channels = 0;
    std::array<Shown, 2> m_Shown{};
    Picture m_Painted{};
};
