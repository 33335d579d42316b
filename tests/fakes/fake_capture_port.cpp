/*
 * Implements the scripted capture device. Each command first appends its log line, then answers
 * from a result knob, and only for the one recording marked by openId. Close and Discard clear
 * openId and end the level watch, which calls the watcher one last time. Deliver feeds levels to
 * the watcher. StopByItself and SilentByItself call the listener directly, the way the device
 * would on its own.
 */
#include "fakes/fake_capture_port.h"

namespace {

std::string Id(CaptureDeviceId id)
{
    return std::to_string(id);
}

} // namespace

// The path is logged before the failure knob is checked, so the log shows refused opens as well.
int FakeCapturePort::Open(const std::string& recordPath, CaptureDeviceId& id)
{
    log.push_back("open " + recordPath);
    if (openResult != CaptureError::None)
        return openResult;
    // Only one recording can be open at a time; a second Open is refused until Close or Discard
    // clears openId.
    if (openId != 0)
        return CaptureError::Busy;
    // Distinct IDs per recording, as the real device gives them.
    lastId = static_cast<CaptureDeviceId>(lastId + 7);
    // IDs step by 7 from the last one, so the first open gets 7 and the next gets 14. An ID from a
    // closed recording then never matches the open one.
    openId = lastId;
    id = openId;
    return CaptureError::None;
}

int FakeCapturePort::SetFormat(CaptureDeviceId id, const WaveFormat& f)
{
    // A wrong ID is noted in the log instead of refused, and the format is stored either way.
    log.push_back("set " + std::to_string(f.channels) + " " + std::to_string(f.bitsPerSample) + " "
                  + std::to_string(f.samplesPerSec) + " " + std::to_string(f.avgBytesPerSec) + " "
                  + std::to_string(f.blockAlign) + (id == openId ? "" : " wrong-id"));
    format = f;
    return setFormatResult;
}

int FakeCapturePort::Record(CaptureDeviceId id)
{
    log.push_back("record " + Id(id));
    return id == openId ? recordResult : CaptureError::InvalidDevice;
}

int FakeCapturePort::Pause(CaptureDeviceId id)
{
    log.push_back("pause " + Id(id));
    return id == openId ? pauseResult : CaptureError::InvalidDevice;
}

int FakeCapturePort::Save(CaptureDeviceId id, const std::string& path)
{
    log.push_back("save " + Id(id) + " " + path);
    return id == openId ? saveResult : CaptureError::InvalidDevice;
}

int FakeCapturePort::Close(CaptureDeviceId id)
{
    log.push_back("close " + Id(id));
    if (id != openId)
        return CaptureError::InvalidDevice;
    // openId is cleared before closeResult is returned, so a failing close still leaves no
    // recording open.
    openId = 0;
    EndWatch();
    return closeResult;
}

int FakeCapturePort::Discard(CaptureDeviceId id)
{
    log.push_back("discard " + Id(id));
    if (id != openId)
        return CaptureError::InvalidDevice;
    openId = 0;
    EndWatch();
    return CaptureError::None;
}

bool FakeCapturePort::TakeLevels(CaptureDeviceId id, InputLevelReading& reading)
{
    // ID 0 is refused even while nothing is open and openId is also 0.
    if (id == 0 || id != openId)
        return false;
    ++levelsTaken;
    reading = levels;
    return true;
}

bool FakeCapturePort::WatchLevels(CaptureDeviceId id, std::function<void()> w)
{
    if (id == 0 || id != openId)
        return false;
    wake = std::move(w);
    band = {};
    return true;
}

void FakeCapturePort::SetQuietBand(CaptureDeviceId id, const LevelBand& b)
{
    if (id != 0 && id == openId)
        band = b;
}

bool FakeCapturePort::Deliver(const InputLevelReading& reading)
{
    levels = reading;
    if (!wake)
        return false;
    wake();
    return true;
}

void FakeCapturePort::EndWatch()
{
    // As the real device: the watcher learns that nothing records.
    if (auto last = std::move(wake)) {
        // Moving the function out may not leave it empty, so it is cleared explicitly. The watcher
        // is then gone before its final call runs, and it can register again during that call.
        wake = nullptr;
        last();
    }
    band = {};
}

bool FakeCapturePort::Progress(CaptureDeviceId id, CaptureProgress& out) const
{
    if (id == 0 || id != openId || !progressKnown)
        return false;
    out = progress;
    return true;
}

std::string FakeCapturePort::TemporaryPath(CaptureDeviceId id) const
{
    return id != 0 && id == openId ? temporaryPath : std::string();
}

void FakeCapturePort::StopByItself(CaptureStopReason reason)
{
    // With nothing open this reports a stop for ID 0.
    StopByItself(openId, reason);
}

void FakeCapturePort::StopByItself(CaptureDeviceId id, CaptureStopReason reason)
{
    if (listener != nullptr)
        listener->OnCaptureStopped(id, reason);
}

void FakeCapturePort::SilentByItself(CaptureDeviceId id)
{
    if (listener != nullptr)
        listener->OnCaptureSilent(id);
}
