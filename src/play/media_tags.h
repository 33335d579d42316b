#pragma once

#include <string>
#include <vector>

// What a media file's own tags tell the desktop's sound menu; empty fields
// where they tell nothing.
struct MediaTags {
    std::string title;  // UTF-8, as every field
    std::vector<std::string> artists;
    std::string album;
    std::string coverPath;  // the cover picture, written to the user's cache folder
};
