#pragma once

#include <functional>
#include <string>
#include <vector>

#include "record/capture_port.h"

// A scripted capture device: logs each command as a line of text
// ("open <path>", "set <ch> <bits> <rate> <bytes/s> <align>", "record <id>",
// "pause <id>", "save <id> <path>", "close <id>", "discard <id>"). Its knobs
// make commands fail and script the levels and progress of the open
// recording; StopByItself() plays the device stopping on its own.
class FakeCapturePort final : public CapturePort {
public:
    void SetListener(CaptureListener* l) override { listener = l; }
    int Open(const std::string& recordPath, CaptureDeviceId& id) override;
    int SetFormat(CaptureDeviceId id, const WaveFormat& format) override;
    int Record(CaptureDeviceId id) override;
    int Pause(CaptureDeviceId id) override;
    int Save(CaptureDeviceId id, const std::string& path) override;
    int Close(CaptureDeviceId id) override;
    int Discard(CaptureDeviceId id) override;
    std::string TemporaryPath(CaptureDeviceId id) const override;
    bool TakeLevels(CaptureDeviceId id, InputLevelReading& reading) override;
    bool WatchLevels(CaptureDeviceId id, std::function<void()> wake) override;
    void SetQuietBand(CaptureDeviceId id, const LevelBand& band) override;
    bool Progress(CaptureDeviceId id, CaptureProgress& progress) const override;

    // Delivers a stop of the open recording (or of `id`) to the listener.
    void StopByItself(CaptureStopReason reason);
    void StopByItself(CaptureDeviceId id, CaptureStopReason reason);
    // Tells the listener that the input of `id` has gone quiet.
    void SilentByItself(CaptureDeviceId id);
    // A block of `reading` reaches the levels: the watcher is woken (whatever
    // the band; tests look at the band themselves). False with no watcher.
    bool Deliver(const InputLevelReading& reading);

    // Knobs.
    int openResult = CaptureError::None;
    int setFormatResult = CaptureError::None;
    int recordResult = CaptureError::None;
    int pauseResult = CaptureError::None;
    int saveResult = CaptureError::None;
    int closeResult = CaptureError::None;
    std::string temporaryPath = "/rec/kestrune_record.녹음중-20240501-120000.wav";
    InputLevelReading levels;  // handed out by each TakeLevels
    CaptureProgress progress;  // what Progress says once a recording has its format
    bool progressKnown = true;

    // What happened.
    std::vector<std::string> log;
    CaptureListener* listener = nullptr;
    CaptureDeviceId openId = 0; // 0: none open
    CaptureDeviceId lastId = 0;
    int levelsTaken = 0;
    std::function<void()> wake; // the levels' watcher; called a last time at close
    LevelBand band;             // as the watcher last set it
    WaveFormat format;

private:
    void EndWatch();
};
