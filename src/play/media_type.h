#pragma once

#include <string>
#include <vector>

// Which player a file goes to.
enum class MediaType {
    Video,             // the video graph
    Ogg,               // the Ogg decoding thread (Ogg Vorbis only)
    MediaDeviceAudio,  // every other sound: WAV, MP3, FLAC, Opus, AAC, WMA...
    Other,
};

// The endings the playlist takes, lower case without the dot: videos first,
// then sound.
const std::vector<std::string>& PlaylistEndings();

// The type that the ending alone calls for, in any letter case ("a.Ogg" is
// Ogg). Used where the file itself cannot tell.
MediaType TypeByEnding(const std::string& path);

// The type from what the file holds: its first bytes, and for an Ogg file
// its first packet (Vorbis goes to the Ogg player, Opus, FLAC and Speex to
// the media device, Theora to the video graph). Where the bytes do not tell
// (a container of both sound and video, such as MP4 or ASF, or a file that
// cannot be read) the ending decides; a readable Ogg-named file that is not
// Ogg Vorbis goes to the media device, which says when it cannot play it.
// Reads at most a few hundred bytes.
MediaType ProbeMediaType(const std::string& path);

// Whether the last characters of `path` are one of `endings`, compared
// without regard to ASCII letter case.
bool EndsWithOneOf(const std::string& path, const std::vector<std::string>& endings);
