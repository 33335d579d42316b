#include <cmath>
#include <cstring>
#include <new>

#include "encode/byte_order.h"
#include "encode/channel_order.h"
#include "encode/console.h"
#include "encode/input_format.h"

int AiffIdentify(const unsigned char* buf, int len)
{
    return len >= 12 && std::memcmp(buf, "FORM", 4) == 0 && std::memcmp(buf + 8, "AIF", 3) == 0 &&
           (buf[11] == 'F' || buf[11] == 'C');
}

int FindAiffChunk(std::FILE* in, const char* type, std::uint32_t* length)
{
    for (;;) {
        unsigned char header[8];
        if (std::fread(header, 1, sizeof header, in) != sizeof header) {
            std::fprintf(ConsoleStream(), "Warning: Unexpected EOF in AIFF chunk\n");
            return 0;
        }
        const std::uint32_t len = BigU32(header + 4);
        if (std::memcmp(header, type, 4) == 0) {
            *length = len;
            return 1;
        }
        if (!SeekForward(in, static_cast<long>(len) + (len & 1)))
            return 0;
    }
}

namespace {

enum class SampleStorage { BigInteger, LittleInteger, Float32, Float64 };

// The uncompressed AIFF-C types; false for a compression. libsndfile
// writes the float types in capitals.
bool CompressionStorage(const unsigned char* type, SampleStorage* storage)
{
    if (std::memcmp(type, "NONE", 4) == 0 || std::memcmp(type, "twos", 4) == 0)
        *storage = SampleStorage::BigInteger;
    else if (std::memcmp(type, "sowt", 4) == 0)
        *storage = SampleStorage::LittleInteger;
    else if (std::memcmp(type, "fl32", 4) == 0 || std::memcmp(type, "FL32", 4) == 0)
        *storage = SampleStorage::Float32;
    else if (std::memcmp(type, "fl64", 4) == 0 || std::memcmp(type, "FL64", 4) == 0)
        *storage = SampleStorage::Float64;
    else
        return false;
    return true;
}

}  // namespace

double ReadIeee80(const unsigned char* bytes)
{
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | bytes[i];
    return std::ldexp(static_cast<double>(mantissa), exponent - 16446);
}

int AiffOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len)
{
    std::FILE* console = ConsoleStream();
    const bool aifc = len >= 12 && buf[11] == 'C';

    std::uint32_t commLength = 0;
    if (!FindAiffChunk(in, "COMM", &commLength)) {
        std::fprintf(console, "Warning: No common chunk found in AIFF file\n");
        return 0;
    }
    if (commLength < 18) {
        std::fprintf(console, "Warning: Truncated common chunk in AIFF header\n");
        return 0;
    }
    // Only the first 22 bytes carry fields; the rest is skipped, never buffered,
    // whatever length the chunk declares.
    unsigned char comm[22];
    const std::size_t useful = commLength < sizeof comm ? commLength : sizeof comm;
    if (std::fread(comm, 1, useful, in) != useful ||
        !SeekForward(in, static_cast<long>(commLength - useful))) {
        std::fprintf(console, "Warning: Unexpected EOF in reading AIFF header\n");
        return 0;
    }

    const auto channels = static_cast<std::int16_t>(BigU16(comm));
    const std::uint32_t frames = BigU32(comm + 2);
    const auto bits = static_cast<std::int16_t>(BigU16(comm + 6));
    const double rateValue = ReadIeee80(comm + 8);
    // How the samples are stored: AIFF and AIFF-C "NONE" big-endian signed
    // integers, "sowt" little-endian ones, "fl32"/"fl64" big-endian floats.
    SampleStorage storage = SampleStorage::BigInteger;
    if (aifc) {
        if (commLength < 22) {
            std::fprintf(console, "Warning: AIFF-C header truncated.\n");
            return 0;
        }
        if (!CompressionStorage(comm + 18, &storage)) {
            std::fprintf(console, "Warning: Can't handle compressed AIFF-C\n");
            return 0;
        }
    }
    // A count below 1 would make the frame size 0 or negative.
    if (channels < 1) {
        std::fprintf(console, "Warning: Invalid channel count in AIFF header\n");
        return 0;
    }

    std::uint32_t ssndLength = 0;
    if (!FindAiffChunk(in, "SSND", &ssndLength)) {
        std::fprintf(console, "Warning: No SSND chunk found in AIFF file\n");
        return 0;
    }
    // A length of 0: written to a pipe (ffmpeg), the sound runs to the end of the file.
    const bool streaming = ssndLength == 0;
    if (!streaming && ssndLength < 8) {
        std::fprintf(console, "Warning: Corrupted SSND chunk in AIFF header\n");
        return 0;
    }
    unsigned char ssnd[8];
    if (std::fread(ssnd, 1, sizeof ssnd, in) != sizeof ssnd) {
        std::fprintf(console, "Warning: Unexpected EOF reading AIFF header\n");
        return 0;
    }
    const std::uint32_t offset = BigU32(ssnd);
    const std::uint32_t blockSize = BigU32(ssnd + 4);
    // Floats come in the size their type names; integers in the size of their bits.
    const std::int16_t storedBits = storage == SampleStorage::Float32   ? 32
                                    : storage == SampleStorage::Float64 ? 64
                                                                        : bits;
    const bool isFloat = storage == SampleStorage::Float32 || storage == SampleStorage::Float64;
    if (blockSize != 0 || (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        std::fprintf(console, "Warning: Parlando does not support this type of AIFF/AIFC file\n"
                              " Must be 8, 16, 24 or 32 bit PCM, or 32 or 64 bit float.\n");
        return 0;
    }

    auto* pcm = new (std::nothrow) PcmReader;
    if (!pcm)
        return 0;
    pcm->channels = channels;
    pcm->bits = storedBits;
    pcm->stream = in;
    pcm->bigEndian = storage == SampleStorage::LittleInteger ? 0 : 1;
    pcm->signedBytes = 1;
    UseChannelOrder(pcm, AiffChannelOrder(channels), "AIFF");
    // Never more frames than the sound data chunk holds after its offset,
    // whatever the common chunk claims: what follows it is another chunk.
    const long frameSize = channels * (storedBits / 8);
    if (streaming) {
        pcm->totalFrames = frames;
    } else {
        const std::uint32_t soundBytes = ssndLength - 8 > offset ? ssndLength - 8 - offset : 0;
        pcm->frameLimit = static_cast<long>(soundBytes) / frameSize;
        pcm->totalFrames = frames != 0 && static_cast<long>(frames) > pcm->frameLimit ? pcm->frameLimit
                                                                                     : static_cast<long>(frames);
    }

    // A rate beyond any integer the encoder takes (up to infinity) becomes 0,
    // which the encoder's mode setup refuses like any other unusable rate.
    settings->rate = rateValue < 2147483648.0 ? static_cast<long>(rateValue) : 0;
    settings->channels = channels;
    settings->read_samples = isFloat ? ReadFloatSamples : ReadIntegerSamples;
    settings->readerState = pcm;
    settings->totalFrames = pcm->totalFrames;
    SeekForward(in, static_cast<long>(offset));
    // A stream of unknown length in a file: sized from the file, for the progress.
    if (streaming && pcm->totalFrames == 0) {
        const long start = std::ftell(in);
        if (start >= 0 && std::fseek(in, 0, SEEK_END) == 0) {
            const long end = std::ftell(in);
            pcm->totalFrames = end > start ? (end - start) / frameSize : 0;
            std::fseek(in, start, SEEK_SET);
        }
        settings->totalFrames = pcm->totalFrames;
    }
    return 1;
}
