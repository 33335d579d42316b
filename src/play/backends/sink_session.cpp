#include "play/backends/sink_session.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <climits>

namespace {

// Enough sound in the sink to ride out a busy machine; the queue in front
// of it holds far more.
constexpr int SinkBufferMs = 200;
constexpr int PumpMs = 10;

// Why a stream could not start. The sound server refuses a stream it cannot
// take now with OpenError; once it has gone away (the device list is kept
// from before), every start fails with FatalError.
int StartFailure(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return OutputResult::Allocated;
    case QAudio::FatalError:
        return OutputResult::NoDriver;
    default:
        return OutputResult::Error;
    }
}

}  // namespace

SinkSession::SinkSession(BlockDoneFn done) : m_Done(std::move(done))
{
    m_Timer.setTimerType(Qt::PreciseTimer);
    m_Timer.setInterval(PumpMs);
    connect(&m_Timer, &QTimer::timeout, this, [this] { Pump(); });
}

SinkSession::~SinkSession()
{
    StopSink();
    DropAll();
}

int SinkSession::Open(const PcmFormat& format)
{
    if (format.samplesPerSec == 0 || format.samplesPerSec > INT_MAX || format.channels <= 0)
        return OutputResult::BadFormat;
    if (format.bitsPerSample == 16)
        m_Format.setSampleFormat(QAudioFormat::Int16);
    else if (format.bitsPerSample == 8)
        m_Format.setSampleFormat(QAudioFormat::UInt8);
    else
        return OutputResult::BadFormat;
    m_Format.setSampleRate(static_cast<int>(format.samplesPerSec));
    m_Format.setChannelCount(format.channels);

    // The default output, looked up now: it may have gone since the count.
    m_Device = QMediaDevices::defaultAudioOutput();
    if (m_Device.isNull())
        return OutputResult::BadDeviceId;
    if (!m_Format.isValid() || !m_Device.isFormatSupported(m_Format))
        return OutputResult::BadFormat;
    return StartSink();
}

int SinkSession::StartSink()
{
    m_Sink = std::make_unique<QAudioSink>(m_Device, m_Format);
    const int frame = m_Format.bytesPerFrame();
    const qint64 bytes = static_cast<qint64>(m_Format.sampleRate()) * SinkBufferMs / 1000 * frame;
    m_Sink->setBufferSize(static_cast<qsizetype>(std::min<qint64>(bytes, INT_MAX / 2)));
    connect(m_Sink.get(), &QAudioSink::stateChanged, this, &SinkSession::OnStateChanged);
    m_BytesWritten = 0;
    m_Output = m_Sink->start();
    if (m_Output == nullptr || m_Sink->error() != QAudio::NoError) {
        const int result = StartFailure(m_Sink->error());
        StopSink();
        return result;
    }
    return OutputResult::NoError;
}

void SinkSession::StopSink()
{
    m_Timer.stop();
    if (m_Sink) {
        m_Stopping = true;
        m_Sink->stop();
        m_Sink.reset();
        m_Stopping = false;
    }
    m_Output = nullptr;
}

void SinkSession::Append(OutputBlock* block)
{
    if (Failed()) {
        m_Done(block);
        return;
    }
    m_Waiting.push_back(Waiting{block, 0});
    if (!m_Sink && StartSink() != OutputResult::NoError) {
        m_Failed.store(true, std::memory_order_relaxed);
        DropAll();
        return;
    }
    if (!m_Timer.isActive())
        m_Timer.start();
    Pump();
}

void SinkSession::Reset()
{
    // A fresh stream afterwards, so that its processed time counts from 0.
    if (m_Sink && m_BytesWritten > 0)
        StopSink();
    DropAll();
}

void SinkSession::Pump()
{
    if (!m_Sink || m_Output == nullptr)
        return;
    // Whatever the sink has room for, part of a block included: waiting for
    // room for whole blocks can keep it from ever starting.
    while (!m_Waiting.empty()) {
        const qint64 room = m_Sink->bytesFree();
        if (room <= 0)
            break;
        Waiting& front = m_Waiting.front();
        const qint64 left = static_cast<qint64>(front.block->bytes - front.written);
        const qint64 put = m_Output->write(reinterpret_cast<const char*>(front.block->data) + front.written,
                                           std::min(room, left));
        if (put <= 0)
            break;
        front.written += static_cast<std::size_t>(put);
        m_BytesWritten += put;
        if (front.written == front.block->bytes) {
            m_Playing.push_back(Playing{front.block, m_BytesWritten});
            m_Waiting.pop_front();
        }
    }
    ReportPlayed();
    if (!Outstanding())
        m_Timer.stop();
}

void SinkSession::ReportPlayed()
{
    if (!m_Sink || m_Playing.empty())
        return;
    const qint64 rate = m_Format.sampleRate();
    // Rounded to the nearest frame: the time comes in whole microseconds.
    const qint64 frames = (m_Sink->processedUSecs() * rate + 500000) / 1000000;
    const qint64 played = frames * m_Format.bytesPerFrame();
    while (!m_Playing.empty() && m_Playing.front().end <= played) {
        OutputBlock* block = m_Playing.front().block;
        m_Playing.pop_front();
        m_Done(block);
    }
}

void SinkSession::DropAll()
{
    while (!m_Playing.empty()) {
        OutputBlock* block = m_Playing.front().block;
        m_Playing.pop_front();
        m_Done(block);
    }
    while (!m_Waiting.empty()) {
        OutputBlock* block = m_Waiting.front().block;
        m_Waiting.pop_front();
        m_Done(block);
    }
}

void SinkSession::OnStateChanged(QAudio::State state)
{
    if (m_Stopping || !m_Sink)
        return;
    // Stopped with an error: the stream or the server went away. What it
    // held will not be heard; the writer must not wait for it.
    if (state == QAudio::StoppedState && m_Sink->error() != QAudio::NoError) {
        m_Failed.store(true, std::memory_order_relaxed);
        m_Timer.stop();
        DropAll();
    }
}
