#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// What the sound server's "speaker" sink plays, recorded from its monitor
// with parec (16-bit stereo at 44.1 kHz, the sink's own format) into a raw
// file, for checks of what was really heard. Another sink's monitor may be
// named, with its channels in the order of `channelMap` (parec's form).
class SpeakerRecording {
public:
    static constexpr int Rate = 44100;

    explicit SpeakerRecording(std::string rawPath, std::string source = "speaker.monitor", int channels = 2,
                              std::string channelMap = {});
    // Stops parec if it still runs.
    ~SpeakerRecording();
    SpeakerRecording(const SpeakerRecording&) = delete;
    SpeakerRecording& operator=(const SpeakerRecording&) = delete;

    // Starts parec and returns once sound arrives (false: it did not).
    bool Start();
    void Stop();

    // The first channel of what was recorded, -1 to 1.
    std::vector<double> FirstChannel() const { return Channel(0); }
    std::vector<double> Channel(int channel) const;

private:
    std::string m_Path;
    std::string m_Source;
    int m_Channels;
    std::string m_ChannelMap;
    pid_t m_Pid = -1;
};

// Stretches of sound in `samples`: [start, end) frame ranges where 10 ms
// windows have an RMS above `level`, joined across gaps shorter than
// `bridge` frames.
struct SoundSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};
std::vector<SoundSpan> SoundSpans(const std::vector<double>& samples, int rate, double level, std::size_t bridge);

// The tone of the first stretch of sound in `heard` (what the speaker played,
// first channel), over a quarter of a second from 0.1 s into it; 0 when
// nothing was heard for half a second.
double FirstHeardTone(const std::vector<double>& heard);
