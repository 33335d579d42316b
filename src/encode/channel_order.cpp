#include "encode/channel_order.h"

#include <bit>
#include <span>

namespace {

// WAV's speaker bits (dwChannelMask); a file lists its channels in this bit order.
enum Speaker : std::uint32_t {
    FL = 0x1,
    FR = 0x2,
    FC = 0x4,
    LFE = 0x8,
    BL = 0x10,
    BR = 0x20,
    BC = 0x100,
    SL = 0x200,
    SR = 0x400,
};

// The speakers of the Vorbis channels, in Vorbis order, for 3 to 8 channels.
constexpr std::uint32_t VorbisOrder[6][8] = {
    {FL, FC, FR},
    {FL, FR, BL, BR},
    {FL, FC, FR, BL, BR},
    {FL, FC, FR, BL, BR, LFE},
    {FL, FC, FR, SL, SR, BC, LFE},
    {FL, FC, FR, SL, SR, BL, BR, LFE},
};

std::span<const std::uint32_t> VorbisSpeakers(int channels)
{
    return {VorbisOrder[channels - 3], static_cast<std::size_t>(channels)};
}

// The layout a WAV file without a mask has.
std::uint32_t DefaultMask(int channels)
{
    switch (channels) {
    case 3: return FL | FR | FC;
    case 4: return FL | FR | BL | BR;
    case 5: return FL | FR | FC | BL | BR;
    case 6: return FL | FR | FC | LFE | BL | BR;
    case 7: return FL | FR | FC | LFE | BC | SL | SR;
    case 8: return FL | FR | FC | LFE | BL | BR | SL | SR;
    default: return 0;
    }
}

}  // namespace

ChannelOrder WavChannelOrder(int channels, std::uint32_t mask)
{
    ChannelOrder order;
    if (channels < 3 || channels > 8)
        return order;
    if (mask == 0)
        mask = DefaultMask(channels);
    // Beyond the channel count, speaker bits name no channel.
    while (std::popcount(mask) > channels)
        mask &= ~std::bit_floor(mask);
    // Up to 5.1, Vorbis's rear pair is the pair behind the listener,
    // whether the file calls them back or side speakers (ffmpeg's 5.1 is FL FR FC LFE SL SR).
    const bool sidesForRears = channels <= 6 && (mask & (SL | SR)) == (SL | SR) && (mask & (BL | BR)) == 0;
    std::uint32_t vorbisMask = 0;
    for (std::uint32_t speaker : VorbisSpeakers(channels))
        vorbisMask |= sidesForRears && speaker == BL ? SL : sidesForRears && speaker == BR ? SR : speaker;
    if (mask != vorbisMask) {
        order.expressible = false;
        return order;
    }
    for (std::uint32_t bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
        if ((mask & bit) == 0)
            continue;
        const std::uint32_t speaker = sidesForRears && bit == SL ? BL : sidesForRears && bit == SR ? BR : bit;
        int slot = 0;
        for (std::uint32_t s : VorbisSpeakers(channels)) {
            if (s == speaker)
                break;
            ++slot;
        }
        order.slots.push_back(slot);
    }
    return order;
}

ChannelOrder AiffChannelOrder(int channels)
{
    ChannelOrder order;
    switch (channels) {
    case 1:
    case 2:
    case 4:  // quadraphonic: front left, front right, rear left, rear right, as Vorbis
        break;
    case 3:  // left, right, centre
        order.slots = {0, 2, 1};
        break;
    default:  // AIFF's 6 channels are L, LC, C, R, RC, surround; the others it does not define
        order.expressible = false;
        break;
    }
    return order;
}
