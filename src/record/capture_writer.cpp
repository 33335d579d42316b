#include "record/capture_writer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "record/temporary_path.h"

namespace {

constexpr int MaxNameAttempts = 100;

} // namespace

CaptureWriter::CaptureWriter(FileOps& file, std::uint64_t maxDataBytes)
    : m_File(file), m_MaxDataBytes(std::min(maxDataBytes, WavMaxDataBytes))
{
}

CaptureWriter::~CaptureWriter()
{
    Close();
}

int CaptureWriter::CreateFor(const std::string& recordPath, const std::tm& now, const std::string& codeset)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Open)
        return EBUSY;
    // An absolute name, so that a message can tell the user where the file is.
    std::error_code pathError;
    const std::filesystem::path absolute = std::filesystem::absolute(recordPath, pathError);
    const std::string base = pathError ? recordPath : absolute.string();
    int error = EEXIST;
    std::string path;
    for (int attempt = 0; attempt < MaxNameAttempts && error == EEXIST; ++attempt) {
        path = TemporaryRecordingPath(base, now, attempt, codeset);
        error = m_File.CreateNew(path);
    }
    if (error != 0)
        return error;
    m_Path = path;
    m_Saved = false;
    m_Open = true;
    m_Status = CaptureWriteStatus::Ok;
    m_DataBytes = 0;
    m_NextHeaderAt = 0;
    std::size_t written = 0;
    const auto header = MakeWavHeader(m_Format, 0, false);
    error = m_File.Append(header.data(), header.size(), written);
    if (error != 0) {
        // Leave no half-made file behind: without its header it would be
        // neither offered back nor ever removed.
        m_File.Close();
        m_File.Remove(m_Path);
        m_Path.clear();
        m_Open = false;
        m_Status = CaptureWriteStatus::Closed;
        return error;
    }
    return 0;
}

int CaptureWriter::SetFormat(const WaveFormat& format)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!IsWritableFormat(format))
        return EINVAL;
    if (!m_Open)
        return EBADF;
    if (m_DataBytes != 0)
        return EBUSY;
    m_Format = format;
    m_NextHeaderAt = static_cast<std::uint64_t>(format.avgBytesPerSec) * HeaderRewriteSeconds;
    return WriteHeaderLocked(0, false);
}

std::uint64_t CaptureWriter::WholeFrames(std::uint64_t bytes) const
{
    const auto frame = static_cast<std::uint64_t>(m_Format.blockAlign);
    return bytes / frame * frame;
}

std::uint64_t CaptureWriter::CapLocked() const
{
    return WholeFrames(m_MaxDataBytes);
}

int CaptureWriter::WriteHeaderLocked(std::uint64_t dataBytes, bool padded)
{
    const auto header = MakeWavHeader(m_Format, static_cast<std::uint32_t>(dataBytes), padded);
    return m_File.WriteAt(0, header.data(), header.size());
}

CaptureWriteStatus CaptureWriter::FailLocked(int error)
{
    // A file system that cannot hold a bigger file is the same limit as the format's.
    if (error == EFBIG)
        m_Status = CaptureWriteStatus::LimitReached;
    else if (error == ENOSPC || error == EDQUOT)
        m_Status = CaptureWriteStatus::DiskFull;
    else
        m_Status = CaptureWriteStatus::WriteError;
    // End the data on a whole frame and make the header say so now, so that
    // the file is complete even if nothing else happens.
    const std::uint64_t whole = WholeFrames(m_DataBytes);
    if (whole != m_DataBytes && m_File.Truncate(WavHeaderSize + whole) == 0)
        m_DataBytes = whole;
    m_File.Sync();
    WriteHeaderLocked(WholeFrames(m_DataBytes), false);
    return m_Status;
}

CaptureWriteStatus CaptureWriter::Append(const void* data, std::size_t size)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!m_Open)
        return CaptureWriteStatus::Closed;
    if (m_Status != CaptureWriteStatus::Ok)
        return m_Status;

    const std::uint64_t cap = CapLocked();
    const std::uint64_t room = cap - std::min(cap, m_DataBytes);
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
    if (take > 0) {
        std::size_t written = 0;
        const int error = m_File.Append(data, take, written);
        m_DataBytes += written;
        if (error != 0)
            return FailLocked(error);
    }
    if (m_DataBytes >= cap) {
        m_Status = CaptureWriteStatus::LimitReached;
        m_File.Sync();
        WriteHeaderLocked(m_DataBytes, false);
        return m_Status;
    }
    if (m_DataBytes >= m_NextHeaderAt) {
        // The data goes to the disk before the header that covers it, so that
        // after a power loss the header never claims more than the file
        // holds. The header itself reaches the disk with the next sync: a
        // power loss costs at most the seconds of two rewrites.
        if (const int error = m_File.Sync(); error != 0)
            return FailLocked(error);
        if (const int error = WriteHeaderLocked(WholeFrames(m_DataBytes), false); error != 0)
            return FailLocked(error);
        m_NextHeaderAt = m_DataBytes + static_cast<std::uint64_t>(m_Format.avgBytesPerSec) * HeaderRewriteSeconds;
    }
    return CaptureWriteStatus::Ok;
}

int CaptureWriter::Flush()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!m_Open)
        return EBADF;
    if (const int error = m_File.Sync(); error != 0)
        return error;
    if (const int error = WriteHeaderLocked(WholeFrames(m_DataBytes), false); error != 0)
        return error;
    return m_File.Sync();
}

int CaptureWriter::FinishLocked()
{
    if (!m_Open)
        return EBADF;
    int first = 0;
    auto keep = [&first](int error) {
        if (first == 0)
            first = error;
    };
    const std::uint64_t whole = WholeFrames(m_DataBytes);
    if (whole != m_DataBytes) {
        const int error = m_File.Truncate(WavHeaderSize + whole);
        keep(error);
        if (error == 0)
            m_DataBytes = whole;
    }
    // RIFF wants a pad byte after odd-sized data; without room for it the
    // file is still readable, so its absence is not an error.
    bool padded = false;
    if (m_DataBytes % 2 == 1 && m_DataBytes == whole) {
        const std::uint8_t zero = 0;
        std::size_t written = 0;
        padded = m_File.Append(&zero, 1, written) == 0;
        if (!padded && written == 1)
            m_File.Truncate(WavHeaderSize + m_DataBytes);
    }
    keep(m_File.Sync());
    keep(WriteHeaderLocked(WholeFrames(m_DataBytes), padded));
    keep(m_File.Sync());
    keep(m_File.Close());
    m_Open = false;
    m_Status = CaptureWriteStatus::Closed;
    return first;
}

int CaptureWriter::SaveAs(const std::string& path)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (const int error = FinishLocked(); error != 0)
        return error;
    // Never over a file that appeared after the start checked the name.
    const int error = m_File.Rename(m_Path, path);
    if (error != 0)
        return error;
    m_Path = path;
    m_Saved = true;
    // The file is complete under its name; a folder that cannot be synced
    // only leaves the new name less sure to survive a power loss.
    m_File.SyncFolder(path);
    return 0;
}

int CaptureWriter::Close()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!m_Open)
        return 0;
    return FinishLocked();
}

int CaptureWriter::Discard()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // A saved recording is the user's file now.
    if (m_Path.empty() || m_Saved)
        return 0;
    m_File.Close();
    m_Open = false;
    m_Status = CaptureWriteStatus::Closed;
    const int error = m_File.Remove(m_Path);
    if (error == 0)
        m_Path.clear();
    return error;
}

std::string CaptureWriter::Path() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Path;
}

WaveFormat CaptureWriter::Format() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Format;
}

std::uint64_t CaptureWriter::DataBytes() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_DataBytes;
}
