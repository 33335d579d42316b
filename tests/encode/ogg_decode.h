/*
 * Decodes an Ogg Vorbis file with libvorbisfile into one float vector per channel, along with its
 * channel count, rate, total length, vendor and comments. A caller checks encoder output against
 * the result. DecodeOgg fills a DecodedOgg; when `opened` is false, ov_fopen failed and every
 * other field keeps its default. Correlation compares a decoded channel with a reference signal.
 */
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

// An Ogg Vorbis file decoded with libvorbisfile: the oracle for encoder output.
struct DecodedOgg {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    long pcmTotal = 0;  // frames, from the stream's granule positions
    std::vector<std::vector<float>> samples;  // one vector per channel
    // Left empty when the stream has no vendor string.
    std::string vendor;
    std::vector<std::string> comments;
};

inline DecodedOgg DecodeOgg(const std::string& path)
{
    DecodedOgg result;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return result;
    result.opened = true;
    const vorbis_info* info = ov_info(&vf, -1);
    result.channels = info->channels;
    result.rate = info->rate;
    result.pcmTotal = static_cast<long>(ov_pcm_total(&vf, -1));
    const vorbis_comment* vc = ov_comment(&vf, -1);
    result.vendor = vc->vendor ? vc->vendor : "";
    // Each comment is copied with its stored length, so bytes after an embedded zero are kept.
    for (int i = 0; i < vc->comments; ++i)
        result.comments.emplace_back(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
    result.samples.resize(static_cast<std::size_t>(result.channels));
    float** pcm;
    int section;
    long got;
    // ov_read_float returns up to 4096 frames per channel. The loop ends at 0 (end of stream) or
    // at a negative value, so a decode error ends the samples without any report.
    while ((got = ov_read_float(&vf, &pcm, 4096, &section)) > 0)
        for (int c = 0; c < result.channels; ++c)
            result.samples[static_cast<std::size_t>(c)].insert(result.samples[static_cast<std::size_t>(c)].end(),
                                                               pcm[c], pcm[c] + got);
    ov_clear(&vf);
    return result;
}

// Normalised correlation of two signals over their common length.
inline double Correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    // Sums in double over the shorter length. The result is 1 for identical signals and -1 for
    // negated ones, and 0 when either signal is empty or silent, which avoids dividing by zero.
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}
