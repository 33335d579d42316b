/*
 * Turns a chained Ogg Vorbis file's sample positions into microseconds. Of walks each link of a
 * seekable decoder, recording its start sample, length, rate and start time, and sums the total.
 * TimeUsOf finds the link holding a position and adds that link's start time to the offset
 * converted at its rate.
 */
#include "play/ogg_timeline.h"

#include <algorithm>
#include <climits>

namespace {

constexpr long long UsPerSecond = 1000000;

// `samples` at `rate` in microseconds, at most INT_MAX seconds: no overflow
// for any count a file may claim.
long long UsOf(ogg_int64_t samples, long rate)
{
    if (rate <= 0 || samples <= 0)
        return 0;
    const ogg_int64_t seconds = std::min<ogg_int64_t>(samples / rate, INT_MAX);
    // Whole seconds and remainder are scaled apart, so samples times a million never overflows:
    // 100000 samples at 44100 give 2 s plus 11900 × 1000000 / 44100 = 269841 µs, so 2269841.
    return seconds * UsPerSecond + samples % rate * UsPerSecond / rate;
}

}  // namespace

OggTimeline OggTimeline::Of(OggVorbis_File& decoder)
{
    const vorbis_info* first = ov_info(&decoder, 0);
    OggTimeline timeline(first != nullptr ? first->rate : 0);
    if (ov_seekable(&decoder) == 0)
        return timeline;
    const long links = ov_streams(&decoder);
    ogg_int64_t startPcm = 0;
    long long startUs = 0;
    for (int i = 0; i < links; ++i) {
        const vorbis_info* info = ov_info(&decoder, i);
        const ogg_int64_t samples = ov_pcm_total(&decoder, i);
        if (info == nullptr || info->rate <= 0 || samples < 0 || samples / info->rate > INT_MAX ||
            startPcm > LLONG_MAX - samples) {
            // Clearing the links before m_TotalUs is set leaves the total at 0 and sends TimeUsOf
            // to the fallback rate.
            timeline.m_Links.clear();
            return timeline;
        }
        const long long us = UsOf(samples, info->rate);
        if (startUs + us > INT_MAX * UsPerSecond) {
            timeline.m_Links.clear();
            return timeline;
        }
        timeline.m_Links.push_back({startPcm, samples, info->rate, startUs});
        startPcm += samples;
        startUs += us;
    }
    timeline.m_TotalUs = startUs;
    return timeline;
}

long long OggTimeline::TimeUsOf(ogg_int64_t pcm) const
{
    if (m_Links.empty())
        return UsOf(pcm, m_FallbackRate);
    // The link that holds it; past the end counts on at the last link's rate.
    auto link = std::find_if(m_Links.begin(), m_Links.end(),
                             [pcm](const Link& l) { return pcm < l.startPcm + l.samples; });
    // A position past every link, such as one after the final sample, is counted on from the last
    // link.
    if (link == m_Links.end())
        link = m_Links.end() - 1;
    return link->startUs + UsOf(pcm - link->startPcm, link->rate);
}

int WholeSecondsOfUs(long long us)
{
    return us <= 0 ? 0 : static_cast<int>(std::min<long long>(us / UsPerSecond, INT_MAX));
}
