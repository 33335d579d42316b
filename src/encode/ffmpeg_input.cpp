// The input row for everything the own WAV and AIFF readers do not read:
// FLAC, MP3, Opus, AAC, WMA, ALAC, Ogg Vorbis, the sound of videos, and WAV
// or AIFF kinds those readers refuse. FFmpeg's libraries demux and decode;
// the samples reach the encoder as they are, at the source's rate, with the
// encoder delay and padding removed as FFmpeg removes them.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "encode/channel_order.h"
#include "encode/console.h"
#include "encode/ffmpeg_demuxer.h"
#include "encode/ffmpeg_library.h"
#include "encode/input_format.h"
#include "encode/pending_planes.h"

namespace {

constexpr int kIoBufferBytes = 32 * 1024;

struct FfmpegReader {
    const FfmpegLibrary* av = nullptr;
    std::FILE* in = nullptr;
    bool seekable = false;
    // Bytes the table read before this row, handed out first when the
    // stream cannot go back to byte 0.
    std::vector<unsigned char> prefix;
    std::size_t prefixUsed = 0;

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int channels = 0;
    int inRate = 0;
    int inFormat = AV_SAMPLE_FMT_NONE;
    int outRate = 0;
    // What the encoder takes: the first samples' channels at outRate.
    AVChannelLayout outLayout{};
    // `frame` holds the first decoded frame, not yet converted.
    bool holding = false;
    bool demuxEnded = false;
    bool decoderEnded = false;
    bool flushed = false;

    // Converted samples not yet delivered.
    PendingPlanes pending;
};

int ReadPacket(void* opaque, std::uint8_t* buf, int size)
{
    auto* reader = static_cast<FfmpegReader*>(opaque);
    const std::size_t want = static_cast<std::size_t>(size);
    if (reader->prefixUsed < reader->prefix.size()) {
        const std::size_t n = std::min(want, reader->prefix.size() - reader->prefixUsed);
        std::memcpy(buf, reader->prefix.data() + reader->prefixUsed, n);
        reader->prefixUsed += n;
        return static_cast<int>(n);
    }
    const std::size_t got = std::fread(buf, 1, want, reader->in);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

std::int64_t SeekStream(void* opaque, std::int64_t offset, int whence)
{
    auto* reader = static_cast<FfmpegReader*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat entry {};
        return fstat(fileno(reader->in), &entry) == 0 && S_ISREG(entry.st_mode) ? entry.st_size : -1;
    }
    whence &= ~AVSEEK_FORCE;
    if (fseeko(reader->in, static_cast<off_t>(offset), whence) != 0)
        return -1;
    return ftello(reader->in);
}

void ReportRefusal(const FfmpegLibrary& av, const EncoderSettings* settings, int error)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(error, reason, sizeof reason);
    std::fprintf(ConsoleStream(), "ERROR: FFmpeg cannot read \"%s\": %s%s\n", settings->inputName,
                 error == AVERROR_STREAM_NOT_FOUND ? "no sound in it: " : "", reason);
}

// The rate the encoder is given: the source's, or for a rate that Vorbis
// cannot take (above 200 kHz) the source's halved until it can.
int VorbisRate(int rate, int channels, float quality)
{
    for (; rate > 0; rate /= 2) {
        vorbis_info info;
        vorbis_info_init(&info);
        const bool taken = vorbis_encode_setup_vbr(&info, channels, rate, quality) == 0;
        vorbis_info_clear(&info);
        if (taken)
            return rate;
    }
    return 0;
}

// The source's tags that the job's comments (the command line's) do not
// hold yet, from the container and then from the sound stream. FFmpeg gives
// them as UTF-8, under its common names.
void CarryOverTags(const FfmpegReader& reader, vorbis_comment* comments)
{
    if (comments == nullptr)
        return;
    const struct {
        const char* vorbisName;
        const char* ffmpegName;
    } tags[] = {{"title", "title"},   {"artist", "artist"},     {"album", "album"},     {"date", "date"},
                {"genre", "genre"},   {"tracknumber", "track"}, {"comment", "comment"}};
    const FfmpegLibrary& av = *reader.av;
    const AVDictionary* sources[] = {reader.format->metadata, reader.format->streams[reader.stream]->metadata};
    for (const auto& tag : tags) {
        if (vorbis_comment_query_count(comments, tag.vorbisName) > 0)
            continue;
        for (const AVDictionary* source : sources) {
            const AVDictionaryEntry* entry = av.av_dict_get(source, tag.ffmpegName, nullptr, 0);
            if (entry == nullptr && std::strcmp(tag.ffmpegName, "date") == 0)
                entry = av.av_dict_get(source, "year", nullptr, 0);
            if (entry != nullptr && entry->value[0] != '\0') {
                vorbis_comment_add_tag(comments, tag.vorbisName, entry->value);
                break;
            }
        }
    }
}

// Frees what OpenStreams made, so that the file can be opened again.
void CloseStreams(FfmpegReader* reader)
{
    const FfmpegLibrary& av = *reader->av;
    av.av_frame_free(&reader->frame);
    av.av_packet_free(&reader->packet);
    av.swr_free(&reader->converter);
    av.av_channel_layout_uninit(&reader->outLayout);
    av.avcodec_free_context(&reader->decoder);
    av.avformat_close_input(&reader->format);
    if (reader->io != nullptr) {
        av.av_freep(&reader->io->buffer);
        av.avio_context_free(&reader->io);
    }
    reader->stream = -1;
    reader->holding = reader->demuxEnded = reader->decoderEnded = reader->flushed = false;
}

void FreeReader(FfmpegReader* reader)
{
    CloseStreams(reader);
    delete reader;
}

// The container's one sound stream, when its header names a codec FFmpeg
// decodes; otherwise an error, and FFmpeg's own choice has to be made.
int OnlySoundStream(const FfmpegReader& reader, const AVCodec** codec)
{
    int found = AVERROR_STREAM_NOT_FOUND;
    for (unsigned i = 0; i < reader.format->nb_streams; ++i) {
        if (reader.format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (found >= 0)
            return AVERROR_STREAM_NOT_FOUND;  // several: which one is FFmpeg's to say
        found = static_cast<int>(i);
    }
    if (found < 0)
        return found;
    *codec = reader.av->avcodec_find_decoder(reader.format->streams[found]->codecpar->codec_id);
    return *codec != nullptr ? found : AVERROR_DECODER_NOT_FOUND;
}

// Decodes until the first frame, which stays in `frame`; what it holds is
// the sound's rate, channels and sample format, which the container's
// header may not tell. A packet the decoder refuses is skipped. A stream
// that claims sound (packets, or a length in its header) but gives none
// is refused with the decoder's reason: without that the file would become
// an empty Ogg file, reported as converted. A stream that claims nothing is
// empty, not damaged: 0 with no frame held.
int DecodeFirstFrame(FfmpegReader* reader)
{
    const FfmpegLibrary& av = *reader->av;
    bool sent = false;
    int failure = AVERROR_INVALIDDATA;
    for (;;) {
        const int received = av.avcodec_receive_frame(reader->decoder, reader->frame);
        if (received == 0) {
            reader->holding = true;
            return 0;
        }
        if (received == AVERROR_EOF)
            return sent || reader->format->streams[reader->stream]->duration > 0 ? failure : 0;
        if (received != AVERROR(EAGAIN))
            return received;
        const int read = av.av_read_frame(reader->format, reader->packet);
        if (read < 0) {
            av.avcodec_send_packet(reader->decoder, nullptr);  // drain
            continue;
        }
        if (reader->packet->stream_index == reader->stream) {
            sent = true;
            const int refused = av.avcodec_send_packet(reader->decoder, reader->packet);
            if (refused < 0 && refused != AVERROR(EAGAIN))
                failure = refused;
        }
        av.av_packet_unref(reader->packet);
    }
}

// An estimate of the length in seconds, for the progress lines only: the
// stream's or the container's, or the file's size at the first frame's bit
// rate (as FFmpeg estimates it).
double Seconds(const FfmpegReader& reader, const AVStream& stream)
{
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return static_cast<double>(stream.duration) * stream.time_base.num / stream.time_base.den;
    if (reader.format->duration != AV_NOPTS_VALUE && reader.format->duration > 0)
        return static_cast<double>(reader.format->duration) / AV_TIME_BASE;
    struct stat entry {};
    if (reader.decoder->bit_rate > 0 && fstat(fileno(reader.in), &entry) == 0 && S_ISREG(entry.st_mode))
        return static_cast<double>(entry.st_size) * 8 / static_cast<double>(reader.decoder->bit_rate);
    return 0;
}

// Opens the container and the decoder of its best sound stream; an FFmpeg
// error code on failure. With the demuxer `named`, the container's header
// and the first frame tell what is needed; without, FFmpeg probes which
// demuxer it is and reads into the streams to learn them
// (avformat_find_stream_info), which brings far more of its libraries' pages
// into memory.
int OpenStreams(FfmpegReader* reader, EncoderSettings* settings, const AVInputFormat* named)
{
    const FfmpegLibrary& av = *reader->av;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBufferBytes));
    if (buffer == nullptr)
        return AVERROR(ENOMEM);
    reader->io = av.avio_alloc_context(buffer, kIoBufferBytes, 0, reader, ReadPacket, nullptr,
                                       reader->seekable ? SeekStream : nullptr);
    if (reader->io == nullptr) {
        av.av_free(buffer);
        return AVERROR(ENOMEM);
    }
    reader->format = av.avformat_alloc_context();
    if (reader->format == nullptr)
        return AVERROR(ENOMEM);
    reader->format->pb = reader->io;
    reader->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    int result = av.avformat_open_input(&reader->format, nullptr, named, nullptr);
    if (result < 0)
        return result;  // the context is freed
    const AVCodec* codec = nullptr;
    if (named != nullptr) {
        reader->stream = OnlySoundStream(*reader, &codec);
    } else {
        if ((result = av.avformat_find_stream_info(reader->format, nullptr)) < 0)
            return result;
        reader->stream = av.av_find_best_stream(reader->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    }
    if (reader->stream < 0)
        return reader->stream;
    AVStream* stream = reader->format->streams[reader->stream];
    // Only the sound stream's packets are wanted.
    for (unsigned i = 0; i < reader->format->nb_streams; ++i)
        if (static_cast<int>(i) != reader->stream)
            reader->format->streams[i]->discard = AVDISCARD_ALL;
    reader->decoder = av.avcodec_alloc_context3(codec);
    if (reader->decoder == nullptr)
        return AVERROR(ENOMEM);
    if ((result = av.avcodec_parameters_to_context(reader->decoder, stream->codecpar)) < 0)
        return result;
    reader->decoder->pkt_timebase = stream->time_base;
    if ((result = av.avcodec_open2(reader->decoder, codec, nullptr)) < 0)
        return result;
    reader->packet = av.av_packet_alloc();
    reader->frame = av.av_frame_alloc();
    if (reader->packet == nullptr || reader->frame == nullptr)
        return AVERROR(ENOMEM);
    if ((result = DecodeFirstFrame(reader)) < 0)
        return result;

    AVChannelLayout& layout = reader->decoder->ch_layout;  // FFmpeg 5.1 takes it non-const
    reader->channels = layout.nb_channels;
    reader->inRate = reader->decoder->sample_rate;
    if (reader->channels <= 0 || reader->channels > 255 || reader->inRate <= 0)
        return AVERROR_INVALIDDATA;
    reader->inFormat = reader->decoder->sample_fmt;
    reader->outRate = VorbisRate(reader->inRate, reader->channels, settings->quality);
    if (reader->outRate == 0)
        return AVERROR_PATCHWELCOME;

    // Float planes at the encoder's rate; the channels as they are.
    if ((result = av.swr_alloc_set_opts2(&reader->converter, &layout, AV_SAMPLE_FMT_FLTP, reader->outRate, &layout,
                                      reader->decoder->sample_fmt, reader->inRate, 0, nullptr)) < 0)
        return result;
    if ((result = av.swr_init(reader->converter)) < 0)
        return result;
    if ((result = av.av_channel_layout_copy(&reader->outLayout, &layout)) < 0)
        return result;
    reader->pending.planes.assign(static_cast<std::size_t>(reader->channels), {});

    settings->channels = reader->channels;
    settings->rate = reader->outRate;
    settings->channelMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    // FFmpeg's channel bits are WAV's speaker bits; a speaker beyond WAV's
    // 32 has no Vorbis place.
    ChannelOrder order;
    if (settings->channelMask <= 0xFFFFFFFFu)
        order = WavChannelOrder(reader->channels, static_cast<std::uint32_t>(settings->channelMask));
    else
        order.expressible = reader->channels < 3 || reader->channels > 8;
    char name[64];
    av.av_channel_layout_describe(&layout, name, sizeof name);
    reader->pending.slots = ChannelSlots(reader->channels, order, name);
    // An estimate for the progress lines only: the reader goes on to the real end.
    settings->totalFrames = static_cast<long>(Seconds(*reader, *stream) * reader->outRate);
    CarryOverTags(*reader, settings->comments);
    return 0;
}

// Appends what the converter gives for `frame` (null: what it still holds).
bool Convert(FfmpegReader* reader, const AVFrame* frame)
{
    const FfmpegLibrary& av = *reader->av;
    const int inFrames = frame != nullptr ? frame->nb_samples : 0;
    const int room = av.swr_get_out_samples(reader->converter, inFrames);
    if (room <= 0)
        return true;
    std::vector<std::uint8_t*> planes(reader->pending.planes.size());
    for (std::size_t c = 0; c < planes.size(); ++c) {
        std::vector<float>& plane = reader->pending.planes[c];
        plane.resize(plane.size() + static_cast<std::size_t>(room));
        planes[c] = reinterpret_cast<std::uint8_t*>(plane.data() + plane.size() - static_cast<std::size_t>(room));
    }
    const int made = av.swr_convert(reader->converter, planes.data(), room,
                                 frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                                 inFrames);
    const int kept = made < 0 ? 0 : made;
    for (std::vector<float>& plane : reader->pending.planes)
        plane.resize(plane.size() - static_cast<std::size_t>(room - kept));
    return made >= 0;
}

// The samples change their kind midway (the next link of a chained Ogg
// file, a stream whose rate changes): what the converter still holds of the
// old kind goes out first, then it takes the new kind to the encoder's rate
// and channels, resampled and remixed as ffmpeg's own tool does. False when
// it cannot.
bool FollowFormat(FfmpegReader* reader, AVFrame* frame)
{
    const FfmpegLibrary& av = *reader->av;
    if (!Convert(reader, nullptr))
        return false;
    av.swr_free(&reader->converter);
    if (av.swr_alloc_set_opts2(&reader->converter, &reader->outLayout, AV_SAMPLE_FMT_FLTP, reader->outRate,
                               &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                               nullptr) < 0 ||
        av.swr_init(reader->converter) < 0)
        return false;
    reader->inFormat = frame->format;
    reader->inRate = frame->sample_rate;
    reader->channels = frame->ch_layout.nb_channels;
    return true;
}

// Decodes until more samples are pending or the stream has ended. A packet
// the decoder refuses is skipped, as FFmpeg's own tools do.
void DecodeMore(FfmpegReader* reader)
{
    const FfmpegLibrary& av = *reader->av;
    for (;;) {
        const int received = reader->holding ? 0 : av.avcodec_receive_frame(reader->decoder, reader->frame);
        reader->holding = false;
        if (received == 0) {
            AVFrame* got = reader->frame;
            const bool same = got->format == reader->inFormat && got->sample_rate == reader->inRate &&
                              got->ch_layout.nb_channels == reader->channels;
            const bool followed = same || FollowFormat(reader, got);
            if (!followed)
                std::fprintf(ConsoleStream(), "Warning: the sound's format changes midway; the rest is left out\n");
            const bool converted = followed && Convert(reader, got);
            av.av_frame_unref(reader->frame);
            if (!converted)
                reader->decoderEnded = true;
            return;
        }
        if (received != AVERROR(EAGAIN)) {
            reader->decoderEnded = true;  // the end, or a decoder that cannot go on
            return;
        }
        if (reader->demuxEnded) {
            // Unreachable in practice: after the flush the decoder ends.
            reader->decoderEnded = true;
            return;
        }
        const int read = av.av_read_frame(reader->format, reader->packet);
        if (read < 0) {
            reader->demuxEnded = true;
            av.avcodec_send_packet(reader->decoder, nullptr);  // drain
            continue;
        }
        if (reader->packet->stream_index == reader->stream)
            av.avcodec_send_packet(reader->decoder, reader->packet);
        av.av_packet_unref(reader->packet);
    }
}

long ReadFfmpegSamples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<FfmpegReader*>(readerState);
    return reader->pending.Deliver(buffers, frames, [reader] {
        if (reader->flushed)
            return false;
        if (!reader->decoderEnded) {
            DecodeMore(reader);
        } else {
            Convert(reader, nullptr);  // what a resampler still holds
            reader->flushed = true;
        }
        return true;
    });
}

}  // namespace

int FfmpegIdentify(const unsigned char*, int)
{
    // FFmpeg itself tells what it can read.
    return 1;
}

int FfmpegOpen(std::FILE* in, EncoderSettings* settings, const unsigned char* buf, int len)
{
    const bool seekable = fseeko(in, 0, SEEK_SET) == 0;
    // A pipe: the rows before this one read only the first bytes, unless a
    // WAV or AIFF reader went further and then refused the file.
    if (!seekable && (WavIdentify(buf, len) || AiffIdentify(buf, len))) {
        std::fprintf(ConsoleStream(),
                     "ERROR: \"%s\": this kind of WAV or AIFF file can be read from a file only, not from a pipe\n",
                     settings->inputName);
        return 0;
    }
    std::string library, reason;
    const FfmpegLibrary* av = LoadFfmpeg(&library, &reason);
    if (av == nullptr) {
        std::fprintf(ConsoleStream(), "에러 : FFmpeg 라이브러리(%s)를 불러올 수 없어 \"%s\" 파일을 읽을 수 없습니다. (%s)\n",
                     library.c_str(), settings->inputName, reason.c_str());
        return 0;
    }

    auto* reader = new FfmpegReader;
    reader->av = av;
    reader->in = in;
    reader->seekable = seekable;
    if (!seekable)
        reader->prefix.assign(buf, buf + len);
    // The demuxer the file's first bytes name, then, when that does not
    // give its sound, FFmpeg's probe. A pipe cannot go back for the second
    // try: it is probed at once.
    const char* named = seekable ? DemuxerByContent(in) : nullptr;
    const AVInputFormat* demuxer = named != nullptr ? av->av_find_input_format(named) : nullptr;
    int result = AVERROR_DEMUXER_NOT_FOUND;
    if (demuxer != nullptr && fseeko(in, 0, SEEK_SET) == 0)
        result = OpenStreams(reader, settings, demuxer);
    if (result < 0) {
        CloseStreams(reader);
        result = seekable && fseeko(in, 0, SEEK_SET) != 0 ? AVERROR(errno) : OpenStreams(reader, settings, nullptr);
    }
    if (result < 0) {
        ReportRefusal(*av, settings, result);
        FreeReader(reader);
        return 0;
    }
    settings->read_samples = ReadFfmpegSamples;
    settings->readerState = reader;
    return 1;
}

void CloseFfmpegReader(void* readerState)
{
    if (readerState != nullptr)
        FreeReader(static_cast<FfmpegReader*>(readerState));
}
