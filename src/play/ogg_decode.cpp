#include "play/ogg_decode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <vorbis/vorbisfile.h>

#include "play/ogg_timeline.h"
#include "play/output_queue.h"
#include "play/playback_state.h"

namespace {

constexpr int ReadBytes = 8192;
constexpr int WordBytes = 2;
// While the sound server is gone: how often the device is tried again, and
// how often a stop request is looked for meanwhile.
constexpr int DeviceRetryMs = 500;
constexpr int RequestPollMs = 20;

// Which file `stream` reads, and in what state; false for a stream that is
// not a file.
bool StampOf(std::FILE* stream, DecodeContext::FileStamp& stamp)
{
    const int descriptor = fileno(stream);
    struct stat info {};
    if (descriptor < 0 || fstat(descriptor, &info) != 0)
        return false;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                     static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    return true;
}

// Scales the 16-bit little-endian samples of a block by `permille`
// thousandths; 1000 leaves them as they are.
void ApplyVolume(char* block, long bytes, int permille)
{
    if (permille >= 1000)
        return;
    const int scale = std::max(permille, 0);
    auto* bytesOf = reinterpret_cast<unsigned char*>(block);
    for (long i = 0; i + 1 < bytes; i += WordBytes) {
        const auto raw = static_cast<std::uint16_t>(bytesOf[i] | (bytesOf[i + 1] << 8));
        const int sample = static_cast<std::int16_t>(raw) * scale / 1000;
        const auto scaled = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
        bytesOf[i] = static_cast<unsigned char>(scaled & 0xFF);
        bytesOf[i + 1] = static_cast<unsigned char>(scaled >> 8);
    }
}

// The sample being heard: the decoded position less what is still ahead of
// the speaker (everything ahead follows on from the same place: a seek
// drops what was queued before it).
ogg_int64_t HeardSample(OutputQueue& output, ogg_int64_t decoded, long frameSize)
{
    if (frameSize <= 0)
        return decoded;
    const auto ahead = static_cast<ogg_int64_t>(output.BytesAhead() / static_cast<std::uint64_t>(frameSize));
    return std::max<ogg_int64_t>(0, decoded - ahead);
}

bool StopRequested(const PlaybackState& state)
{
    return state.OggStopRequest.load(std::memory_order_relaxed) == 1;
}

// The device went away in the middle of the file (the sound server died):
// closes it and tries it again every half second until it opens. False when
// the file is to end meanwhile (a stop request, the thread ending).
bool WaitForDevice(DecodeContext& context, long rate, int channels)
{
    context.output.CloseOutput(false);
    for (;;) {
        for (int waited = 0; waited < DeviceRetryMs; waited += RequestPollMs) {
            if ((context.safePoint && !context.safePoint()) || StopRequested(context.state))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(RequestPollMs));
        }
        if (context.output.OpenOutput(static_cast<double>(rate), 16, channels) == 0)
            return true;
    }
}

}  // namespace

void DecodeFile(const std::string& path, DecodeContext& context)
{
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        std::fprintf(context.console, "ERROR: Failed to open input file: %s\n", std::strerror(errno));
        return;
    }
    DecodeStream(stream, context);
}

void DecodeStream(std::FILE* stream, DecodeContext& context)
{
    PlaybackState& state = context.state;
    std::FILE* console = context.console;

    if (std::fseek(stream, 0, SEEK_END) != 0) {
        std::fclose(stream);
        return;
    }
    const long fileLength = std::ftell(stream);
    if (fileLength < 0 || std::fseek(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        return;
    }

    DecodeContext::FileStamp stamp;
    const bool stamped = StampOf(stream, stamp);
    OggVorbis_File decoder;
    if ((stamped && context.hasNotVorbis && stamp == context.notVorbis) ||
        ov_open(stream, &decoder, nullptr, 0) < 0) {
        std::fprintf(console, "ERROR: Failed to open input as vorbis\n");
        std::fclose(stream);
        context.hasNotVorbis = stamped;
        context.notVorbis = stamp;
        return;
    }
    const vorbis_info* info = ov_info(&decoder, 0);
    if (info == nullptr) {
        ov_clear(&decoder);
        return;
    }
    // The format of the link playing: each link of a chained file has its own.
    long rate = info->rate;
    int channels = info->channels;
    const bool seekable = ov_seekable(&decoder) != 0;
    // libvorbisfile opens a chained file whose first link has a single page
    // of sound at its second link: it starts at the first page instead.
    if (seekable && ov_streams(&decoder) > 1 && ov_raw_seek(&decoder, 0) != 0) {
        ov_clear(&decoder);
        return;
    }
    // Time is summed link by link; the sample position counts over all links.
    const OggTimeline timeline = seekable ? OggTimeline::Of(decoder) : OggTimeline(rate);
    long frameSize = seekable ? static_cast<long>(channels) * WordBytes : 0;
    auto publishAt = [&timeline, &state](ogg_int64_t pcm) {
        const long long us = timeline.TimeUsOf(pcm);
        state.OggElapsedSeconds.store(WholeSecondsOfUs(us), std::memory_order_relaxed);
        state.OggElapsedMs.store(us / 1000, std::memory_order_relaxed);
    };
    // At once, so that a file with no sound in it never shows the last
    // one's. Granule positions are whatever the file says: a length that is
    // nonsense is 0, which nobody divides by.
    state.OggTotalSeconds.store(WholeSecondsOfUs(timeline.TotalUs()), std::memory_order_relaxed);
    state.OggTotalMs.store(timeline.TotalUs() / 1000, std::memory_order_relaxed);
    publishAt(0);

    if (context.output.OpenOutput(static_cast<double>(rate), 16, channels) != 0) {
        ov_clear(&decoder);
        return;
    }

    char buffer[ReadBytes];
    bool stopped = false;
    ogg_int64_t elapsedSamples = 0;
    int currentSection = 0;
    int playingSection = 0;  // the link the device is open for
    // The next link's first bytes, read while a block of the last link was
    // being filled: they start the next block, in their own format.
    long carried = 0;
    long carriedAt = 0;
    int carriedSection = 0;
    bool ended = false;
    while (!ended) {
        if (context.safePoint && !context.safePoint())
            break;
        // Short reads at low rates: the queue holds half a second.
        const auto wanted = static_cast<int>(std::min<long>(ReadBytes, context.output.ReadBytes()));
        long got = 0;
        if (carried > 0) {
            std::memmove(buffer, buffer + carriedAt, static_cast<std::size_t>(carried));
            got = carried;
            currentSection = carriedSection;
            carried = 0;
        }
        // A whole block, not a packet's worth: each write wakes the device.
        // A new link's first bytes go alone, as the blocks after them are
        // sized for its own format.
        while (got < wanted && (got == 0 || currentSection == playingSection)) {
            int section = 0;
            const long read = ov_read(&decoder, buffer + got, wanted - static_cast<int>(got), 0, WordBytes, 1,
                                      &section);
            if (read == 0) {
                ended = true;
                break;
            }
            if (read < 0) {
                std::fprintf(console, "Warning: hole in data\n");
                if (got > 0)
                    break;
                continue;
            }
            if (got > 0 && section != currentSection) {
                carried = read;
                carriedAt = got;
                carriedSection = section;
                break;
            }
            currentSection = section;
            got += read;
        }
        if (got == 0)
            break;
        if (StopRequested(state)) {
            stopped = true;
            break;
        }
        if (currentSection != playingSection) {
            // The next link of a chained file (or another one after a
            // seek). A rate or channels of its own take the device anew,
            // once what the last link left in it has been heard.
            playingSection = currentSection;
            // By number: filling a block may have read into the link after it.
            const vorbis_info* link = ov_info(&decoder, seekable ? currentSection : -1);
            if (link == nullptr)
                break;
            if (link->rate != rate || link->channels != channels) {
                context.output.CloseOutput(true);
                rate = link->rate;
                channels = link->channels;
                frameSize = seekable ? static_cast<long>(channels) * WordBytes : 0;
                if (context.output.OpenOutput(static_cast<double>(rate), 16, channels) != 0)
                    break;
            }
        }
        ApplyVolume(buffer, got, state.OggVolume.load(std::memory_order_relaxed));
        if (context.output.WriteBlock(buffer, got) < 0 && context.output.DeviceLost()) {
            // Nothing is used up while nobody hears it: on from what was
            // heard last, once the device is back.
            const ogg_int64_t heard = HeardSample(context.output, elapsedSamples, frameSize);
            publishAt(heard);
            if (!WaitForDevice(context, rate, channels))
                break;
            if (seekable) {
                if (ov_pcm_seek(&decoder, heard) != 0)
                    break;
                elapsedSamples = heard;
                carried = 0;
                ended = false;
            }
            continue;
        }
        // Counted over all links of a chained file, as the decoder counts.
        if (seekable && frameSize > 0)
            elapsedSamples += got / frameSize;
        publishAt(HeardSample(context.output, elapsedSamples, frameSize));

        // Taken and cleared in one step, so that a request made meanwhile is not lost.
        const int percent = std::min(100, state.OggSeekPercent.exchange(0, std::memory_order_relaxed));
        if (percent > 0 && seekable) {
            // Through the decoder, so that it starts clean at the next page
            // there and keeps its own account of where it is. A place it
            // cannot go (past the last page) ends the file.
            if (ov_raw_seek(&decoder, fileLength / 100 * percent) != 0)
                break;
            carried = 0;
            ended = false;
            context.output.DropQueued();
            // Where the decoder really is: at a varying bit rate that share
            // of the bytes is not that share of the time.
            elapsedSamples = std::max<ogg_int64_t>(0, ov_pcm_tell(&decoder));
        }
        const int ms = state.OggSeekMs.exchange(-1, std::memory_order_relaxed);
        if (ms >= 0 && seekable) {
            // By time: the decoder lands on the sample, not just the page.
            if (ov_time_seek(&decoder, ms / 1000.0) != 0)
                break;
            carried = 0;
            ended = false;
            context.output.DropQueued();
            elapsedSamples = std::max<ogg_int64_t>(0, ov_pcm_tell(&decoder));
            publishAt(elapsedSamples);
        }
    }

    if (seekable)
        std::fprintf(console, "\n");
    // A file ended by a request makes way for the next at once; one that
    // came to its end is heard to the last sample.
    context.output.CloseOutput(!stopped);
    ov_clear(&decoder);
}
