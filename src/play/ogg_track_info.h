#pragma once

#include <string>
#include <vector>

// What the desktop's sound menu shows of an Ogg Vorbis file.
struct OggTrackInfo {
    bool vorbis = false;     // libvorbisfile took it as Ogg Vorbis
    std::string title;       // its first TITLE comment (UTF-8); empty when it has none
    long long lengthUs = 0;  // 0 when unknown
    std::vector<std::string> artists;  // every ARTIST comment, in their order
    std::string album;                 // its first ALBUM comment
    std::string cover;  // the bytes of its cover picture (a front cover first); empty when none
};

// Reads the headers and the length of the Ogg Vorbis file at `path`. Only
// a regular file is opened: a named pipe or a device would hold the caller
// (the window's thread) until something writes to it. Any thread.
OggTrackInfo ReadOggTrackInfo(const std::string& path);
