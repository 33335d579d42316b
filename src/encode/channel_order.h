#pragma once

#include <cstdint>
#include <vector>

// Vorbis fixes the speaker of each channel for 1 to 8 channels (for 6:
// front left, centre, front right, rear left, rear right, LFE); WAV and
// AIFF store them in orders of their own. These give, for each input
// channel, the channel it takes in the Vorbis stream.
struct ChannelOrder {
    bool expressible = true;  // false: Vorbis has no order for the input's layout
    std::vector<int> slots;   // slots[input channel] = Vorbis channel; empty: the same order
};

// A WAV file's channels, by its speaker mask (0: none given, the default
// layout for the channel count).
ChannelOrder WavChannelOrder(int channels, std::uint32_t mask);
// An AIFF file's channels, in AIFF's own order.
ChannelOrder AiffChannelOrder(int channels);
