/*
 * Opens an Ogg Vorbis file with libvorbisfile and copies its rate, channel count, nominal bitrate,
 * total PCM frames and comment strings into OggFacts. If opening fails it returns the defaults
 * with opened false.
 */
#include "ogg_facts.h"

#include <vorbis/vorbisfile.h>

OggFacts ReadOgg(const std::string& path)
{
    OggFacts facts;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return facts;
    facts.opened = true;
    facts.rate = ov_info(&vf, -1)->rate;
    facts.channels = ov_info(&vf, -1)->channels;
    facts.nominal = ov_info(&vf, -1)->bitrate_nominal;
    facts.frames = ov_pcm_total(&vf, -1);
    const vorbis_comment* vc = ov_comment(&vf, -1);
    for (int i = 0; i < vc->comments; ++i)
        facts.comments.emplace_back(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
    ov_clear(&vf);
    return facts;
}
