#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "record/capture_monitor.h"

class QTimer;

// The input level meter of a recording in progress: a thin bar per channel
// (stereo two, mono one) on a -60..0 dB scale, showing the peak of each
// 50 ms with a mark that holds the highest recent peak for a second, and a
// red mark at the right end, lit for two seconds after a sample at full
// scale. Its timer runs only while a recording does: it is started with the
// recording, and stops (and hides the meter) at Stop or at the first update
// that finds no recording.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    // Hands over the peaks since the last call; false when nothing records.
    using Source = std::function<bool(InputLevelReading&)>;

    static constexpr int UpdateMs = 50;
    static constexpr int HoldUpdates = 20; // 1 s
    static constexpr int ClipUpdates = 40; // 2 s
    static constexpr float FloorDb = -60.0f;
    static constexpr float FallDbPerUpdate = 1.5f; // 30 dB a second

    explicit LevelMeter(QWidget* parent = nullptr);

    void Start(Source source);
    void Stop();
    bool Running() const;

    // One update, as the timer makes it (tests call it directly).
    void Update();

    // What it shows, per channel: the bar, the hold mark (dB, FloorDb for
    // none) and whether the clip mark is lit.
    int Channels() const { return m_Channels; }
    float BarDb(int channel) const { return m_Shown[Index(channel)].barDb; }
    float HoldDb(int channel) const { return m_Shown[Index(channel)].holdDb; }
    bool ClipLit(int channel) const { return m_Shown[Index(channel)].clipUpdates > 0; }

    // Peak (0 to 1 of full scale) in dB, FloorDb for silence.
    static float PeakDb(float peak);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        float barDb = FloorDb;
        float holdDb = FloorDb;
        int holdUpdates = 0;
        int clipUpdates = 0;
    };
    static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
    // Where the bars and marks fall in pixels: a repaint only when it changes.
    std::array<int, 7> Picture() const;
    int XFor(float db) const;

    QTimer* m_Timer;
    Source m_Source;
    int m_Channels = 0;
    std::array<Shown, 2> m_Shown{};
    std::array<int, 7> m_Painted{};
};
