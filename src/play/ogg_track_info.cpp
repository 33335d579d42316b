#include "play/ogg_track_info.h"

#include <cstdio>

#include <unistd.h>

#include <vorbis/vorbisfile.h>

#include "play/ogg_timeline.h"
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
    // The first link's, whichever link of a chained file the decoder stands at.
    if (vorbis_comment* comments = ov_comment(&file, 0); comments != nullptr) {
        if (const char* title = vorbis_comment_query(comments, "TITLE", 0); title != nullptr)
            info.title = title;
        if (const char* album = vorbis_comment_query(comments, "ALBUM", 0); album != nullptr)
            info.album = album;
        const int artists = vorbis_comment_query_count(comments, "ARTIST");
        for (int i = 0; i < artists; ++i)
            info.artists.emplace_back(vorbis_comment_query(comments, "ARTIST", i));
    }
    // Every link of a chained file, each at its own rate; a length past
    // what any file holds is the file's nonsense, not a length.
    info.lengthUs = OggTimeline::Of(file).TotalUs();
    ov_clear(&file);
    return info;
}
