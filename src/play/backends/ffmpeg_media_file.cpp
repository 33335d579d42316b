/*
 * Opens a sound file for decoding and hands it out as interleaved 16-bit frames on demand. Open
 * loads the FFmpeg table and opens the path as a regular file descriptor, which FFmpeg reads
 * through the read and seek callbacks below. OpenStreams then picks the best sound stream, reads
 * its tags and cover, and builds the decoder and a converter to the file's own rate in Vorbis
 * channel order. Read calls DecodeMore, which feeds packets to the decoder, and Append converts
 * each frame into `pending`. Seek resets the decoder, converter and buffers, and Append then drops
 * samples short of the target.
 */
#include "play/backends/ffmpeg_media_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include "encode/channel_order.h"
#include "play/regular_file.h"

namespace {

constexpr int kIoBufferBytes = 32 * 1024;

// FFmpeg's read callback over the descriptor: it retries a read cut short by a signal, and maps
// end of file to AVERROR_EOF and other failures to a negative errno.
int ReadFd(void* opaque, std::uint8_t* buf, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t got = ::read(fd, buf, static_cast<std::size_t>(size));
        if (got > 0)
            return static_cast<int>(got);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 0 ? AVERROR_EOF : AVERROR(errno);
    }
}

// AVSEEK_SIZE asks for the file's size without moving: the offset is noted, the end is found and
// the offset is restored. AVSEEK_FORCE is masked off because lseek does not know it.
std::int64_t SeekFd(void* opaque, std::int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, here, SEEK_SET);
        return end;
    }
    return ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
}

}  // namespace

// Runs only if the library loaded. The I/O buffer is freed apart from its context because
// avio_context_free leaves it. The descriptor is closed last, after everything that reads through
// it is gone.
MediaFile::~MediaFile()
{
    if (av != nullptr) {
        av->av_frame_free(&frame);
        av->av_packet_free(&packet);
        av->swr_free(&converter);
        av->av_channel_layout_uninit(&outLayout);
        av->avcodec_free_context(&decoder);
        av->avformat_close_input(&format);
        if (io != nullptr) {
            av->av_freep(&io->buffer);
            av->avio_context_free(&io);
        }
    }
    if (fd >= 0)
        ::close(fd);
}

bool MediaFile::Open(const std::string& path)
{
    std::string library, reason;
    av = LoadFfmpeg(&library, &reason);
    if (av == nullptr) {
        std::fprintf(stderr, "ERROR: FFmpeg (%s) cannot be loaded: %s\n", library.c_str(), reason.c_str());
        return false;
    }
    // Never a pipe or a device, which could hold the window's thread.
    fd = OpenRegularFile(path);
    return fd >= 0 && OpenStreams();
}

bool MediaFile::OpenStreams()
{
    // Until avio_alloc_context succeeds this buffer is ours, so it is freed here on that failure.
    auto* buffer = static_cast<unsigned char*>(av->av_malloc(kIoBufferBytes));
    if (buffer == nullptr)
        return false;
    io = av->avio_alloc_context(buffer, kIoBufferBytes, 0, &fd, ReadFd, nullptr, SeekFd);
    if (io == nullptr) {
        av->av_free(buffer);
        return false;
    }
    format = av->avformat_alloc_context();
    if (format == nullptr)
        return false;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (av->avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
        return false;  // the context is freed
    if (av->avformat_find_stream_info(format, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    stream = av->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr)
        return false;
    ReadTags();
    // Only the sound's packets are wanted (a cover picture is a stream too).
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* sound = format->streams[stream];
    decoder = av->avcodec_alloc_context3(codec);
    if (decoder == nullptr || av->avcodec_parameters_to_context(decoder, sound->codecpar) < 0)
        return false;
    // Lets the decoder read packet timestamps in the stream's own time base.
    decoder->pkt_timebase = sound->time_base;
    if (av->avcodec_open2(decoder, codec, nullptr) < 0)
        return false;
    timeBase = sound->time_base;
    // With start_time 1024, a packet stamped 1024 is time 0 for seeks and for Append's positions.
    startPts = sound->start_time != AV_NOPTS_VALUE ? sound->start_time : 0;

    AVChannelLayout& layout = decoder->ch_layout;  // FFmpeg 5.1 takes it non-const
    rate = decoder->sample_rate;
    channels = layout.nb_channels;
    // Anything outside 1 to 32 channels, or with no rate, is refused.
    if (rate <= 0 || channels <= 0 || channels > 32)
        return false;
    // FFmpeg's channel bits are WAV's speaker bits: the same table puts
    // them in the output's (Vorbis) order. A layout Vorbis has no order
    // for is heard as stereo.
    const std::uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    // A native mask above 32 bits is not WAV speaker bits; then 1, 2 or more than 8 channels are
    // kept in decoded order (no slots), and 3 to 8 fall to stereo.
    const ChannelOrder order = mask <= 0xFFFFFFFFu ? WavChannelOrder(channels, static_cast<std::uint32_t>(mask))
                                                   : ChannelOrder{channels < 3 || channels > 8, {}};
    if (order.expressible) {
        if (av->av_channel_layout_copy(&outLayout, &layout) < 0)
            return false;
        channelSlots = order.slots;
    } else {
        // The converter mixes the decoded channels down to these two.
        outLayout = AV_CHANNEL_LAYOUT_STEREO;
        channels = 2;
    }
    if (!MakeConverter(layout, decoder->sample_fmt, rate))
        return false;
    packet = av->av_packet_alloc();
    frame = av->av_frame_alloc();
    if (packet == nullptr || frame == nullptr)
        return false;

    // Uses the stream's duration in microseconds, else the container's (already in microseconds),
    // else 0; for example 441000 at 1/44100 gives 10,000,000 µs, so lengthMs is 10000.
    const std::int64_t us = sound->duration != AV_NOPTS_VALUE && sound->duration > 0
                                ? av->av_rescale_q(sound->duration, timeBase, AVRational{1, 1000000})
                                : format->duration != AV_NOPTS_VALUE ? format->duration : 0;
    lengthMs = static_cast<std::uint32_t>(std::clamp<std::int64_t>(us / 1000, 0, UINT32_MAX));
    return true;
}

bool MediaFile::MakeConverter(AVChannelLayout& in, int sampleFormat, int inputRate)
{
    // The output side is always outLayout, S16 and `rate`, so a later input of another rate or
    // layout is converted to the first one.
    av->swr_free(&converter);
    if (av->swr_alloc_set_opts2(&converter, &outLayout, AV_SAMPLE_FMT_S16, rate, &in,
                                static_cast<AVSampleFormat>(sampleFormat), inputRate, 0, nullptr) < 0 ||
        av->swr_init(converter) < 0)
        return false;
    inFormat = sampleFormat;
    inRate = inputRate;
    inChannels = in.nb_channels;
    return true;
}

void MediaFile::ReadTags()
{
    // FFmpeg gives them as UTF-8: the container's first, then the stream's.
    const AVDictionary* sources[] = {format->metadata, format->streams[stream]->metadata};
    // Each name in turn is looked up in the container, then in the stream; the first non-empty
    // value wins, so artist falls back to album_artist.
    auto tag = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            for (const AVDictionary* source : sources)
                if (const AVDictionaryEntry* entry = av->av_dict_get(source, name, nullptr, 0);
                    entry != nullptr && entry->value[0] != '\0')
                    return std::string(entry->value);
        return std::string();
    };
    tags.title = tag({"title"});
    tags.album = tag({"album"});
    if (std::string artist = tag({"artist", "album_artist"}); !artist.empty())
        tags.artists.push_back(std::move(artist));
    // Only the first attached picture that has bytes becomes the cover.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* picture = format->streams[i];
        if ((picture->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && picture->attached_pic.size > 0) {
            coverPicture.assign(reinterpret_cast<const char*>(picture->attached_pic.data),
                                static_cast<std::size_t>(picture->attached_pic.size));
            break;
        }
    }
}

void MediaFile::Append(const AVFrame* got)
{
    // Upper bound on the frames this conversion can yield, including what the converter still
    // buffers; a null frame asks only for that remainder.
    const int room = av->swr_get_out_samples(converter, got != nullptr ? got->nb_samples : 0);
    if (room <= 0)
        return;
    converted.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels));
    auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
    const int made = av->swr_convert(converter, &out, room,
                                     got != nullptr ? const_cast<const std::uint8_t**>(got->extended_data) : nullptr,
                                     got != nullptr ? got->nb_samples : 0);
    if (made <= 0)
        return;
    // Where this frame starts, in output frames from the start: what lies
    // before a seek's target is dropped, so that the seek lands on the sample.
    int drop = 0;
    // Example: skipTo 44100, a frame starting at 43000 with 2048 made: 1100 are dropped and, since
    // 45048 passes 44100, skipping ends.
    if (skipTo >= 0) {
        const std::int64_t pts = got != nullptr ? got->best_effort_timestamp : AV_NOPTS_VALUE;
        if (pts != AV_NOPTS_VALUE) {
            const std::int64_t at = av->av_rescale_q(pts - startPts, timeBase, AVRational{1, rate});
            drop = static_cast<int>(std::clamp<std::int64_t>(skipTo - at, 0, made));
            if (at + made > skipTo)
                skipTo = -1;
        } else {
            // Without a timestamp the target cannot be located, so nothing more is dropped.
            skipTo = -1;
        }
    }
    const auto count = static_cast<std::size_t>(channels);
    for (int f = drop; f < made; ++f) {
        const std::int16_t* from = converted.data() + static_cast<std::size_t>(f) * count;
        const std::size_t base = pending.size();
        pending.resize(base + count);
        if (channelSlots.empty()) {
            std::copy_n(from, count, pending.data() + base);
        } else {
            // channelSlots[c] is the output position of decoded channel c.
            for (std::size_t c = 0; c < count; ++c)
                pending[base + static_cast<std::size_t>(channelSlots[c])] = from[c];
        }
    }
}

void MediaFile::DecodeMore()
{
    for (;;) {
        // One decoded frame per call; otherwise packets are read until the decoder yields one or
        // the end is reached.
        const int received = av->avcodec_receive_frame(decoder, frame);
        if (received == 0) {
            // A stream whose kind changes midway goes on converted to the first kind.
            const bool same = frame->format == inFormat && frame->sample_rate == inRate &&
                              frame->ch_layout.nb_channels == inChannels;
            if (same || MakeConverter(frame->ch_layout, frame->format, frame->sample_rate))
                Append(frame);
            else
                decoderEnded = true;
            av->av_frame_unref(frame);
            return;
        }
        // Only EAGAIN, "more input needed", leads to reading; once demuxing has ended, even that
        // means no more frames.
        if (received != AVERROR(EAGAIN) || demuxEnded) {
            decoderEnded = true;  // the end, or a decoder that cannot go on
            return;
        }
        if (av->av_read_frame(format, packet) < 0) {
            demuxEnded = true;
            // A null packet puts the decoder into draining, so frames it still holds come out on
            // the next receives.
            av->avcodec_send_packet(decoder, nullptr);  // what it still holds
            continue;
        }
        // A packet the decoder refuses is skipped, as FFmpeg's own tools do.
        if (packet->stream_index == stream)
            av->avcodec_send_packet(decoder, packet);
        av->av_packet_unref(packet);
    }
}

long MediaFile::Read(std::int16_t* out, long wanted)
{
    const auto count = static_cast<std::size_t>(channels);
    const std::size_t want = static_cast<std::size_t>(std::max(0L, wanted)) * count;
    // When the unread part is less than `want`, the handed-out prefix is erased so that `pending`
    // does not grow without bound and the loop below counts only unread samples.
    if (pendingUsed > 0 && pending.size() - pendingUsed < want) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingUsed));
        pendingUsed = 0;
    }
    while (pending.size() < want && !decoderEnded)
        DecodeMore();
    // Rounded down to whole frames: asking 1024 stereo frames wants 2048 samples, and 2047
    // available gives 1023 frames.
    const std::size_t n = std::min(want, pending.size() - pendingUsed) / count * count;
    std::copy_n(pending.data() + pendingUsed, n, out);
    pendingUsed += n;
    const auto got = static_cast<long>(n / count);
    frames += got;
    return got;
}

bool MediaFile::Seek(std::uint32_t ms)
{
    // Example: 1500 ms at time base 1/44100 with startPts 0 gives 66150.
    const std::int64_t target = av->av_rescale_q(ms, AVRational{1, 1000}, timeBase) + startPts;
    // At or before the target; the decoded frames up to it are dropped.
    if (av->avformat_seek_file(format, stream, INT64_MIN, target, target, 0) < 0)
        return false;
    av->avcodec_flush_buffers(decoder);
    av->swr_init(converter);  // forgets what it held
    demuxEnded = false;
    decoderEnded = false;
    pending.clear();
    pendingUsed = 0;
    // The decoded position restarts at the target, e.g. 1500 ms at 44100 Hz is frame 66150; skipTo
    // makes Append drop everything before it.
    frames = static_cast<std::int64_t>(ms) * rate / 1000;
    skipTo = frames;
    return true;
}

