#pragma once

#include <cstdint>
#include <string>

#include "play/media_event.h"
#include "play/media_tags.h"

// The media device that plays sound files other than Ogg Vorbis for the
// transport, one file at a time. Every call comes from the window's thread
// and returns at once; the sound plays on elsewhere. None returns a failure:
// a file that cannot be opened or played leaves the device closed (the
// adapter may tell the user so), and every later call on it does nothing
// (position and length are 0).
class MediaDevice : public MediaEventSource {
public:
    virtual ~MediaDevice() = default;

    // Opens `path` (local 8-bit encoding of file names; relative to the
    // current folder) at position 0, not playing. Closes what was open.
    virtual void Open(const std::string& path) = 0;

    // Plays from the current position to the end; a paused file resumes.
    // At the end the file simply stops, and Play does nothing more until a
    // Seek moves the position.
    virtual void Play() = 0;

    virtual void Pause() = 0;

    // Stops and forgets the file; harmless when nothing is open.
    virtual void Close() = 0;

    // Moves to `ms` milliseconds from the start (the length at most). Playing
    // goes on from there only after a Play.
    virtual void Seek(std::uint32_t ms) = 0;

    // Position and length in milliseconds; 0 while closed or still loading.
    // At the end of the file the position is its length.
    virtual std::uint32_t PositionMs() const = 0;
    virtual std::uint32_t LengthMs() const = 0;

    // True while a file is open and has not failed (loading, playing,
    // paused or at its end).
    virtual bool IsOpen() const = 0;

    // The open file's tags, once it has loaded.
    virtual MediaTags Tags() const { return {}; }

    // The device's own output volume, 0.0 to 1.0; kept for later files.
    virtual void SetVolume(double volume) { static_cast<void>(volume); }
};
