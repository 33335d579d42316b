#pragma once

#include <vector>

#include <vorbis/vorbisfile.h>

// The time line of an Ogg Vorbis file whose streams follow one another (as
// `cat a.ogg b.ogg` makes them, or a radio recording): each link has a rate
// of its own, so the decoder's sample position (ov_pcm_tell's, counted over
// all links) becomes time link by link.
class OggTimeline {
public:
    // No links: no length, and positions in samples of `fallbackRate`.
    explicit OggTimeline(long fallbackRate = 0) : m_FallbackRate(fallbackRate) {}

    // The links of an opened decoder (a seekable one; an unseekable stream
    // knows only its first link, and has no length). A link whose length
    // is nonsense (negative, or more seconds than an int holds, also
    // summed) leaves the whole file without a length; positions are then
    // counted at the first link's rate.
    static OggTimeline Of(OggVorbis_File& decoder);

    // The sum of the links; 0 when unknown.
    long long TotalUs() const { return m_TotalUs; }

    // The time of sample position `pcm`; never negative.
    long long TimeUsOf(ogg_int64_t pcm) const;

private:
    struct Link {
        ogg_int64_t startPcm = 0;
        ogg_int64_t samples = 0;
        long rate = 0;
        long long startUs = 0;
    };
    std::vector<Link> m_Links;
    long long m_TotalUs = 0;
    long m_FallbackRate = 0;
};

// Whole seconds of `us`, as the shared values hold them.
int WholeSecondsOfUs(long long us);
