#pragma once

#include <string>
#include <vector>

// What libvorbisfile reads from an Ogg Vorbis file.
struct OggFacts {
    bool opened = false;
    long nominal = 0;
    long rate = 0;
    int channels = 0;
    long long frames = 0;
    std::vector<std::string> comments;
};

OggFacts ReadOgg(const std::string& path);
