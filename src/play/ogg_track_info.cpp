#include "play/ogg_track_info.h"

#include <climits>
#include <cstdio>

#include <sys/stat.h>

#include <vorbis/vorbisfile.h>

OggTrackInfo ReadOggTrackInfo(const std::string& path)
{
    OggTrackInfo info;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return info;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr)
        return info;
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
