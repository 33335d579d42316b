#include <cstring>
#include <new>

#include "encode/byte_order.h"
#include "encode/channel_order.h"
#include "encode/console.h"
#include "encode/input_format.h"

int WavIdentify(const unsigned char* buf, int len)
{
    return len >= 12 && (std::memcmp(buf, "RIFF", 4) == 0 || std::memcmp(buf, "RF64", 4) == 0) &&
           std::memcmp(buf + 8, "WAVE", 4) == 0;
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
        // The type comes from the file: escaped, never sent to the terminal raw.
        std::fprintf(ConsoleStream(), "Skipping chunk of type \"%s\", length %u\n",
                     PrintableChunkType(header).c_str(), static_cast<unsigned>(len));
        if (!SeekForward(in, static_cast<long>(len) + (len & 1)))
            return 0;
    }
}

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

// The part after the first two bytes of every KSDATAFORMAT_SUBTYPE GUID;
// the first two bytes hold the format tag of the sub-format.
constexpr unsigned char SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The length of a WAVE_FORMAT_EXTENSIBLE format chunk: 16 + 2 + 22.
constexpr std::uint32_t ExtensibleLength = 40;

// The sub-format of an extensible format chunk's extension (the 24 bytes
// after the first 16): its format tag when it is PCM or IEEE float, else 0.
// Valid bits beyond the container's bits make no sense: 0 as well.
std::uint16_t ExtensibleSubFormat(const unsigned char* extension, std::uint16_t containerBits)
{
    const std::uint16_t extensionSize = LittleU16(extension);
    const std::uint16_t validBits = LittleU16(extension + 2);
    const std::uint16_t tag = LittleU16(extension + 8);
    if (extensionSize < 22 || std::memcmp(extension + 10, SubFormatTail, sizeof SubFormatTail) != 0)
        return 0;
    if (tag != FormatPcm && tag != FormatFloat)
        return 0;
    // Samples sit in the high bits of their container: read whole, they
    // scale correctly whatever the valid bits.
    return validBits <= containerBits ? tag : 0xFFFF;
}

}  // namespace

int WavOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int)
{
    std::FILE* console = ConsoleStream();
    // RF64 (WAV over 4 GiB): the 64-bit lengths are in the ds64 chunk that
    // comes first; the data chunk's own length is then all ones.
    long long dataLength64 = -1;
    if (std::memcmp(buf, "RF64", 4) == 0) {
        std::uint32_t ds64Length = 0;
        unsigned char ds64[24];
        if (!FindWavChunk(in, "ds64", &ds64Length) || ds64Length < sizeof ds64 ||
            std::fread(ds64, 1, sizeof ds64, in) != sizeof ds64 ||
            !SeekForward(in, static_cast<long>(ds64Length - sizeof ds64) + (ds64Length & 1))) {
            std::fprintf(console, "Warning: No valid ds64 chunk in RF64 header\n");
            return 0;
        }
        dataLength64 = static_cast<long long>(LittleU32(ds64 + 8)) | (static_cast<long long>(LittleU32(ds64 + 12)) << 32);
    }
    std::uint32_t fmtLength = 0;
    if (!FindWavChunk(in, "fmt ", &fmtLength))
        return 0;
    if (fmtLength < 16) {
        std::fprintf(console, "Warning: Unrecognised format chunk in WAV header\n");
        return 0;
    }
    if (fmtLength != 16 && fmtLength != 18 && fmtLength != ExtensibleLength)
        ConsoleWarning("Warning: INVALID format chunk in wav header.\n"
                       " Trying to read anyway (may not work)...\n");

    unsigned char fmt[ExtensibleLength];
    if (std::fread(fmt, 1, 16, in) != 16) {
        std::fprintf(console, "Warning: Unexpected EOF in reading WAV header\n");
        return 0;
    }
    std::uint16_t formatTag = LittleU16(fmt);
    const auto channels = static_cast<std::int16_t>(LittleU16(fmt + 2));
    const std::uint32_t rate = LittleU32(fmt + 4);
    const std::uint16_t blockAlign = LittleU16(fmt + 12);
    const std::uint16_t bits = LittleU16(fmt + 14);

    std::uint32_t consumed = 16;
    bool badValidBits = false;
    std::uint32_t channelMask = 0;
    if (formatTag == FormatExtensible) {
        if (fmtLength >= ExtensibleLength) {
            if (std::fread(fmt + 16, 1, ExtensibleLength - 16, in) != ExtensibleLength - 16) {
                std::fprintf(console, "Warning: Unexpected EOF in reading WAV header\n");
                return 0;
            }
            consumed = ExtensibleLength;
            channelMask = LittleU32(fmt + 20);
            formatTag = ExtensibleSubFormat(fmt + 16, bits);
            badValidBits = formatTag == 0xFFFF;
        } else {
            formatTag = 0;  // no sub-format to go by
        }
    }
    if (!SeekForward(in, static_cast<long>(fmtLength - consumed)))
        return 0;

    std::uint32_t dataLength = 0;
    if (!FindWavChunk(in, "data", &dataLength))
        return 0;

    int bytesPerSample = 0;
    ReadSamplesFn reader = nullptr;
    if (formatTag == FormatPcm) {
        bytesPerSample = bits / 8;
        reader = ReadIntegerSamples;
    } else if (formatTag == FormatFloat) {
        bytesPerSample = bits == 64 ? 8 : 4;
        reader = ReadFloatSamples;
    } else if (!badValidBits) {
        std::fprintf(console, "ERROR: Wav file is unsupported type (must be standard PCM\n"
                              " or type 3 floating point PCM)\n");
        return 0;
    }
    if (badValidBits || blockAlign != channels * bytesPerSample || bits != bytesPerSample * 8 ||
        (formatTag == FormatPcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        std::fprintf(console, "ERROR: Wav file is unsupported subformat (must be 8, 16, 24 or 32 bit PCM\n"
                              "or 32 or 64 bit floating point PCM)\n");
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
    pcm->signedBytes = 0;
    char layout[32];
    std::snprintf(layout, sizeof layout, "WAV(마스크 0x%X)", static_cast<unsigned>(channelMask));
    UseChannelOrder(pcm, WavChannelOrder(channels, channelMask), layout);

    const long frameSize = channels * bytesPerSample;
    // 0 is a length never filled in (a recorder that never finished), all
    // ones the length a writer to a pipe could not know: size from the file.
    if (dataLength == 0xFFFFFFFFu && dataLength64 > 0) {
        pcm->totalFrames = static_cast<long>(dataLength64 / frameSize);
    } else if (dataLength != 0 && dataLength != 0xFFFFFFFFu) {
        pcm->totalFrames = static_cast<long>(dataLength) / frameSize;
    } else {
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
