#pragma once

#include <cstdio>
#include <functional>
#include <string>

class OutputQueue;
struct PlaybackState;

// What one file's decoding works with.
struct DecodeContext {
    // Requests in (stop, seek) and the published length and position out.
    PlaybackState& state;
    // Opened and closed once per file; the decoded blocks go there.
    OutputQueue& output;
    // The diagnostic lines (standard error in the program).
    std::FILE* console = stderr;
    // Runs before every read of the decoder: where a paused thread waits.
    // False ends the file (the thread is ending).
    std::function<bool()> safePoint;
};

// Plays one Ogg Vorbis file to the output device, from its start until its
// end, a stop request or a failure. Failures to open or decode the file are
// diagnostic lines only; a device that cannot be opened shows its message.
void DecodeFile(const std::string& path, DecodeContext& context);

// The same on a stream opened for reading; closes it.
void DecodeStream(std::FILE* stream, DecodeContext& context);
