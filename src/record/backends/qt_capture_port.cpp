#include "record/backends/qt_capture_port.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/text_convert.h"
#include "record/backends/capture_session.h"
#include "record/posix_file_ops.h"

namespace {

// The first Record waits this long for sound to flow.
constexpr int SoundWaitMs = 1000;
// How long the port's end waits for the capture thread to finish.
constexpr unsigned long EndWaitMs = 5000;

} // namespace

struct QtCapturePort::Worker {
    QtCaptureOptions options;
    CaptureSession* session = nullptr; // capture thread only
    std::atomic<int> abandoned{0};     // calls past their wait that have not ended yet
};

namespace {

// Ends the open session on the capture thread: closed (kept) or discarded.
int EndSession(QtCapturePort::Worker& w, bool keep)
{
    if (w.session == nullptr)
        return CaptureError::InvalidDevice;
    const int result = keep ? w.session->Close() : w.session->Discard();
    delete w.session;
    w.session = nullptr;
    return result;
}

} // namespace

// One command handed to the capture thread, and whether anybody still waits for it.
struct QtCapturePort::Call {
    mutable std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    int result = CaptureError::NoDevice;

    bool Abandoned() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return abandoned;
    }
};

QtCapturePort::QtCapturePort(QtCaptureOptions options)
    : m_Options(std::move(options)), m_Worker(std::make_shared<Worker>())
{
    // Here, on the window's thread: the locale is not to be set up on another.
    if (m_Options.fileNameCodeset.empty())
        m_Options.fileNameCodeset = LocalCodeset();
    m_Worker->options = m_Options;
    m_Thread = new QThread;
    m_Thread->setObjectName(QStringLiteral("capture"));
    m_Anchor = new QObject;
    m_Anchor->moveToThread(m_Thread);
    m_Thread->start(QThread::HighPriority);
}

QtCapturePort::~QtCapturePort()
{
    QObject* anchor = m_Anchor;
    Post([anchor](Worker& w) {
        delete w.session; // closes it: the recording stays in its temporary file
        w.session = nullptr;
        anchor->deleteLater();
        QThread::currentThread()->quit();
    });
    // A sound server that hangs may hold the capture thread for good; a
    // running QThread must not be destroyed, so it is left to the process's end.
    if (m_Thread->wait(EndWaitMs))
        delete m_Thread;
}

int QtCapturePort::Run(Job job, Undo undo, int waitMs)
{
    auto call = std::make_shared<Call>();
    std::shared_ptr<Worker> worker = m_Worker;
    QMetaObject::invokeMethod(
        m_Anchor,
        [call, worker, job = std::move(job), undo = std::move(undo)] {
            const int result = job(*worker, *call);
            bool abandoned = false;
            {
                std::lock_guard<std::mutex> hold(call->lock);
                call->done = true;
                call->result = result;
                abandoned = call->abandoned;
            }
            call->changed.notify_all();
            if (abandoned) {
                if (undo)
                    undo(*worker);
                worker->abandoned.fetch_sub(1);
            }
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> hold(call->lock);
    if (call->changed.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return call->done; }))
        return call->result;
    call->abandoned = true;
    m_Worker->abandoned.fetch_add(1);
    return CaptureError::NoDevice;
}

void QtCapturePort::Post(std::function<void(Worker&)> job)
{
    std::shared_ptr<Worker> worker = m_Worker;
    QMetaObject::invokeMethod(m_Anchor, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

bool QtCapturePort::Stuck() const
{
    return m_Worker->abandoned.load() > 0;
}

void QtCapturePort::Forget()
{
    m_OpenId = 0;
    m_Session = nullptr;
    m_Monitor.reset();
    m_TemporaryPath.clear();
}

void QtCapturePort::SetListener(CaptureListener* listener)
{
    m_Listener = listener;
}

int QtCapturePort::Open(const std::string& recordPath, CaptureDeviceId& id)
{
    if (m_OpenId != 0)
        return CaptureError::Busy;
    if (Stuck())
        return CaptureError::NoDevice;
    auto monitor = std::make_shared<CaptureMonitor>();
    struct Opened {
        CaptureSession* session = nullptr;
        std::string temporaryPath;
    };
    auto opened = std::make_shared<Opened>();
    const int result = Run(
        [recordPath, monitor, opened](Worker& w, const Call&) {
            auto file = w.options.makeFileOps ? w.options.makeFileOps() : std::make_unique<PosixFileOps>();
            auto session = std::make_unique<CaptureSession>(std::move(file), w.options.maxDataBytes, monitor,
                                                            w.options.measureLevels);
            const int openResult = session->Open(recordPath, w.options.fileNameCodeset);
            if (openResult == CaptureError::None) {
                opened->temporaryPath = session->TemporaryPath();
                opened->session = session.get();
                w.session = session.release();
            }
            return openResult;
        },
        [](Worker& w) {
            // The start failed for the window: nothing of it is to stay.
            if (w.session != nullptr) {
                w.session->Discard();
                delete w.session;
                w.session = nullptr;
            }
        },
        m_Options.commandWaitMs);
    if (result != CaptureError::None)
        return result;

    m_LastId = static_cast<CaptureDeviceId>(m_LastId == 0xFFFF ? 1 : m_LastId + 1);
    m_OpenId = m_LastId;
    m_TemporaryPath = opened->temporaryPath;
    m_Session = opened->session;
    m_Monitor = monitor;
    m_SoundSeen = false;
    const CaptureDeviceId openedId = m_OpenId;
    // Queued: the session emits on the capture thread, the listener hears it on ours.
    connect(m_Session, &CaptureSession::stopped, this, [this, openedId](int reason) {
        if (m_Listener != nullptr)
            m_Listener->OnCaptureStopped(openedId, static_cast<CaptureStopReason>(reason));
    }, Qt::QueuedConnection);
    id = openedId;
    return CaptureError::None;
}

int QtCapturePort::SetFormat(CaptureDeviceId id, const WaveFormat& format)
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    if (Stuck())
        return CaptureError::NoDevice;
    return Run([format](Worker& w, const Call&) {
        return w.session != nullptr ? w.session->SetFormat(format) : CaptureError::InvalidDevice;
    }, {}, m_Options.commandWaitMs);
}

int QtCapturePort::Record(CaptureDeviceId id)
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    if (Stuck())
        return CaptureError::NoDevice;
    QEventLoop loop;
    bool flowing = false;
    bool halted = false;
    if (!m_SoundSeen) {
        connect(m_Session, &CaptureSession::soundStarted, &loop, [&] {
            flowing = true;
            loop.quit();
        }, Qt::QueuedConnection);
        connect(m_Session, &CaptureSession::stopped, &loop, [&] {
            halted = true;
            loop.quit();
        }, Qt::QueuedConnection);
    }
    const int result = Run([](Worker& w, const Call&) {
        return w.session != nullptr ? w.session->Record() : CaptureError::InvalidDevice;
    }, {}, m_Options.commandWaitMs);
    if (result != CaptureError::None)
        return result;
    if (!m_SoundSeen) {
        // The first samples come 50 to 150 ms after the start. Meanwhile the
        // window paints and its timers run; what the user does waits until
        // the recording runs.
        QTimer::singleShot(SoundWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_SoundSeen = flowing;
    }
    return halted ? CaptureError::NoDevice : CaptureError::None;
}

int QtCapturePort::Pause(CaptureDeviceId id)
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    if (Stuck())
        return CaptureError::NoDevice;
    return Run([](Worker& w, const Call&) {
        return w.session != nullptr ? w.session->Pause() : CaptureError::InvalidDevice;
    }, {}, m_Options.commandWaitMs);
}

int QtCapturePort::Save(CaptureDeviceId id, const std::string& path)
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    if (Stuck()) {
        // Nobody can wait for it now: the recording stays where it is.
        Post([](Worker& w) {
            if (w.session != nullptr)
                w.session->Close();
        });
        return CaptureError::FileError;
    }
    return Run([path](Worker& w, const Call& call) {
        if (w.session == nullptr)
            return CaptureError::InvalidDevice;
        // Past the wait the window has said the recording stays in its
        // temporary file: so it does.
        return w.session->Save(path, [&call] { return !call.Abandoned(); });
    }, {}, m_Options.saveWaitMs);
}

int QtCapturePort::Close(CaptureDeviceId id)
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    Forget();
    if (Stuck()) {
        Post([](Worker& w) { EndSession(w, true); });
        return CaptureError::None;
    }
    return Run([](Worker& w, const Call&) { return EndSession(w, true); }, {}, m_Options.commandWaitMs);
}

int QtCapturePort::Discard(CaptureDeviceId id)
{
    if (!IsOpen(id))
        return CaptureError::InvalidDevice;
    Forget();
    if (Stuck()) {
        Post([](Worker& w) { EndSession(w, false); });
        return CaptureError::None;
    }
    return Run([](Worker& w, const Call&) { return EndSession(w, false); }, {}, m_Options.commandWaitMs);
}

std::string QtCapturePort::TemporaryPath(CaptureDeviceId id) const
{
    return IsOpen(id) ? m_TemporaryPath : std::string();
}

bool QtCapturePort::TakeLevels(CaptureDeviceId id, InputLevelReading& levels)
{
    if (!IsOpen(id) || !m_Monitor)
        return false;
    levels = m_Monitor->TakeLevels();
    return true;
}

bool QtCapturePort::Progress(CaptureDeviceId id, CaptureProgress& progress) const
{
    if (!IsOpen(id) || !m_Monitor || !m_Monitor->FormatKnown())
        return false;
    progress.format = m_Monitor->Format();
    progress.dataBytes = m_Monitor->DataBytes();
    // The writer stops at the last whole frame under its cap.
    const auto frame = static_cast<std::uint64_t>(std::max(1, progress.format.blockAlign));
    progress.maxDataBytes = std::min(m_Options.maxDataBytes, WavMaxDataBytes) / frame * frame;
    return true;
}
