#pragma once

#include <cstdint>
#include <cstdio>

#include <vorbis/codec.h>

// Reads up to `frames` frames into one float array per channel (-1 to +1).
// Returns the frames delivered; 0 means the end of the input.
using ReadSamplesFn = long (*)(void* readerState, float** buffers, int frames);

// Everything the encoder driver needs for one stream. The job fills the
// callbacks and names, the input format's open function the stream fields.
struct EncoderSettings {
    vorbis_comment* comments = nullptr;
    int serial = 0;
    ReadSamplesFn read_samples = nullptr;
    void (*on_progress)(const char* outputName, long totalFrames, long framesDone,
                        double elapsed) = nullptr;
    void (*on_finish)(const char* outputName, double elapsed, long rate, long framesDone,
                      long bytesWritten) = nullptr;
    void (*on_start)(const char* inputName, const char* outputName, float quality) = nullptr;
    void (*on_error)(const char* message) = nullptr;
    void* readerState = nullptr;
    long totalFrames = 0;  // frames per channel; 0 when unknown
    int channels = 0;
    // Which speaker each channel is, as the bits of a WAVE_FORMAT_EXTENSIBLE
    // channel mask (FFmpeg's AV_CH_ bits are the same), the channels in the
    // input's order; 0 when the input does not say.
    std::uint64_t channelMask = 0;
    long rate = 0;
    float quality = 0.0f;  // 0.0 (lowest) to 1.0 (highest)
    std::FILE* output = nullptr;
    const char* outputName = "";
    const char* inputName = "";
    int writeError = 0;  // errno of a failed page write (0: none)
};
