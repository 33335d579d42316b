#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class OutputQueue;
struct PlaybackState;

// What one file's decoding works with.
struct DecodeContext {
    DecodeContext(PlaybackState& playback, OutputQueue& queue, std::FILE* diagnostics,
                  std::function<bool()> beforeRead)
        : state(playback), output(queue), console(diagnostics), safePoint(std::move(beforeRead))
    {
    }

    // Requests in (stop, seek) and the published length and position out.
    PlaybackState& state;
    // Opened and closed once per file; the decoded blocks go there.
    OutputQueue& output;
    // The diagnostic lines (standard error in the program).
    std::FILE* console;
    // Runs before every read of the decoder: where a paused thread waits.
    // False ends the file (the thread is ending).
    std::function<bool()> safePoint;

    // The last file that libvorbisfile could not open, as long as it stays
    // the same file: it is not asked again, because each failed open of an
    // Ogg file leaks a few bytes inside the library, and the thread retries
    // every half second.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0, modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    bool hasNotVorbis = false;
    FileStamp notVorbis;
};

// Plays one Ogg Vorbis file to the output device, from its start until its
// end, a stop request or a failure. Failures to open or decode the file are
// diagnostic lines only; a device that cannot be opened shows its message.
void DecodeFile(const std::string& path, DecodeContext& context);

// The same on a stream opened for reading; closes it.
void DecodeStream(std::FILE* stream, DecodeContext& context);
