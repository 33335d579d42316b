#pragma once

#include <initializer_list>
#include <string>

// Which player a path goes to, decided by its ending alone. Endings are
// compared exactly, case included: "OGG" and "ogg" are Ogg, "Ogg" is other.
enum class MediaType {
    Video,             // the video graph
    Ogg,               // the Ogg decoding thread
    MediaDeviceAudio,  // WAV and MP3 on the media device
    Other,
};

// The play command's list: every video ending the open dialog offers
// (wmv, mpg, avi, asf, mpeg).
MediaType PlayCommandType(const std::string& path);

// Item activation's shorter list: only wmv and mpg are video; avi, asf and
// mpeg are other, so a double-click on them falls through to the play
// command, which knows them.
MediaType ActivationType(const std::string& path);

// Whether the last characters of `path` are exactly one of `endings`.
bool EndsWithAnyOf(const std::string& path, std::initializer_list<const char*> endings);
