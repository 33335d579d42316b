#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/ffmpeg_library.h"
#include "play/media_tags.h"

// One open sound file for the media device: FFmpeg's demuxer and decoder
// (through the loader table), and a converter to interleaved 16-bit samples
// at the file's rate, in the Vorbis channel order the output takes. Opened
// on one thread, then used by one thread at a time. No Qt.
struct MediaFile {
    const FfmpegLibrary* av = nullptr;
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::int64_t startPts = 0;  // the stream's first timestamp: its time 0

    // What goes out.
    int rate = 0;
    int channels = 0;
    AVChannelLayout outLayout{};
    std::vector<int> channelSlots;  // [decoded channel] = output channel; empty: the same
    // What the converter was made for.
    int inFormat = AV_SAMPLE_FMT_NONE;
    int inRate = 0;
    int inChannels = 0;

    std::uint32_t lengthMs = 0;
    MediaTags tags;            // all but the cover's path
    std::string coverPicture;  // the bytes of its cover picture's file; empty: none

    bool demuxEnded = false;
    bool decoderEnded = false;
    std::int64_t frames = 0;   // frames handed out: the decoded position
    std::int64_t skipTo = -1;  // after a seek, frames before this one are dropped
    std::vector<std::int16_t> pending;  // converted, not yet handed out (interleaved)
    std::size_t pendingUsed = 0;        // samples of it handed out
    std::vector<std::int16_t> converted;

    MediaFile() = default;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;
    ~MediaFile();

    // False for anything FFmpeg cannot play as sound (or not a regular file).
    bool Open(const std::string& path);
    // Up to `wanted` frames into `out`; 0 at the end of the sound.
    long Read(std::int16_t* out, long wanted);
    // The next Read starts at `ms` from the start.
    bool Seek(std::uint32_t ms);
    // Milliseconds from the start at output frame `at`, the length at most.
    std::uint32_t MsOf(std::int64_t at) const
    {
        return at <= 0 ? 0u : static_cast<std::uint32_t>(std::min<std::int64_t>(at * 1000 / rate, lengthMs));
    }
    int FrameBytes() const { return channels * 2; }

private:
    bool OpenStreams();
    bool MakeConverter(AVChannelLayout& in, int sampleFormat, int inputRate);
    void ReadTags();
    void DecodeMore();
    void Append(const AVFrame* got);
};

