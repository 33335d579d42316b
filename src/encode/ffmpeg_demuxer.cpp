#include "encode/ffmpeg_demuxer.h"

#include <sys/types.h>

#include <cstdint>
#include <cstring>

namespace {

// Up to `count` bytes at `offset`; how many there were.
std::size_t ReadAt(std::FILE* in, off_t offset, unsigned char* to, std::size_t count)
{
    if (fseeko(in, offset, SEEK_SET) != 0)
        return 0;
    return std::fread(to, 1, count, in);
}

// The length of the MPEG audio frame whose header is `h`, or 0 when the
// header is not one (free-format streams included: FFmpeg's probe takes those).
long MpegAudioFrameLength(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const short kKbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const long kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const long rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const long bitrate = kKbps[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000L;
    const int padding = (h[2] >> 1) & 1;
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// The length of the ADTS frame (AAC) whose header is `h`, or 0.
long AdtsFrameLength(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || ((h[2] >> 2) & 0xF) > 12)
        return 0;
    const long length = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
    return length >= 7 ? length : 0;
}

// "mp3" or "aac" when a frame of that kind starts at `offset` and the next
// one follows it where its length says (FFmpeg's own readers want two too).
const char* FramedStream(std::FILE* in, off_t offset)
{
    unsigned char first[6], next[6];
    if (ReadAt(in, offset, first, sizeof first) != sizeof first)
        return nullptr;
    if (const long length = MpegAudioFrameLength(first); length > 0) {
        // The same version, layer and rate.
        return ReadAt(in, offset + length, next, sizeof next) == sizeof next && MpegAudioFrameLength(next) > 0 &&
                       (next[1] & 0xFE) == (first[1] & 0xFE) && (next[2] & 0x0C) == (first[2] & 0x0C)
                   ? "mp3"
                   : nullptr;
    }
    if (const long length = AdtsFrameLength(first); length > 0) {
        return ReadAt(in, offset + length, next, sizeof next) == sizeof next && AdtsFrameLength(next) > 0 &&
                       (next[2] & 0x3C) == (first[2] & 0x3C)
                   ? "aac"
                   : nullptr;
    }
    return nullptr;
}

}  // namespace

const char* DemuxerByContent(std::FILE* in)
{
    unsigned char head[16];
    if (ReadAt(in, 0, head, sizeof head) != sizeof head)
        return nullptr;
    static const unsigned char kAsf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const unsigned char kEbml[4] = {0x1A, 0x45, 0xDF, 0xA3};
    auto is = [&](std::size_t at, const char* magic) { return std::memcmp(head + at, magic, std::strlen(magic)) == 0; };
    if (is(0, "fLaC"))
        return "flac";
    if (is(0, "OggS"))
        return "ogg";
    if (std::memcmp(head, kEbml, sizeof kEbml) == 0)
        return "matroska";
    if (is(4, "ftyp"))
        return "mov";
    if (std::memcmp(head, kAsf, sizeof kAsf) == 0)
        return "asf";
    if ((is(0, "RIFF") || is(0, "RF64")) && is(8, "WAVE"))
        return "wav";
    if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC")))
        return "aiff";

    // FFmpeg skips ID3v2 tags before any demuxer; what follows them counts.
    off_t offset = 0;
    for (int tags = 0; tags < 4 && is(0, "ID3") && head[3] != 0xFF && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0;
         ++tags) {
        const off_t size = static_cast<off_t>(head[6]) << 21 | head[7] << 14 | head[8] << 7 | head[9];
        offset += 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
        if (ReadAt(in, offset, head, sizeof head) != sizeof head)
            return nullptr;
    }
    if (is(0, "fLaC"))
        return "flac";
    return FramedStream(in, offset);
}
