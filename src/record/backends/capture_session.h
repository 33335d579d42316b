#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "record/capture_monitor.h"
#include "record/capture_port.h"
#include "record/capture_writer.h"
#include "record/file_ops.h"

class QAudioSource;
class QIODevice;

// One open recording on the capture thread: a QAudioSource on the default
// input whose samples go straight into a CaptureWriter, and into `monitor`
// for the window's level meter. Lives on, and is called only from, the
// capture thread; its methods return CaptureError codes.
class CaptureSession final : public QObject {
    Q_OBJECT
public:
    CaptureSession(std::unique_ptr<FileOps> file, std::uint64_t maxDataBytes,
                   std::shared_ptr<CaptureMonitor> monitor, bool measureLevels = true);
    ~CaptureSession() override;

    // `codeset`: the code page of file names (see TemporaryRecordingPath).
    int Open(const std::string& recordPath, const std::string& codeset);
    int SetFormat(const WaveFormat& format);
    // Starts the source and returns at once; soundStarted() tells when the
    // first samples are in the file.
    int Record();
    int Pause();
    // `stillWanted` is asked once the capture has ended: false keeps the
    // recording in its temporary file (FileError).
    int Save(const std::string& path, const std::function<bool()>& stillWanted);
    int Close();
    int Discard();
    std::string TemporaryPath() const;

signals:
    // The capture stopped by itself (once per session).
    void stopped(int reason); // a CaptureStopReason
    // The first samples of the recording are in the file (once per session).
    void soundStarted();

private:
    void ReadAvailable();
    void OnStateChanged(QAudio::State state);
    void Halt(CaptureStopReason reason);
    void EndCapture();

    std::unique_ptr<FileOps> m_File;
    CaptureWriter m_Writer;
    std::shared_ptr<CaptureMonitor> m_Monitor;
    bool m_MeasureLevels;
    QAudioDevice m_Device;
    QAudioFormat m_Format;
    std::unique_ptr<QAudioSource> m_Source;
    QIODevice* m_Input = nullptr;
    std::vector<char> m_Buffer;
    bool m_Started = false; // the file's format is settled
    bool m_Ending = false;  // we are stopping the source ourselves
    bool m_Halted = false;  // stopped by itself; waits for Save and Close
    bool m_Finished = false;// saved or closed
    bool m_SoundStarted = false;
};
