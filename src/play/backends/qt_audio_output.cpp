/*
 * Runs the Qt output port on a dedicated time-critical thread by sending every call to an anchor
 * object that lives there. OnAudioThread makes the caller wait for the job's result, while Write
 * only queues its block. m_Session is touched only on that thread; m_Open mirrors it atomically so
 * callers can check whether a session is open without waiting.
 */
#include "play/backends/qt_audio_output.h"

#include <QMediaDevices>

#include "play/backends/sink_session.h"

QtAudioOutput::QtAudioOutput()
{
    m_Thread.setObjectName(QStringLiteral("audio output"));
    m_Anchor = new QObject;
    m_Anchor->moveToThread(&m_Thread);
    m_Thread.start(QThread::TimeCriticalPriority);
}

QtAudioOutput::~QtAudioOutput()
{
    OnAudioThread([this] {
        delete m_Session;
        m_Session = nullptr;
        delete m_Anchor;
        return 0;
    });
    m_Thread.quit();
    m_Thread.wait();
}

int QtAudioOutput::OnAudioThread(const std::function<int()>& job)
{
    // Stays Error if the job never runs.
    int result = OutputResult::Error;
    // Blocks the caller until the job returns, so it must not be called from m_Thread itself.
    QMetaObject::invokeMethod(m_Anchor, [&] { result = job(); }, Qt::BlockingQueuedConnection);
    return result;
}

int QtAudioOutput::DeviceCount()
{
    return OnAudioThread([] { return static_cast<int>(QMediaDevices::audioOutputs().size()); });
}

int QtAudioOutput::Open(const PcmFormat& format, BlockDoneFn done)
{
    // Read on the caller's thread, so a second Open returns Allocated without waiting.
    if (m_Open.load() != nullptr)
        return OutputResult::Allocated;
    return OnAudioThread([&] {
        auto* session = new SinkSession(std::move(done));
        const int result = session->Open(format);
        if (result != OutputResult::NoError) {
            delete session;
            return result;
        }
        m_Session = session;
        // Set only after the session opened, so Write never sees a half-opened session.
        m_Open.store(session);
        return OutputResult::NoError;
    });
}

int QtAudioOutput::Write(OutputBlock* block)
{
    SinkSession* session = m_Open.load();
    if (session == nullptr)
        return OutputResult::InvalidHandle;
    if (session->Failed())
        return OutputResult::NoDriver;
    // Queued behind earlier calls, so blocks keep their order and a later
    // Reset or Close finds them.
    QMetaObject::invokeMethod(m_Anchor, [session, block] { session->Append(block); }, Qt::QueuedConnection);
    return OutputResult::NoError;
}

int QtAudioOutput::Reset()
{
    if (m_Open.load() == nullptr)
        return OutputResult::InvalidHandle;
    return OnAudioThread([this] {
        m_Session->Reset();
        return OutputResult::NoError;
    });
}

int QtAudioOutput::Close()
{
    if (m_Open.load() == nullptr)
        return OutputResult::InvalidHandle;
    return OnAudioThread([this] {
        // Close refuses while blocks are still queued; the caller resets or waits first.
        if (m_Session->Outstanding())
            return OutputResult::StillPlaying;
        delete m_Session;
        m_Session = nullptr;
        m_Open.store(nullptr);
        return OutputResult::NoError;
    });
}
