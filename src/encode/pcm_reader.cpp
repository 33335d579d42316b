/*
 * Turns the interleaved sample bytes of an open PcmReader into one float array per channel for the
 * encoder. ReadFrames fills the reader's scratch buffer with whole frames, bounded by the
 * announced total and the data limit. The two read functions pick a per-sample conversion by width
 * and byte order and hand it to Deinterleave, which can redirect channels through the slots that
 * UseChannelOrder stored. Chunk types are also made printable here.
 */
#include <bit>
#include <cstddef>

#include "encode/byte_order.h"
#include "encode/channel_order.h"
#include "encode/console.h"
#include "encode/input_format.h"

namespace {

// Reads one block of whole frames into the scratch buffer, never past the
// announced total nor past the end of the sound data. Returns the frames it holds.
long ReadFrames(PcmReader* reader, int frames, std::size_t frameSize)
{
    // Example: with 256 frames asked, totalFrames 1000 and framesRead 900, only 100 are read. A
    // total of 0 or a limit of -1 lifts that bound.
    long wantedFrames = frames;
    if (reader->totalFrames != 0 && reader->totalFrames - reader->framesRead < wantedFrames)
        wantedFrames = reader->totalFrames - reader->framesRead;
    if (reader->frameLimit >= 0 && reader->frameLimit - reader->framesRead < wantedFrames)
        wantedFrames = reader->frameLimit - reader->framesRead;
    // Once the total or limit is reached, it returns 0 frames without reading, which marks the end
    // for the caller.
    if (wantedFrames <= 0)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(wantedFrames) * frameSize;
    // The scratch buffer only grows, so later blocks of the same size reuse it.
    if (reader->scratch.size() < wanted)
        reader->scratch.resize(wanted);
    const std::size_t bytes = std::fread(reader->scratch.data(), 1, wanted, reader->stream);
    // Only whole frames count: 10 bytes of 16-bit stereo (4-byte frames) give 2 frames.
    const long got = static_cast<long>(bytes / frameSize);
    reader->framesRead += got;
    return got;
}

// Sample j of frame i goes to channel array j at position i; with a
// channel order, to the array of j's Vorbis channel (the arrays trade
// places, the samples are not moved twice).
template <std::size_t SampleBytes, typename Convert>
void Deinterleave(const PcmReader* reader, float** buffers, long frames, Convert convert)
{
    const int channels = reader->channels;
    float* ordered[8];
    // The local table stands in for buffers, so the loop below is the same with or without an
    // order.
    if (!reader->channelSlots.empty()) {
        for (int j = 0; j < channels; ++j)
            ordered[j] = buffers[reader->channelSlots[static_cast<std::size_t>(j)]];
        buffers = ordered;
    }
    const unsigned char* in = reader->scratch.data();
    for (long i = 0; i < frames; ++i)
        for (int j = 0; j < channels; ++j, in += SampleBytes)
            buffers[j][i] = convert(in);
}

std::int32_t Signed24(std::uint32_t low24)
{
    // Shifting bit 23 into the sign bit and back sign-extends: 0xFFFFFF gives -1, and 0x800000
    // gives -8388608.
    return static_cast<std::int32_t>(low24 << 8) >> 8;
}

std::uint64_t LittleU64(const unsigned char* p)
{
    // For little-endian input, the first four bytes are the low half.
    return static_cast<std::uint64_t>(LittleU32(p)) | (static_cast<std::uint64_t>(LittleU32(p + 4)) << 32);
}

std::uint64_t BigU64(const unsigned char* p)
{
    return (static_cast<std::uint64_t>(BigU32(p)) << 32) | static_cast<std::uint64_t>(BigU32(p + 4));
}

}  // namespace

long ReadIntegerSamples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<PcmReader*>(readerState);
    // This is the number of bytes per stored sample: 16 bits give 2, so a stereo frame is 4.
    const int sampleBytes = reader->bits / 8;
    const long got = ReadFrames(reader, frames, static_cast<std::size_t>(reader->channels * sampleBytes));

    // Powers of two: each scale is exact, so every stored bit that a float
    // can hold reaches the encoder (all of 24 bits, the top 24 of 32).
    constexpr float byteScale = 1.0f / 128.0f;
    constexpr float wordScale = 1.0f / 32768.0f;
    constexpr float scale24 = 1.0f / 8388608.0f;
    constexpr float scale32 = 1.0f / 2147483648.0f;
    const bool big = reader->bigEndian != 0;
    switch (sampleBytes) {
    case 1:
        if (reader->signedBytes)
            Deinterleave<1>(reader, buffers, got, [](const unsigned char* p) {
                // Signed bytes from -128 to 127 give -1.0 to 0.9921875.
                return static_cast<float>(static_cast<signed char>(*p)) * byteScale;
            });
        else
            Deinterleave<1>(reader, buffers, got,
                            [](const unsigned char* p) { return static_cast<float>(*p - 128) * byteScale; });
        break;
    case 2:
        if (big)
            Deinterleave<2>(reader, buffers, got, [](const unsigned char* p) {
                return static_cast<float>(static_cast<std::int16_t>(BigU16(p))) * wordScale;
            });
        else
            Deinterleave<2>(reader, buffers, got, [](const unsigned char* p) {
                return static_cast<float>(static_cast<std::int16_t>(LittleU16(p))) * wordScale;
            });
        break;
    case 3:
        if (big)
            Deinterleave<3>(reader, buffers, got, [](const unsigned char* p) {
                return static_cast<float>(Signed24((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2])) * scale24;
            });
        else
            Deinterleave<3>(reader, buffers, got, [](const unsigned char* p) {
                return static_cast<float>(Signed24(p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16))) * scale24;
            });
        break;
    // Widths other than 1, 2 or 3 bytes are read as 32-bit samples.
    default:
        if (big)
            Deinterleave<4>(reader, buffers, got, [](const unsigned char* p) {
                return static_cast<float>(static_cast<std::int32_t>(BigU32(p))) * scale32;
            });
        else
            Deinterleave<4>(reader, buffers, got, [](const unsigned char* p) {
                return static_cast<float>(static_cast<std::int32_t>(LittleU32(p))) * scale32;
            });
        break;
    }
    return got;
}

long ReadFloatSamples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<PcmReader*>(readerState);
    const int sampleBytes = reader->bits / 8;
    const long got = ReadFrames(reader, frames, static_cast<std::size_t>(reader->channels * sampleBytes));
    const bool big = reader->bigEndian != 0;
    // 64-bit floats are narrowed to float; every other width is read as 32-bit floats, copied bit
    // for bit.
    if (sampleBytes == 8 && big)
        Deinterleave<8>(reader, buffers, got,
                        [](const unsigned char* p) { return static_cast<float>(std::bit_cast<double>(BigU64(p))); });
    else if (sampleBytes == 8)
        Deinterleave<8>(reader, buffers, got,
                        [](const unsigned char* p) { return static_cast<float>(std::bit_cast<double>(LittleU64(p))); });
    else if (big)
        Deinterleave<4>(reader, buffers, got, [](const unsigned char* p) { return std::bit_cast<float>(BigU32(p)); });
    else
        Deinterleave<4>(reader, buffers, got, [](const unsigned char* p) { return std::bit_cast<float>(LittleU32(p)); });
    return got;
}

std::vector<int> ChannelSlots(int channels, const ChannelOrder& order, const char* layout)
{
    if (!order.expressible)
        ConsoleWarning("경고: %d채널 %s의 채널 배치는 Vorbis의 채널 순서로 나타낼 수 없어 입력의 순서대로 인코딩합니다.\n",
                       channels, layout);
    // The slots are used only when there is one per channel, whether or not the warning was
    // printed; an empty result keeps the input's order.
    if (order.slots.size() == static_cast<std::size_t>(channels))
        return order.slots;
    return {};
}

void UseChannelOrder(PcmReader* reader, const ChannelOrder& order, const char* layout)
{
    reader->channelSlots = ChannelSlots(reader->channels, order, layout);
}

void ClosePcmReader(void* readerState)
{
    // Deleting a null state does nothing.
    delete static_cast<PcmReader*>(readerState);
}

std::string PrintableChunkType(const unsigned char* type)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = type[i];
        // Printable ASCII from space to tilde stays as is, except the backslash, so a \x in the
        // output always marks an escaped byte: 0x5C becomes \x5C.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            // The high nibble comes first: byte 0x1B gives \x1B.
            text += hex[c >> 4];
            text += hex[c & 0xF];
        }
    }
    return text;
}
