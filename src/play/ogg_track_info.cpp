#include "play/ogg_track_info.h"

#include <climits>
#include <cstdio>

#include <unistd.h>

#include <vorbis/vorbisfile.h>

#include "play/regular_file.h"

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
    if (vorbis_comment* comments = ov_comment(&file, -1); comments != nullptr) {
        if (const char* title = vorbis_comment_query(comments, "TITLE", 0); title != nullptr)
            info.title = title;
        if (const char* album = vorbis_comment_query(comments, "ALBUM", 0); album != nullptr)
            info.album = album;
        const int artists = vorbis_comment_query_count(comments, "ARTIST");
        for (int i = 0; i < artists; ++i)
            info.artists.emplace_back(vorbis_comment_query(comments, "ARTIST", i));
    }
    const vorbis_info* format = ov_info(&file, -1);
    const ogg_int64_t samples = ov_seekable(&file) ? ov_pcm_total(&file, -1) : -1;
    // A length past what any file holds is the file's nonsense, not a length.
    if (format != nullptr && format->rate > 0 && samples > 0 && samples / format->rate <= INT_MAX) {
        // Seconds and the rest apart: no overflow for any sample count.
        const long long rate = format->rate;
        info.lengthUs = samples / rate * 1000000LL + samples % rate * 1000000LL / rate;
    }
    ov_clear(&file);
    return info;
}
