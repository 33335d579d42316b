#include "record/backends/qt_capture_port.h"

#include "common/text_convert.h"
#include "record/backends/capture_session.h"
#include "record/posix_file_ops.h"

QtCapturePort::QtCapturePort(QtCaptureOptions options) : m_Options(std::move(options))
{
    // Here, on the window's thread: the locale is not to be set up on another.
    if (m_Options.fileNameCodeset.empty())
        m_Options.fileNameCodeset = LocalCodeset();
    m_Thread.setObjectName(QStringLiteral("capture"));
    m_Anchor = new QObject;
    m_Anchor->moveToThread(&m_Thread);
    m_Thread.start(QThread::HighPriority);
}

QtCapturePort::~QtCapturePort()
{
    OnCaptureThread([this] {
        delete m_Session;
        m_Session = nullptr;
        delete m_Anchor;
        return 0;
    });
    m_Thread.quit();
    m_Thread.wait();
}

int QtCapturePort::OnCaptureThread(const std::function<int()>& job) const
{
    int result = CaptureError::NoDevice;
    QMetaObject::invokeMethod(m_Anchor, [&] { result = job(); }, Qt::BlockingQueuedConnection);
    return result;
}

int QtCapturePort::WithSession(CaptureDeviceId id,
                               const std::function<int(CaptureSession&)>& command) const
{
    if (id == 0 || id != m_OpenId)
        return CaptureError::InvalidDevice;
    return OnCaptureThread([&] { return command(*m_Session); });
}

void QtCapturePort::SetListener(CaptureListener* listener)
{
    m_Listener = listener;
}

int QtCapturePort::Open(const std::string& recordPath, CaptureDeviceId& id)
{
    if (m_OpenId != 0)
        return CaptureError::Busy;
    std::string temporaryPath;
    const int result = OnCaptureThread([&] {
        auto file = m_Options.makeFileOps ? m_Options.makeFileOps() : std::make_unique<PosixFileOps>();
        auto session = std::make_unique<CaptureSession>(std::move(file), m_Options.maxDataBytes);
        const int opened = session->Open(recordPath, m_Options.fileNameCodeset);
        if (opened == CaptureError::None) {
            temporaryPath = session->TemporaryPath();
            m_Session = session.release();
        }
        return opened;
    });
    if (result != CaptureError::None)
        return result;

    m_LastId = static_cast<CaptureDeviceId>(m_LastId == 0xFFFF ? 1 : m_LastId + 1);
    m_OpenId = m_LastId;
    m_TemporaryPath = temporaryPath;
    const CaptureDeviceId opened = m_OpenId;
    // Queued: the session emits on the capture thread, the listener hears it on ours.
    connect(m_Session, &CaptureSession::stopped, this, [this, opened](int reason) {
        if (m_Listener != nullptr)
            m_Listener->OnCaptureStopped(opened, static_cast<CaptureStopReason>(reason));
    }, Qt::QueuedConnection);
    id = opened;
    return CaptureError::None;
}

int QtCapturePort::SetFormat(CaptureDeviceId id, const WaveFormat& format)
{
    return WithSession(id, [&](CaptureSession& s) { return s.SetFormat(format); });
}

int QtCapturePort::Record(CaptureDeviceId id)
{
    return WithSession(id, [](CaptureSession& s) { return s.Record(); });
}

int QtCapturePort::Pause(CaptureDeviceId id)
{
    return WithSession(id, [](CaptureSession& s) { return s.Pause(); });
}

int QtCapturePort::Save(CaptureDeviceId id, const std::string& path)
{
    return WithSession(id, [&](CaptureSession& s) { return s.Save(path); });
}

int QtCapturePort::Close(CaptureDeviceId id)
{
    const int result = WithSession(id, [this](CaptureSession& s) {
        const int closed = s.Close();
        delete m_Session;
        m_Session = nullptr;
        return closed;
    });
    if (result != CaptureError::InvalidDevice)
        m_OpenId = 0;
    return result;
}

std::string QtCapturePort::TemporaryPath(CaptureDeviceId id) const
{
    return id != 0 && id == m_OpenId ? m_TemporaryPath : std::string();
}
