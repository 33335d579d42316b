#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "record/capture_port.h"
#include "record/capture_writer.h"
#include "record/file_ops.h"

class QAudioSource;
class QIODevice;

// One open recording on the capture thread: a QAudioSource on the default
// input whose samples go straight into a CaptureWriter. Lives on, and is
// called only from, the capture thread; its methods return CaptureError
// codes.
class CaptureSession final : public QObject {
    Q_OBJECT
public:
    CaptureSession(std::unique_ptr<FileOps> file, std::uint64_t maxDataBytes);
    ~CaptureSession() override;

    // `codeset`: the code page of file names (see TemporaryRecordingPath).
    int Open(const std::string& recordPath, const std::string& codeset);
    int SetFormat(const WaveFormat& format);
    int Record();
    int Pause();
    int Save(const std::string& path);
    int Close();
    std::string TemporaryPath() const;

signals:
    // The capture stopped by itself (once per session).
    void stopped(int reason); // a CaptureStopReason

private:
    void ReadAvailable();
    void OnStateChanged(QAudio::State state);
    void Halt(CaptureStopReason reason);
    void EndCapture();

    std::unique_ptr<FileOps> m_File;
    CaptureWriter m_Writer;
    QAudioDevice m_Device;
    QAudioFormat m_Format;
    std::unique_ptr<QAudioSource> m_Source;
    QIODevice* m_Input = nullptr;
    std::vector<char> m_Buffer;
    bool m_Started = false; // the file's format is settled
    bool m_Ending = false;  // we are stopping the source ourselves
    bool m_Halted = false;  // stopped by itself; waits for Save and Close
    bool m_Finished = false;// saved or closed
};
