#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <pulse/stream.h>

#include "common/backends/pulse_connection.h"
#include "record/capture_monitor.h"
#include "record/capture_port.h"
#include "record/capture_writer.h"
#include "record/file_ops.h"
#include "record/wav_header.h"

struct PulseCaptureOptions {
    // Largest data chunk of a recording (tests set a small one).
    std::uint64_t maxDataBytes = WavMaxDataBytes;
    // Makes the file operations of each recording (tests inject failures);
    // empty: POSIX files.
    std::function<std::unique_ptr<FileOps>()> makeFileOps;
    // Code page of file names, for the words of a temporary file's name;
    // empty: the locale's.
    std::string fileNameCodeset;
    // How long a command waits for the sound server before it takes it as
    // gone (NoDevice).
    int serverWaitMs = 3000;
    // Peak levels for the window's meter (the benchmark turns them off to
    // weigh them).
    bool measureLevels = true;
};

// The capture port over libpulse: a record stream on the sound server's
// default input that is never moved to another source (a source that goes
// away ends the recording: it stops, with what was recorded kept for the
// save). Samples go to the recording's temporary file on libpulse's own
// thread as they arrive, so a busy window cannot make the capture overrun.
// Commands wait for the server a few seconds at most. Stops, and a source
// that delivers nothing for two seconds, reach the listener through the
// event loop of the thread that created the port (the window's). A server
// that has come back is connected again at the next Open.
class PulseCapturePort final : public QObject, public CapturePort {
public:
    static constexpr int SilenceMs = 2000;

    explicit PulseCapturePort(PulseCaptureOptions options = {});
    // An open recording is closed, and so kept in its temporary file.
    ~PulseCapturePort() override;
    PulseCapturePort(const PulseCapturePort&) = delete;
    PulseCapturePort& operator=(const PulseCapturePort&) = delete;

    void SetListener(CaptureListener* listener) override;
    int Open(const std::string& recordPath, CaptureDeviceId& id) override;
    int SetFormat(CaptureDeviceId id, const WaveFormat& format) override;
    int Record(CaptureDeviceId id) override;
    int Pause(CaptureDeviceId id) override;
    int Save(CaptureDeviceId id, const std::string& path) override;
    int Close(CaptureDeviceId id) override;
    int Discard(CaptureDeviceId id) override;
    std::string TemporaryPath(CaptureDeviceId id) const override;
    bool TakeLevels(CaptureDeviceId id, InputLevelReading& levels) override;
    bool WatchLevels(CaptureDeviceId id, std::function<void()> wake) override;
    void SetQuietBand(CaptureDeviceId id, const LevelBand& band) override;
    bool Progress(CaptureDeviceId id, CaptureProgress& progress) const override;

private:
    struct Session;

    static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
    void UpdatePace();
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnBurstEnd(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void OnWatch(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void OnLevelsDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    // With the loop's lock held.
    bool IsOpen(CaptureDeviceId id) const { return id != 0 && m_Session != nullptr && id == m_OpenId; }
    // With the lock held: None while `id` is open and still recording,
    // else the error that Record and Pause give.
    int RecordingState(CaptureDeviceId id) const;
    int StartStream();
    void ReadAvailable();
    // A block of `bytes` of sound up to `ends` (pa_rtclock_now's time): what
    // of it belongs to the recording goes to the file and the meter.
    void Keep(const std::uint8_t* data, std::size_t bytes, pa_usec_t ends);
    void Write(const std::uint8_t* data, std::size_t bytes);
    // The first burst after a resume is whole: its sound from the resume on.
    void KeepResumedBurst();
    // Waits (briefly) for the sound captured up to `until` and keeps none
    // after it.
    void CatchUp(pa_usec_t until);
    void Halt(CaptureStopReason reason);
    // Ends the stream; with `keepUntil`, after the sound up to that moment
    // has come (0: what has come).
    void EndCapture(pa_usec_t keepUntil);
    void CheckSilence();
    void ArmWatch();
    // Closes (keeps) or discards the open recording; takes the lock.
    int EndSession(CaptureDeviceId id, bool keep);

    // On the window's thread.
    void Tell(std::function<void(CaptureListener&)> what);
    void WaitForSound();

    PulseCaptureOptions m_Options;
    PulseConnection m_Connection{"Parlando recorder"};
    std::unique_ptr<Session> m_Session; // changed with the loop's lock held
    CaptureListener* m_Listener = nullptr;
    CaptureDeviceId m_OpenId = 0;
    CaptureDeviceId m_LastId = 0;
    std::string m_TemporaryPath;
    std::shared_ptr<CaptureMonitor> m_Monitor;
    // A reader watches the levels (any thread sets it).
    std::atomic<bool> m_Watched{false};
};
