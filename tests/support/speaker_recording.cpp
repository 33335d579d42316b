/*
 * Runs parec as a child process that writes the raw monitor stream of a sound-server source into a
 * file, then reads that file back one channel at a time to find where sound was heard and which
 * tone it carried. Start must come before Channel returns anything. Stop, also called by the
 * destructor, interrupts parec and reaps it, so the file is no longer being written. SoundSpans
 * groups loud 10 ms windows into spans, and FirstHeardTone takes the first span and measures it
 * with ToneFrequency.
 */
#include "support/speaker_recording.h"

#include "support/tone_analysis.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

extern char** environ;

SpeakerRecording::SpeakerRecording(std::string rawPath, std::string source, int channels, std::string channelMap)
    : m_Path(std::move(rawPath)), m_Source(std::move(source)), m_Channels(channels), m_ChannelMap(std::move(channelMap))
{
}

SpeakerRecording::~SpeakerRecording()
{
    Stop();
}

bool SpeakerRecording::Start()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // parec's standard output goes straight to the raw file, which is truncated on each Start, so
    // the file holds only this run's samples.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string channels = "--channels=" + std::to_string(m_Channels);
    const std::string map = "--channel-map=" + m_ChannelMap;
    // channels and map must outlive posix_spawnp, because args keeps only their c_str pointers.
    std::vector<const char*> args{"parec", "--raw", "--format=s16le", "--rate=44100", channels.c_str(),
                                  "--latency-msec=20", "-d", m_Source.c_str()};
    // Without a channel map, no --channel-map argument is passed at all, rather than an empty one.
    if (!m_ChannelMap.empty())
        args.push_back(map.c_str());
    args.push_back(nullptr);
    const int error = posix_spawnp(&m_Pid, "parec", &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // -1 means there is no child, so Stop and the destructor do nothing.
        m_Pid = -1;
        return false;
    }
    // The monitor delivers silence (the sink is kept running) as soon as
    // the stream stands.
    for (int i = 0; i < 200; ++i) {
        std::error_code ignored;
        if (std::filesystem::file_size(m_Path, ignored) >= 4096)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void SpeakerRecording::Stop()
{
    if (m_Pid <= 0)
        return;
    // waitpid blocks until the interrupted child has exited and reaps it; resetting m_Pid makes a
    // second Stop a no-op.
    kill(m_Pid, SIGINT);
    int status = 0;
    waitpid(m_Pid, &status, 0);
    m_Pid = -1;
}

std::vector<double> SpeakerRecording::Channel(int channel) const
{
    std::vector<double> samples;
    std::FILE* in = std::fopen(m_Path.c_str(), "rb");
    if (in == nullptr)
        return samples;
    // A frame is m_Channels samples of 16-bit little-endian audio. A trailing partial frame is
    // dropped, because fread then returns fewer bytes than a frame.
    std::vector<unsigned char> frame(static_cast<std::size_t>(m_Channels) * 2);
    const auto at = static_cast<std::size_t>(channel) * 2;
    while (std::fread(frame.data(), 1, frame.size(), in) == frame.size())
        samples.push_back(static_cast<std::int16_t>(frame[at] | frame[at + 1] << 8) / 32768.0);
    std::fclose(in);
    return samples;
}

std::vector<SoundSpan> SoundSpans(const std::vector<double>& samples, int rate, double level, std::size_t bridge)
{
    std::vector<SoundSpan> spans;
    // At 44100 Hz a window is 441 frames. Samples past the last whole window are never examined.
    const auto window = static_cast<std::size_t>(rate / 100);
    for (std::size_t from = 0; from + window <= samples.size(); from += window) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + window; ++i)
            sum += samples[i] * samples[i];
        if (std::sqrt(sum / static_cast<double>(window)) <= level)
            continue;
        // from is always past the previous span's end, so the subtraction cannot wrap. A gap of up
        // to bridge frames joins this window to the previous span.
        if (!spans.empty() && from - spans.back().end <= bridge)
            spans.back().end = from + window;
        else
            spans.push_back(SoundSpan{from, from + window});
    }
    // Refine both ends of each span to the first and last loud sample.
    for (SoundSpan& span : spans) {
        // A window's RMS only shows loudness somewhere inside it. Trimming sample by sample moves
        // each end onto a sample of at least level.
        while (span.start < span.end && std::fabs(samples[span.start]) < level)
            ++span.start;
        while (span.end > span.start && std::fabs(samples[span.end - 1]) < level)
            --span.end;
    }
    return spans;
}

double FirstHeardTone(const std::vector<double>& heard)
{
    constexpr int rate = SpeakerRecording::Rate;
    // Uses level 0.05 and a bridge of rate/5 (8820 frames, 0.2 s), so short dips inside the tone
    // do not split it.
    const std::vector<SoundSpan> spans = SoundSpans(heard, rate, 0.05, rate / 5);
    // A first span shorter than rate/2 (22050 frames) counts as nothing heard.
    if (spans.empty() || spans.front().end - spans.front().start < static_cast<std::size_t>(rate / 2))
        return 0.0;
    // Skips 0.1 s (4410 frames) into the span and measures 0.25 s (11025 frames). Both stay inside
    // the half-second span the check above guarantees.
    const auto begin = heard.begin() + static_cast<std::ptrdiff_t>(spans.front().start + rate / 10);
    return ToneFrequency(std::vector<double>(begin, begin + rate / 4), rate);
}
