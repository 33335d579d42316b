#include <cstring>
#include <new>

#include "encode/byte_order.h"
#include "encode/console.h"
#include "encode/input_format.h"

int WavIdentify(const unsigned char* buf, int len)
{
    return len >= 12 && std::memcmp(buf, "RIFF", 4) == 0 && std::memcmp(buf + 8, "WAVE", 4) == 0;
}

int FindWavChunk(std::FILE* in, const char* type, std::uint32_t* length)
{
    for (;;) {
        unsigned char header[8];
        if (std::fread(header, 1, sizeof header, in) != sizeof header) {
            std::fprintf(ConsoleStream(), "Warning: Unexpected EOF in reading WAV header\n");
            return 0;
        }
        const std::uint32_t len = LittleU32(header + 4);
        if (std::memcmp(header, type, 4) == 0) {
            *length = len;
            return 1;
        }
        char name[5];
        std::memcpy(name, header, 4);
        name[4] = '\0';
        std::fprintf(ConsoleStream(), "Skipping chunk of type \"%s\", length %d\n", name,
                     static_cast<int>(len));
        if (!SeekForward(in, static_cast<long>(len) + (len & 1)))
            return 0;
    }
}

int WavOpen(std::FILE* in, EncoderSettings* settings, const unsigned char*, int)
{
    std::FILE* console = ConsoleStream();
    std::uint32_t fmtLength = 0;
    if (!FindWavChunk(in, "fmt ", &fmtLength))
        return 0;
    if (fmtLength < 16) {
        std::fprintf(console, "Warning: Unrecognised format chunk in WAV header\n");
        return 0;
    }
    if (fmtLength != 16 && fmtLength != 18)
        std::fprintf(console, "Warning: INVALID format chunk in wav header.\n"
                              " Trying to read anyway (may not work)...\n");

    unsigned char fmt[16];
    if (std::fread(fmt, 1, sizeof fmt, in) != sizeof fmt) {
        std::fprintf(console, "Warning: Unexpected EOF in reading WAV header\n");
        return 0;
    }
    if (!SeekForward(in, static_cast<long>(fmtLength) - 16))
        return 0;

    const std::uint16_t formatTag = LittleU16(fmt);
    const auto channels = static_cast<std::int16_t>(LittleU16(fmt + 2));
    const std::uint32_t rate = LittleU32(fmt + 4);
    const std::uint16_t blockAlign = LittleU16(fmt + 12);
    const std::uint16_t bits = LittleU16(fmt + 14);

    std::uint32_t dataLength = 0;
    if (!FindWavChunk(in, "data", &dataLength))
        return 0;

    int bytesPerSample = 0;
    ReadSamplesFn reader = nullptr;
    if (formatTag == 1) {
        bytesPerSample = bits / 8;
        reader = ReadIntegerSamples;
    } else if (formatTag == 3) {
        bytesPerSample = 4;
        reader = ReadFloatSamples;
    } else {
        std::fprintf(console, "ERROR: Wav file is unsupported type (must be standard PCM\n"
                              " or type 3 floating point PCM\n");
        return 0;
    }
    if (blockAlign != channels * bytesPerSample || bits != bytesPerSample * 8 ||
        (formatTag == 1 && bits != 8 && bits != 16)) {
        std::fprintf(console, "ERROR: Wav file is unsupported subformat (must be 16 bit PCM\n"
                              "or floating point PCM\n");
        return 0;
    }
    // A zero channel count would pass the block-align test and then divide by zero.
    if (channels < 1) {
        std::fprintf(console, "Warning: Invalid channel count in WAV header\n");
        return 0;
    }

    auto* pcm = new (std::nothrow) PcmReader;
    if (!pcm)
        return 0;
    pcm->channels = channels;
    pcm->bits = static_cast<std::int16_t>(bits);
    pcm->stream = in;
    pcm->bigEndian = 0;

    const long frameSize = channels * bytesPerSample;
    if (dataLength != 0) {
        pcm->totalFrames = static_cast<long>(dataLength) / frameSize;
    } else {
        // Length not filled in (a recorder that never finished): size from the file.
        const long start = std::ftell(in);
        if (start >= 0 && std::fseek(in, 0, SEEK_END) == 0) {
            const long end = std::ftell(in);
            pcm->totalFrames = end > start ? (end - start) / frameSize : 0;
            std::fseek(in, start, SEEK_SET);
        }
    }

    settings->read_samples = reader;
    settings->readerState = pcm;
    settings->channels = channels;
    settings->rate = static_cast<long>(rate);
    settings->totalFrames = pcm->totalFrames;
    return 1;
}
