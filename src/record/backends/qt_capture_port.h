#pragma once

#include <QObject>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "record/capture_port.h"
#include "record/file_ops.h"
#include "record/wav_header.h"

class CaptureSession;

struct QtCaptureOptions {
    // Largest data chunk of a recording (tests set a small one).
    std::uint64_t maxDataBytes = WavMaxDataBytes;
    // Makes the file operations of each recording (tests inject failures);
    // empty: POSIX files.
    std::function<std::unique_ptr<FileOps>()> makeFileOps;
    // Code page of file names, for the words of a temporary file's name;
    // empty: the locale's.
    std::string fileNameCodeset;
};

// The capture port over Qt Multimedia: records the sound server's default
// input with QAudioSource. The source runs on a thread of its own, so a busy
// window cannot make it overrun; the commands block until that thread has
// carried them out. Stops of the capture reach the listener through the
// event loop of the thread that created the port (the window's).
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
    std::string TemporaryPath(CaptureDeviceId id) const override;

private:
    int OnCaptureThread(const std::function<int()>& job) const;
    int WithSession(CaptureDeviceId id, const std::function<int(CaptureSession&)>& command) const;

    QtCaptureOptions m_Options;
    QThread m_Thread;
    QObject* m_Anchor = nullptr;       // lives on m_Thread: the target of the calls
    CaptureSession* m_Session = nullptr;// touched only on m_Thread
    CaptureListener* m_Listener = nullptr;
    CaptureDeviceId m_OpenId = 0;
    CaptureDeviceId m_LastId = 0;
    std::string m_TemporaryPath;
};
