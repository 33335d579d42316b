#pragma once

#include <QThread>
#include <atomic>
#include <functional>

#include "play/output_port.h"

class SinkSession;

// The output port over Qt Multimedia: a QAudioSink on the sound server's
// default output, run on a thread of its own so that a busy window never
// starves it. Open, Reset and Close wait for that thread; Write only hands
// the block over. What Qt reports becomes the port's codes:
//   no output device listed (no sound server at start)  DeviceCount() == 0
//   no default output                                    BadDeviceId
//   format not valid or not supported by the device      BadFormat
//   stream refused at start (QAudio::OpenError)          Allocated
//   server gone since it was reached (QAudio::FatalError) NoDriver
//   any other error at start                             Error
//   stream stopped with an error while open              blocks dropped, Write: NoDriver
// Create it on a thread with a Qt application running (the window's).
class QtAudioOutput final : public OutputPort {
public:
    QtAudioOutput();
    // Drops what has not been played and closes the device.
    ~QtAudioOutput() override;
    QtAudioOutput(const QtAudioOutput&) = delete;
    QtAudioOutput& operator=(const QtAudioOutput&) = delete;

    int DeviceCount() override;
    int Open(const PcmFormat& format, BlockDoneFn done) override;
    int Write(OutputBlock* block) override;
    int Reset() override;
    int Close() override;

private:
    int OnAudioThread(const std::function<int()>& job);

    QThread m_Thread;
    QObject* m_Anchor = nullptr;        // lives on m_Thread: the target of the calls
    SinkSession* m_Session = nullptr;   // touched only on m_Thread
    std::atomic<SinkSession*> m_Open{nullptr};
};
