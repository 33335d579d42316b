#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "record/file_ops.h"
#include "record/wav_header.h"
#include "record/wave_format.h"

enum class CaptureWriteStatus {
    Ok,
    LimitReached, // the data reached the size limit; it holds everything up to it
    DiskFull,     // no space left; the file holds what fitted, in whole frames
    WriteError,   // another write error; as for DiskFull
    Closed,       // saved or closed: nothing more is written
};

// Streams captured samples into a WAV file that is valid on disk at every
// moment: the header is written first, and every HeaderRewriteSeconds of
// audio the data is synced and then the header's sizes rewritten to cover
// it, so a crash or a kill loses at most that much of the recording's end,
// a power loss at most twice that, and the header never claims data that
// the disk does not hold. Saving is a
// rename within the folder that never replaces another file.
//
// Thread-safe: the capture thread appends while another thread may save or
// close; after that, appends are refused with Closed.
class CaptureWriter {
public:
    static constexpr int HeaderRewriteSeconds = 2;

    // `maxDataBytes` caps the data chunk (tests use a small one); it is
    // rounded down to whole frames and never exceeds WavMaxDataBytes.
    explicit CaptureWriter(FileOps& file, std::uint64_t maxDataBytes = WavMaxDataBytes);
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Creates a new temporary file for `recordPath` (see TemporaryRecordingPath,
    // whose words are written in `codeset`) with a header of the current
    // format and no data. 0 or an errno value.
    int CreateFor(const std::string& recordPath, const std::tm& now, const std::string& codeset = "UTF-8");

    // Sets the format the samples come in; only before the first sample.
    // EINVAL for a format a WAV file cannot state, EBUSY after data.
    int SetFormat(const WaveFormat& format);

    // Appends captured bytes (any split; a frame may straddle two calls).
    // Once a status other than Ok has been returned it is returned again and
    // nothing more is written.
    CaptureWriteStatus Append(const void* data, std::size_t size);

    // Brings the header's sizes up to the data now and syncs the file (at a
    // pause, which may be long). 0 or an errno value.
    int Flush();

    // Completes the file (whole frames, pad byte, final header, synced) and
    // renames it to `path`, unless a file of that name exists (EEXIST). 0, or
    // an errno value: then the completed file stays, closed, at Path().
    int SaveAs(const std::string& path);

    // Completes the file and leaves it at Path(). 0 or an errno value.
    int Close();

    // Closes the file and removes it (a recording that never started); a
    // saved one stays. 0 or an errno value.
    int Discard();

    std::string Path() const;
    WaveFormat Format() const;
    std::uint64_t DataBytes() const;

private:
    std::uint64_t CapLocked() const;
    std::uint64_t WholeFrames(std::uint64_t bytes) const;
    int WriteHeaderLocked(std::uint64_t dataBytes, bool padded);
    CaptureWriteStatus FailLocked(int error);
    int FinishLocked();

    mutable std::mutex m_Lock;
    FileOps& m_File;
    const std::uint64_t m_MaxDataBytes;
    std::string m_Path;
    WaveFormat m_Format;
    std::uint64_t m_DataBytes = 0;
    std::uint64_t m_NextHeaderAt = 0;
    bool m_Open = false;
    bool m_Saved = false; // renamed to its target
    CaptureWriteStatus m_Status = CaptureWriteStatus::Closed;
};
