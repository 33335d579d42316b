#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "record/capture_monitor.h"
#include "record/wave_format.h"

// Identifies an open recording; 0 is never one.
using CaptureDeviceId = std::uint16_t;

// Results of the capture commands: 0 is success.
namespace CaptureError {
inline constexpr int None = 0;
inline constexpr int NoDevice = 1;      // no input device, or the sound server is unreachable
inline constexpr int Busy = 2;          // a recording is already open
inline constexpr int InvalidDevice = 3; // the ID names no open recording
inline constexpr int BadFormat = 4;     // the device cannot take the format (it keeps another)
inline constexpr int FileError = 5;     // the recording's file could not be created, written or saved
inline constexpr int NotRecording = 6;  // the recording was saved already
inline constexpr int DiskFull = 7;      // no space on the disk for the recording's file

// The result for a failed file operation of the recording (an errno value).
inline int ForFileError(int error)
{
    return error == ENOSPC || error == EDQUOT ? DiskFull : FileError;
}
} // namespace CaptureError

// Why a recording stopped by itself. The recording so far stays ready to be
// saved; the device only waits for Save and Close.
enum class CaptureStopReason {
    SizeLimit, // the WAV file reached its largest size
    DiskFull,  // no space left on the disk
    WriteError,// the disk refused the data for another reason
    DeviceLost,// the input device or the sound server went away
};

// What an open recording holds so far.
struct CaptureProgress {
    WaveFormat format;              // as the file states it
    std::uint64_t dataBytes = 0;    // sound in the file
    std::uint64_t maxDataBytes = 0; // where the size limit stops the recording
};

// Receives the capture's own stops, and word of an input that has gone
// quiet. Called on the thread that issues the commands (the window's), never
// from inside a command; a report may arrive after the recording has been
// closed, so the ID says which recording it was.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    // At most once per recording.
    virtual void OnCaptureStopped(CaptureDeviceId id, CaptureStopReason reason) = 0;
    // No sound has come from the input for two seconds while recording (a
    // suspended source); the recording goes on. Once, until sound comes again.
    virtual void OnCaptureSilent(CaptureDeviceId id) = 0;
};

// The sound recorder device: one new, unnamed recording at a time, driven
// by the commands below from one thread (the window's). Each command blocks
// until done, but never for long on a sound server that does not answer
// (NoDevice then), and returns 0 or a CaptureError code.
class CapturePort {
public:
    virtual ~CapturePort() = default;

    // The listener for stops (null: none). Set before the first Open.
    virtual void SetListener(CaptureListener* listener) = 0;

    // Opens a new recording meant to be saved at `recordPath`; its samples
    // go to a temporary file in that file's folder as they are captured.
    // Fails with NoDevice when there is no input device or no sound server,
    // with FileError when the temporary file cannot be made (DiskFull when
    // there is no room for it: nothing is left then), Busy when a
    // recording is open. On success `id` is set (never 0).
    virtual int Open(const std::string& recordPath, CaptureDeviceId& id) = 0;

    // Asks for a sample format before the first Record. BadFormat when the
    // device cannot take it: the recording then uses the device's own
    // format, and the file's header states that one.
    virtual int SetFormat(CaptureDeviceId id, const WaveFormat& format) = 0;

    // Starts recording, or continues at the end of what was recorded before
    // a Pause. Nothing heard while paused is recorded. The first Record
    // returns once sound flows (or after a second without), so that the
    // recording time counted from then is the file's; the window keeps
    // painting meanwhile. An error means nothing is being recorded: the
    // recording is only fit for Discard.
    virtual int Record(CaptureDeviceId id) = 0;

    // Stops taking samples until the next Record.
    virtual int Pause(CaptureDeviceId id) = 0;

    // Ends the capture and writes everything recorded so far as a PCM WAV
    // file at `path`. A file of that name is never replaced: FileError then.
    // On failure the recording stays complete in TemporaryPath(). After a
    // Save (failed or not) only Close is left to do.
    virtual int Save(CaptureDeviceId id, const std::string& path) = 0;

    // Ends the recording. A recording that was not saved is kept, complete,
    // in its temporary file.
    virtual int Close(CaptureDeviceId id) = 0;

    // Ends a recording that is not to be kept (its start failed): the capture
    // stops and the temporary file goes. Nothing is left to do after it.
    virtual int Discard(CaptureDeviceId id) = 0;

    // The peaks of the sound captured since the previous call; with no block
    // captured since, those of the last block again until the next is
    // overdue. False for an unknown ID. Never waits for the capture.
    virtual bool TakeLevels(CaptureDeviceId id, InputLevelReading& levels) = 0;

    // Wakes the reader of the levels instead of its polling: `wake` is called
    // on any thread, even from inside a command (it may only post a call to
    // the reader), when a block brings peaks that are news (see
    // SetQuietBand), not again before the next TakeLevels; when blocks stop
    // coming in time (a pause, an input that delivers nothing: the levels
    // are then silence); and a last time when the recording is closed or
    // discarded. Null: no calls. False for an unknown ID.
    virtual bool WatchLevels(CaptureDeviceId id, std::function<void()> wake) = 0;

    // Blocks whose peaks lie within `band` wake nobody from now on (the
    // reader would show them as it shows the last). Unknown IDs are ignored.
    virtual void SetQuietBand(CaptureDeviceId id, const LevelBand& band) = 0;

    // What the recording holds so far; false for an unknown ID or before its
    // format is settled (the first Record). Never waits for the capture.
    virtual bool Progress(CaptureDeviceId id, CaptureProgress& progress) const = 0;

    // Where the recording lives until it is saved; empty for an unknown ID.
    virtual std::string TemporaryPath(CaptureDeviceId id) const = 0;
};
