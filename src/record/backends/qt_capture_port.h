#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "record/capture_monitor.h"
#include "record/capture_port.h"
#include "record/file_ops.h"
#include "record/wav_header.h"

class CaptureSession;
class QThread;

struct QtCaptureOptions {
    // Largest data chunk of a recording (tests set a small one).
    std::uint64_t maxDataBytes = WavMaxDataBytes;
    // Makes the file operations of each recording (tests inject failures);
    // empty: POSIX files.
    std::function<std::unique_ptr<FileOps>()> makeFileOps;
    // Code page of file names, for the words of a temporary file's name;
    // empty: the locale's.
    std::string fileNameCodeset;
    // How long the window's thread waits for a command on the capture thread
    // (a save also writes the file out: it gets saveWaitMs).
    int commandWaitMs = 5000;
    int saveWaitMs = 20000;
    // Peak levels for the window's meter (the benchmark turns them off to
    // weigh them).
    bool measureLevels = true;
};

// The capture port over Qt Multimedia: records the sound server's default
// input with QAudioSource. The source runs on a thread of its own, so a busy
// window cannot make it overrun; the commands wait until that thread has
// carried them out, but a sound server that stops answering holds the
// window for a few seconds only: the command fails, and the port refuses
// new recordings until the capture thread is free again (an abandoned start
// then removes its file; an abandoned save keeps the recording in its
// temporary file, as the failure said). Stops of the capture reach the
// listener through the event loop of the thread that created the port (the
// window's).
class QtCapturePort final : public QObject, public CapturePort {
    Q_OBJECT
public:
    explicit QtCapturePort(QtCaptureOptions options = {});
    // An open recording is closed, and so kept in its temporary file.
    ~QtCapturePort() override;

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
    bool Progress(CaptureDeviceId id, CaptureProgress& progress) const override;

    // The capture thread: what the commands run on (shared with them, so
    // that a command that outlives its wait still finds it).
    struct Worker;

private:
    struct Call;
    using Job = std::function<int(Worker&, const Call&)>;
    using Undo = std::function<void(Worker&)>;

    // Runs `job` on the capture thread and waits for it at most `waitMs`.
    // Past that it returns NoDevice and the job is abandoned: when it ends,
    // `undo` runs after it there, and the port is stuck until then.
    int Run(Job job, Undo undo, int waitMs);
    // Queues `job` on the capture thread without waiting.
    void Post(std::function<void(Worker&)> job);
    bool Stuck() const;
    bool IsOpen(CaptureDeviceId id) const { return id != 0 && id == m_OpenId; }
    void Forget();

    QtCaptureOptions m_Options;
    std::shared_ptr<Worker> m_Worker;
    QThread* m_Thread = nullptr;
    QObject* m_Anchor = nullptr;           // lives on m_Thread: the target of the calls
    CaptureSession* m_Session = nullptr;   // of the open recording; for connections only
    std::shared_ptr<CaptureMonitor> m_Monitor;
    CaptureListener* m_Listener = nullptr;
    CaptureDeviceId m_OpenId = 0;
    CaptureDeviceId m_LastId = 0;
    std::string m_TemporaryPath;
    bool m_SoundSeen = false;
};
