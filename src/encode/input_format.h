#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encode/encoder_settings.h"

// One recognisable input file type. The table ends with a row whose
// identify function is null.
struct InputFormat {
    // Accepts (non-zero) when the first `len` bytes of a file are of this type.
    int (*identify)(const unsigned char* buf, int len);
    int bytesNeeded;
    // Parses the header from just after the first bytes and fills the stream
    // fields of `settings`. Returns non-zero on success; the stream then
    // stands at the first sample byte.
    int (*open)(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len);
    // Frees the reader state made by open; leaves the stream open.
    void (*close)(void* readerState);
    const char* shortName;
    const char* description;
};

extern const InputFormat InputFormats[];

// State of an open sample reader.
struct PcmReader {
    std::int16_t channels = 0;
    std::int16_t bits = 0;     // per stored sample: 8, 16, 24 or 32 (integer); 32 or 64 (float)
    long totalFrames = 0;      // 0 when unknown: read to the end of the stream
    long framesRead = 0;
    // The most frames the sound data chunk holds (AIFF, whose frame count
    // may claim more); -1 when only the total and the stream's end limit it.
    long frameLimit = -1;
    std::FILE* stream = nullptr;
    std::int16_t bigEndian = 0;    // multi-byte samples are big-endian (AIFF, except "sowt")
    std::int16_t signedBytes = 0;  // 8-bit samples are signed (AIFF) rather than unsigned (WAV)
    std::vector<unsigned char> scratch;  // one block of raw bytes, kept between calls
    // The Vorbis channel of each input channel; empty when they are the same.
    std::vector<int> channelSlots;
};

struct ChannelOrder;
// Takes `order` into the reader; when Vorbis has no order for the
// input's layout, the channels stay as they are, with a warning.
void UseChannelOrder(PcmReader* reader, const ChannelOrder& order, const char* layout);
// The same choice for a reader of its own: the slots to use (empty: the input's order).
std::vector<int> ChannelSlots(int channels, const ChannelOrder& order, const char* layout);

// Finds the row of `table` that accepts the stream (read from its current
// position, which should be byte 0) and opens its reader. Null when none does.
const InputFormat* OpenAudioFile(std::FILE* in, EncoderSettings* settings, const InputFormat* table = InputFormats);

// Moves `count` bytes forward: seeks, or reads and discards when the stream
// cannot seek. Returns 0 when the stream ends first.
int SeekForward(std::FILE* in, long count);

// Walks the chunks from the current position until one of type `type`
// (4 bytes); sets `length` to its data length and leaves the stream at its
// data. Returns 0 on failure.
int FindWavChunk(std::FILE* in, const char* type, std::uint32_t* length);
int FindAiffChunk(std::FILE* in, const char* type, std::uint32_t* length);

// The 80-bit extended float of an AIFF sample rate (sign not applied).
double ReadIeee80(const unsigned char* bytes);

int WavIdentify(const unsigned char* buf, int len);
int WavOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len);
int AiffIdentify(const unsigned char* buf, int len);
int AiffOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len);

// FLAC (libFLAC) and MP3 (libmpg123) files that can seek, without
// FFmpeg's libraries. A file they cannot open, or that gives no sound, goes
// on to the FFmpeg row.
int FlacIdentify(const unsigned char* buf, int len);
int FlacOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len);
void CloseFlacReader(void* readerState);
int Mp3Identify(const unsigned char* buf, int len);
int Mp3Open(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len);
void CloseMp3Reader(void* readerState);

// Every other input that FFmpeg's libraries decode: the table's last row.
// Open reads the whole stream through libavformat (from byte 0 again when
// the stream can seek) and fills the settings, the channel mask and the
// source's tags that the job's comments do not already hold.
int FfmpegIdentify(const unsigned char* buf, int len);
int FfmpegOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len);
void CloseFfmpegReader(void* readerState);

// Integer PCM of 8, 16, 24 or 32 bits, and IEEE float of 32 or 64 bits,
// scaled to -1 to +1 (integers) or copied (floats).
long ReadIntegerSamples(void* readerState, float** buffers, int frames);
long ReadFloatSamples(void* readerState, float** buffers, int frames);

// A chunk type as printable text: bytes outside printable ASCII (control
// bytes, escape sequences of a hostile file) and the backslash become \xHH.
std::string PrintableChunkType(const unsigned char* type);
void ClosePcmReader(void* readerState);
