#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>

#include "play/output_port.h"

class QAudioSink;
class QIODevice;

// One open output device on the audio thread: a QAudioSink in push mode on
// the default output. Blocks wait in a list and go to the sink as it has
// room, partial blocks included; each is reported done once the sink's
// processed time has passed its end, that is once it has been heard. Lives
// on, and is called only from, the audio thread, except Failed().
class SinkSession final : public QObject {
public:
    explicit SinkSession(BlockDoneFn done);
    // Drops what is left, reporting it done.
    ~SinkSession() override;

    // An OutputResult code.
    int Open(const PcmFormat& format);
    void Append(OutputBlock* block);
    void Reset();
    // Blocks appended and not yet reported done.
    bool Outstanding() const { return !m_Waiting.empty() || !m_Playing.empty(); }
    // The device went away: blocks are dropped as they come. Any thread.
    bool Failed() const { return m_Failed.load(std::memory_order_relaxed); }

private:
    struct Waiting {
        OutputBlock* block;
        std::size_t written; // bytes of it already in the sink
    };
    struct Playing {
        OutputBlock* block;
        qint64 end;          // bytes since the sink started, up to its last byte
    };

    int StartSink();
    void StopSink();
    void Pump();
    void ReportPlayed();
    void DropAll();
    void OnStateChanged(QAudio::State state);

    BlockDoneFn m_Done;
    QAudioDevice m_Device;
    QAudioFormat m_Format;
    std::unique_ptr<QAudioSink> m_Sink;
    QIODevice* m_Output = nullptr;
    QTimer m_Timer;
    std::deque<Waiting> m_Waiting;
    std::deque<Playing> m_Playing;
    qint64 m_BytesWritten = 0;
    bool m_Stopping = false;
    std::atomic<bool> m_Failed{false};
};
