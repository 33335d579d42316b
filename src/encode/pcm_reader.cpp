#include <bit>
#include <cstddef>

#include "encode/byte_order.h"
#include "encode/input_format.h"

namespace {

// Reads one block of whole frames into the scratch buffer, never past the
// announced total. Returns the frames it holds.
long ReadFrames(PcmReader* reader, int frames, std::size_t frameSize)
{
    if (frames <= 0)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(frames) * frameSize;
    if (reader->scratch.size() < wanted)
        reader->scratch.resize(wanted);
    const std::size_t bytes = std::fread(reader->scratch.data(), 1, wanted, reader->stream);
    long got = static_cast<long>(bytes / frameSize);
    if (reader->totalFrames != 0 && reader->framesRead + got > reader->totalFrames)
        got = reader->totalFrames - reader->framesRead;
    reader->framesRead += got;
    return got;
}

// Sample j of frame i goes to channel array j at position i.
template <typename Convert>
void Deinterleave(const PcmReader* reader, float** buffers, long frames, std::size_t sampleBytes,
                  Convert convert)
{
    const int channels = reader->channels;
    const unsigned char* in = reader->scratch.data();
    for (long i = 0; i < frames; ++i)
        for (int j = 0; j < channels; ++j, in += sampleBytes)
            buffers[j][i] = convert(in);
}

}  // namespace

long ReadIntegerSamples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<PcmReader*>(readerState);
    const std::size_t sampleBytes = static_cast<std::size_t>(reader->bits / 8);
    const long got = ReadFrames(reader, frames, static_cast<std::size_t>(reader->channels) * sampleBytes);

    constexpr float byteScale = 1.0f / 128.0f;
    constexpr float wordScale = 1.0f / 32768.0f;
    if (sampleBytes == 1 && reader->bigEndian)
        Deinterleave(reader, buffers, got, 1, [](const unsigned char* p) {
            return static_cast<float>(static_cast<signed char>(*p)) * byteScale;
        });
    else if (sampleBytes == 1)
        Deinterleave(reader, buffers, got, 1,
                     [](const unsigned char* p) { return static_cast<float>(*p - 128) * byteScale; });
    else if (reader->bigEndian)
        Deinterleave(reader, buffers, got, 2, [](const unsigned char* p) {
            return static_cast<float>(static_cast<std::int16_t>(BigU16(p))) * wordScale;
        });
    else
        Deinterleave(reader, buffers, got, 2, [](const unsigned char* p) {
            return static_cast<float>(static_cast<std::int16_t>(LittleU16(p))) * wordScale;
        });
    return got;
}

long ReadFloatSamples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<PcmReader*>(readerState);
    const long got = ReadFrames(reader, frames, static_cast<std::size_t>(reader->channels) * 4);
    Deinterleave(reader, buffers, got, 4,
                 [](const unsigned char* p) { return std::bit_cast<float>(LittleU32(p)); });
    return got;
}

void ClosePcmReader(void* readerState)
{
    delete static_cast<PcmReader*>(readerState);
}
