#include "play/ogg_track_info.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <vorbis/vorbisfile.h>

#include "play/ogg_timeline.h"
#include "play/regular_file.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 as comments carry it; empty for anything else.
std::string FromBase64(const char* text)
{
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char* p = text; *p != '\0' && *p != '='; ++p) {
        const char* at = std::strchr(kBase64, *p);
        if (at == nullptr)
            return {};
        bits = (bits << 6) | static_cast<std::uint32_t>(at - kBase64);
        if (++count == 4) {
            bytes += static_cast<char>(bits >> 16);
            bytes += static_cast<char>(bits >> 8);
            bytes += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 1)
        return {};
    if (count == 2)
        bytes += static_cast<char>(bits >> 4);
    if (count == 3) {
        bytes += static_cast<char>(bits >> 10);
        bytes += static_cast<char>(bits >> 2);
    }
    return bytes;
}

struct Picture {
    std::uint32_t type = 0;
    std::string data;
};

// A picture block as FLAC keeps it (big-endian lengths): type, MIME type,
// description, four numbers of its size and colours, then the image. A MIME
// type of "-->" names a link instead of holding the picture.
bool ParsePicture(const std::string& block, Picture& picture)
{
    std::size_t at = 0;
    const auto number = [&](std::uint32_t& value) {
        if (block.size() - at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(block[at++]);
        return true;
    };
    const auto skip = [&](std::uint32_t bytes) {
        if (block.size() - at < bytes)
            return false;
        at += bytes;
        return true;
    };
    std::uint32_t length = 0, unused = 0;
    if (!number(picture.type) || !number(length) || block.compare(at, length, "-->") == 0 || !skip(length) ||
        !number(length) || !skip(length))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!number(unused))
            return false;
    if (!number(length) || length == 0 || block.size() - at < length)
        return false;
    picture.data = block.substr(at, length);
    return true;
}

// The front cover if there is one, else the first picture; the older
// COVERART comment holds the image itself.
std::string CoverOf(vorbis_comment* comments)
{
    constexpr std::uint32_t kFrontCover = 3;
    std::string first;
    const int pictures = vorbis_comment_query_count(comments, "METADATA_BLOCK_PICTURE");
    for (int i = 0; i < pictures; ++i) {
        Picture picture;
        if (!ParsePicture(FromBase64(vorbis_comment_query(comments, "METADATA_BLOCK_PICTURE", i)), picture))
            continue;
        if (picture.type == kFrontCover)
            return picture.data;
        if (first.empty())
            first = std::move(picture.data);
    }
    if (first.empty())
        if (const char* old = vorbis_comment_query(comments, "COVERART", 0); old != nullptr)
            first = FromBase64(old);
    return first;
}

}  // namespace

OggTrackInfo ReadOggTrackInfo(const std::string& path)
{
    OggTrackInfo info;
    // Read on the window's thread: never a pipe or a device.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return info;
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        return info;
    }
    OggVorbis_File file;
    // On success the decoder owns the stream; on failure it is still ours.
    if (ov_open(stream, &file, nullptr, 0) < 0) {
        std::fclose(stream);
        return info;
    }
    info.vorbis = true;
    // The first link's, whichever link of a chained file the decoder stands at.
    if (vorbis_comment* comments = ov_comment(&file, 0); comments != nullptr) {
        if (const char* title = vorbis_comment_query(comments, "TITLE", 0); title != nullptr)
            info.title = title;
        if (const char* album = vorbis_comment_query(comments, "ALBUM", 0); album != nullptr)
            info.album = album;
        const int artists = vorbis_comment_query_count(comments, "ARTIST");
        for (int i = 0; i < artists; ++i)
            info.artists.emplace_back(vorbis_comment_query(comments, "ARTIST", i));
        info.cover = CoverOf(comments);
    }
    // Every link of a chained file, each at its own rate; a length past
    // what any file holds is the file's nonsense, not a length.
    info.lengthUs = OggTimeline::Of(file).TotalUs();
    ov_clear(&file);
    return info;
}
