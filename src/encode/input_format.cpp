/*
 * Finds the input format of a stream by trying the table's rows in order. Each row's identify test
 * sees the first bytes, which are kept in one growing buffer across rows, and the first row whose
 * open also succeeds wins. A helper moves the stream forward by seeking, or by reading and
 * discarding.
 */
#include "encode/input_format.h"

#include <cstddef>

const InputFormat InputFormats[] = {
    {WavIdentify, 12, WavOpen, ClosePcmReader, "wav", " WAV 파일 해독기 실행"},
    {AiffIdentify, 12, AiffOpen, ClosePcmReader, "aiff", " AIFF/AIFC 파일 해독기 실행"},
    {FlacIdentify, 12, FlacOpen, CloseFlacReader, "flac", " FLAC 파일 해독기 실행"},
    {Mp3Identify, 12, Mp3Open, CloseMp3Reader, "mp3", " MP3 파일 해독기 실행"},
    {FfmpegIdentify, 12, FfmpegOpen, CloseFfmpegReader, "ffmpeg", " FFmpeg 파일 해독기 실행"},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

const InputFormat* OpenAudioFile(std::FILE* in, EncoderSettings* settings, const InputFormat* table)
{
    // The bytes read for one row stay for the next: the stream is not rewound.
    std::vector<unsigned char> buf;
    std::size_t held = 0;
    for (const InputFormat* row = table; row->identify; ++row) {
        const auto needed = static_cast<std::size_t>(row->bytesNeeded);
        if (needed > held) {
            buf.resize(needed);
            held += std::fread(buf.data() + held, 1, needed - held, in);
            // A stream shorter than the row needs skips that row, and held keeps the shorter
            // count, so a 5-byte file fails every 12-byte row and yields null.
            if (held < needed) {
                buf.resize(held);
                continue;
            }
        }
        const int len = static_cast<int>(held);
        if (row->identify(buf.data(), len) && row->open(in, settings, buf.data(), len))
            return row;
    }
    return nullptr;
}

int SeekForward(std::FILE* in, long count)
{
    if (count <= 0)
        return 1;
    if (std::fseek(in, count, SEEK_CUR) == 0)
        return 1;
    unsigned char discard[1024];
    while (count > 0) {
        // The bytes are read in pieces of at most 1024: a skip of 2500 bytes reads 1024, 1024 and
        // 452.
        const std::size_t piece = count < 1024 ? static_cast<std::size_t>(count) : sizeof discard;
        const std::size_t got = std::fread(discard, 1, piece, in);
        if (got == 0)
            return 0;
        count -= static_cast<long>(got);
    }
    return 1;
}
