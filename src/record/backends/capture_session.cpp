/*
 * Runs one recording through a QAudioSource on the default input. Open picks the device and
 * creates the temporary file, SetFormat may change the format before the first Record, and Record
 * builds the source, writes the format it actually delivers to the header and connects readyRead
 * to ReadAvailable, which feeds each chunk to the level monitor and the writer. Write failures and
 * device errors go through Halt, which suspends the source and emits stopped once. Save, Close and
 * Discard each end the capture through EndCapture and mark the session finished.
 */
#include "record/backends/capture_session.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <ctime>

#include "record/backends/qt_wave_format.h"

namespace {

// Each read takes at most 64 KiB; ReadAvailable repeats reads until the device is empty.
constexpr std::size_t ReadChunk = 64 * 1024;
constexpr int BlocksPerSecond = 50;

// Closed never gets here (ReadAvailable returns before calling it), and any status other than the
// limit or a full disk counts as a write error.
CaptureStopReason ReasonFor(CaptureWriteStatus status)
{
    switch (status) {
    case CaptureWriteStatus::LimitReached:
        return CaptureStopReason::SizeLimit;
    case CaptureWriteStatus::DiskFull:
        return CaptureStopReason::DiskFull;
    default:
        return CaptureStopReason::WriteError;
    }
}

} // namespace

CaptureSession::CaptureSession(std::unique_ptr<FileOps> file, std::uint64_t maxDataBytes,
                               std::shared_ptr<CaptureMonitor> monitor, bool measureLevels)
    : m_File(std::move(file)), m_Writer(*m_File, maxDataBytes), m_Monitor(std::move(monitor)),
      m_MeasureLevels(measureLevels), m_Buffer(ReadChunk)
{
}

CaptureSession::~CaptureSession()
{
    Close();
}

int CaptureSession::Open(const std::string& recordPath, const std::string& codeset)
{
    m_Device = QMediaDevices::defaultAudioInput();
    if (m_Device.isNull())
        return CaptureError::NoDevice;
    // The default WaveFormat stands until SetFormat chooses another.
    m_Format = ToAudioFormat(WaveFormat{});
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (const int error = m_Writer.CreateFor(recordPath, local, codeset); error != 0)
        return CaptureError::ForFileError(error);
    return CaptureError::None;
}

int CaptureSession::SetFormat(const WaveFormat& format)
{
    // The format can change only before Record has created the source.
    if (m_Source)
        return CaptureError::Busy;
    const QAudioFormat wanted = ToAudioFormat(format);
    if (wanted.isValid() && m_Device.isFormatSupported(wanted)) {
        m_Format = wanted;
        return CaptureError::None;
    }
    // A format the device cannot take leaves its preferred one, so a later Record still opens,
    // though BadFormat is returned.
    m_Format = m_Device.preferredFormat();
    return CaptureError::BadFormat;
}

int CaptureSession::Record()
{
    // A halted or finished session never records again.
    if (m_Finished || m_Halted)
        return CaptureError::NotRecording;
    if (m_Source) {
        // A second Record resumes a suspended source and leaves an active one as it is.
        if (m_Source->state() == QAudio::SuspendedState)
            m_Source->resume();
        return CaptureError::None;
    }
    m_Source = std::make_unique<QAudioSource>(m_Device, m_Format);
    // The header states what the device delivers, which may differ from what was asked.
    WaveFormat actual;
    if (!ToWaveFormat(m_Source->format(), actual) || m_Writer.SetFormat(actual) != 0) {
        // The source is dropped before Halt, so Halt has nothing to suspend; the session stays
        // halted.
        m_Source.reset();
        Halt(CaptureStopReason::DeviceLost);
        return CaptureError::BadFormat;
    }
    m_Monitor->SetFormat(actual);
    m_Started = true;
    connect(m_Source.get(), &QAudioSource::stateChanged, this, &CaptureSession::OnStateChanged);
    // Blocks of about 20 ms whatever the format: the default is 50 ms, and up
    // to a block in flight is lost when the capture stops.
    const int frame = actual.blockAlign;
    // For 44.1 kHz 16-bit stereo: 176400 / 50 = 3528 bytes, already a whole number of 4-byte
    // frames; qMax keeps at least one frame at very low rates.
    m_Source->setBufferSize(qMax(frame, actual.avgBytesPerSec / BlocksPerSecond / frame * frame));
    m_Input = m_Source->start();
    // The failed source is kept; EndCapture in Save or Close stops and frees it.
    if (m_Input == nullptr || m_Source->error() != QAudio::NoError) {
        Halt(CaptureStopReason::DeviceLost);
        return CaptureError::NoDevice;
    }
    connect(m_Input, &QIODevice::readyRead, this, &CaptureSession::ReadAvailable);
    return CaptureError::None;
}

int CaptureSession::Pause()
{
    if (m_Finished || m_Halted)
        return CaptureError::NotRecording;
    if (m_Source && m_Source->state() != QAudio::SuspendedState) {
        // Take what has arrived; a block still in flight arrives after the
        // resume and belongs before it, so it is simply appended then.
        ReadAvailable();
        m_Source->suspend();
        // A crash during a long pause then keeps everything before it.
        m_Writer.Flush();
    }
    return CaptureError::None;
}

void CaptureSession::ReadAvailable()
{
    // Null before the source starts and after EndCapture.
    if (m_Input == nullptr)
        return;
    // read() in a loop: readAll() on this device loses most of the audio.
    for (;;) {
        const qint64 got = m_Input->read(m_Buffer.data(), static_cast<qint64>(m_Buffer.size()));
        // After a halt the rest stays unread in the device.
        if (got <= 0 || m_Halted)
            return;
        if (m_MeasureLevels)
            m_Monitor->Feed(m_Buffer.data(), static_cast<std::size_t>(got));
        const CaptureWriteStatus status = m_Writer.Append(m_Buffer.data(), static_cast<std::size_t>(got));
        const std::uint64_t inFile = m_Writer.DataBytes();
        m_Monitor->SetDataBytes(inFile);
        // Emitted once, only when the writer holds some bytes, not merely when a read succeeded.
        if (!m_SoundStarted && inFile > 0) {
            m_SoundStarted = true;
            emit soundStarted();
        }
        if (status != CaptureWriteStatus::Ok) {
            // A closed writer ends reading quietly, without a halt.
            if (status != CaptureWriteStatus::Closed)
                Halt(ReasonFor(status));
            return;
        }
    }
}

void CaptureSession::OnStateChanged(QAudio::State state)
{
    // State changes from our own stop, after a halt or once the source is gone are ignored.
    if (m_Ending || m_Halted || !m_Source)
        return;
    if (state == QAudio::StoppedState && m_Source->error() != QAudio::NoError)
        Halt(CaptureStopReason::DeviceLost);
}

void CaptureSession::Halt(CaptureStopReason reason)
{
    // Only the first reason is reported.
    if (m_Halted)
        return;
    m_Halted = true;
    // Suspend only: stopping the source from inside its own read handler is
    // not safe. Save or Close stops it.
    if (m_Source && m_Source->state() == QAudio::ActiveState)
        m_Source->suspend();
    emit stopped(static_cast<int>(reason));
}

void CaptureSession::EndCapture()
{
    if (!m_Source)
        return;
    if (!m_Halted && m_Source->state() == QAudio::ActiveState)
        ReadAvailable();
    // Set around stop() so a stateChanged it emits does not call Halt.
    m_Ending = true;
    m_Source->stop();
    // The input device belongs to the source, so the pointer is cleared before the source is
    // freed.
    m_Input = nullptr;
    m_Source.reset();
    m_Ending = false;
}

int CaptureSession::Save(const std::string& path, const std::function<bool()>& stillWanted)
{
    if (m_Finished)
        return CaptureError::NotRecording;
    EndCapture();
    m_Finished = true;
    // Refused: the file is closed where it is, in its temporary place.
    if (!stillWanted()) {
        m_Writer.Close();
        return CaptureError::FileError;
    }
    return m_Writer.SaveAs(path) == 0 ? CaptureError::None : CaptureError::FileError;
}

int CaptureSession::Close()
{
    EndCapture();
    // Without a source EndCapture does nothing, so the destructor's Close after Save or Discard
    // only calls the writer's Close again.
    m_Finished = true;
    return m_Writer.Close() == 0 ? CaptureError::None : CaptureError::FileError;
}

int CaptureSession::Discard()
{
    EndCapture();
    m_Finished = true;
    return m_Writer.Discard() == 0 ? CaptureError::None : CaptureError::FileError;
}

std::string CaptureSession::TemporaryPath() const
{
    return m_Writer.Path();
}
