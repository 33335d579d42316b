// FLAC files read by libFLAC, without FFmpeg's libraries: those cost a
// converter job more memory than everything else it does. A FLAC file that
// libFLAC cannot open or that gives no sound goes on to the FFmpeg row,
// which refuses it with FFmpeg's reason.
#include <sys/stat.h>

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode/channel_order.h"
#include "encode/ffmpeg_demuxer.h"
#include "encode/input_format.h"
#include "encode/pending_planes.h"

namespace {

// State shared by every libFLAC callback through the client data pointer given at init. After a
// successful FlacOpen it is owned through settings->readerState and freed by CloseFlacReader. The
// FILE itself stays the caller's.
struct FlacReader {
    FLAC__StreamDecoder* decoder = nullptr;
    std::FILE* in = nullptr;
    int channels = 0;
    // Bits per sample from STREAMINFO. Write aborts any frame of another depth, because the scale
    // it uses is derived from this value.
    unsigned bits = 0;
    long rate = 0;
    // STREAMINFO's sample count per channel, where 0 means unknown. It is passed on unchanged.
    std::uint64_t totalFrames = 0;
    std::uint32_t mask = 0;
    std::vector<std::string> comments;  // "NAME=value", as the file holds them
    // Set once decoding reaches the end or a step fails. From then on the refill step gives
    // nothing more.
    bool failed = false;
    // Decoded samples, one float plane per channel, waiting for ReadFlacSamples to hand them out.
    PendingPlanes pending;
};

FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto* reader = static_cast<FlacReader*>(data);
    *bytes = std::fread(buffer, 1, *bytes, reader->in);
    // A short read still continues with what it got. Zero bytes means abort on a stream error and
    // end of stream otherwise.
    return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                      : std::ferror(reader->in) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                                : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
{
    auto* reader = static_cast<FlacReader*>(data);
    // fseeko takes an off_t, so offsets beyond long's range work wherever off_t is 64 bits.
    return fseeko(reader->in, static_cast<off_t>(offset), SEEK_SET) == 0 ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                           : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    const off_t at = ftello(static_cast<FlacReader*>(data)->in);
    if (at < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    // fstat on the stream's descriptor gives the file's size in bytes.
    struct stat entry {};
    if (fstat(fileno(static_cast<FlacReader*>(data)->in), &entry) != 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = static_cast<FLAC__uint64>(entry.st_size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool AtEnd(const FLAC__StreamDecoder*, void* data)
{
    // feof is only set after a read has hit the end, so this becomes true after the last Read call
    // rather than at the last byte.
    return std::feof(static_cast<FlacReader*>(data)->in) != 0;
}

FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                     const FLAC__int32* const buffer[], void* data)
{
    auto* reader = static_cast<FlacReader*>(data);
    // Channel count and depth must match STREAMINFO. The planes were sized from it and the scale
    // below assumes its depth.
    if (static_cast<int>(frame->header.channels) != reader->channels || frame->header.bits_per_sample != reader->bits)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Maps signed integers onto about -1..1. For 16 bits the scale is 1/32768, so -32768 gives
    // -1.0 and 32767 about 0.99997. The 4..32 bit check in FlacOpen keeps the shift defined.
    const float scale = 1.0f / static_cast<float>(1u << (reader->bits - 1));
    for (int c = 0; c < reader->channels; ++c) {
        std::vector<float>& plane = reader->pending.planes[static_cast<std::size_t>(c)];
        const std::size_t at = plane.size();
        // Appends this block behind anything not yet delivered.
        plane.resize(at + frame->header.blocksize);
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            plane[at + i] = static_cast<float>(buffer[c][i]) * scale;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
{
    auto* reader = static_cast<FlacReader*>(data);
    // libFLAC passes STREAMINFO by default. Vorbis comments only arrive because FlacOpen asks for
    // them with set_metadata_respond.
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
        reader->channels = static_cast<int>(block->data.stream_info.channels);
        reader->bits = block->data.stream_info.bits_per_sample;
        reader->rate = static_cast<long>(block->data.stream_info.sample_rate);
        reader->totalFrames = block->data.stream_info.total_samples;
    } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        const auto& comments = block->data.vorbis_comment;
        // Each entry is copied by its stated length.
        for (FLAC__uint32 i = 0; i < comments.num_comments; ++i)
            reader->comments.emplace_back(reinterpret_cast<const char*>(comments.comments[i].entry),
                                          comments.comments[i].length);
    }
}

// Decoding goes on after the error.
void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
{
    // A damaged frame is skipped, as FFmpeg skips it.
}

// The value of the first comment named `name` (any letter case), or null.
const std::string* Comment(const FlacReader& reader, const char* name)
{
    // An entry matches only if the name is followed directly by '='. For name "TITLE",
    // "Title=Song" matches but "TITLES=x" does not. The whole entry is returned, so callers skip
    // the name and '='.
    const std::size_t length = std::strlen(name);
    for (const std::string& entry : reader.comments)
        if (entry.size() > length && entry[length] == '=' && strncasecmp(entry.c_str(), name, length) == 0)
            return &entry;
    return nullptr;
}

// The source's tags that the job's comments (the command line's) do not
// hold yet, under the names FFmpeg would have given them.
void CarryOverTags(const FlacReader& reader, vorbis_comment* comments)
{
    // Null means the job keeps no comments, so there is nothing to fill.
    if (comments == nullptr)
        return;
    const struct {
        const char* vorbisName;
        const char* sources[2];
    } tags[] = {{"title", {"TITLE", nullptr}},         {"artist", {"ARTIST", nullptr}},
                {"album", {"ALBUM", nullptr}},         {"date", {"DATE", "YEAR"}},
                {"genre", {"GENRE", nullptr}},         {"tracknumber", {"TRACKNUMBER", "TRACK"}},
                {"comment", {"COMMENT", "DESCRIPTION"}}};
    for (const auto& tag : tags) {
        // A tag the command line already set wins over the file's.
        if (vorbis_comment_query_count(comments, tag.vorbisName) > 0)
            continue;
        // Sources are tried in order, so DATE is taken before YEAR. A source with an empty value
        // such as "DATE=" fails the size check, and the next one is tried.
        for (const char* source : tag.sources) {
            const std::string* entry = source != nullptr ? Comment(reader, source) : nullptr;
            if (entry != nullptr && entry->size() > std::strlen(source) + 1) {
                vorbis_comment_add_tag(comments, tag.vorbisName, entry->c_str() + std::strlen(source) + 1);
                break;
            }
        }
    }
}

// FLAC's speakers for each channel count, unless the file names its own.
std::uint32_t ChannelMask(const FlacReader& reader)
{
    // strtoul with base 0 takes decimal, or hex written with 0x.
    if (const std::string* named = Comment(reader, "WAVEFORMATEXTENSIBLE_CHANNEL_MASK"))
        return static_cast<std::uint32_t>(std::strtoul(named->c_str() + named->find('=') + 1, nullptr, 0));
    // Indexed by channel count. Zero channels and more than eight give mask 0.
    static const std::uint32_t kMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
    return reader.channels <= 8 ? kMasks[reader.channels] : 0;
}

void FreeReader(FlacReader* reader)
{
    // The decoder is null when FLAC__stream_decoder_new failed in FlacOpen.
    if (reader->decoder != nullptr)
        FLAC__stream_decoder_delete(reader->decoder);
    delete reader;
}

long ReadFlacSamples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<FlacReader*>(readerState);
    // The lambda is the refill step handed to Deliver. At end of stream or on a failed step it
    // marks the reader failed but still returns true once, so only the following call returns
    // false.
    return reader->pending.Deliver(buffers, frames, [reader] {
        if (reader->failed)
            return false;
        if (FLAC__stream_decoder_get_state(reader->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM ||
            !FLAC__stream_decoder_process_single(reader->decoder))
            reader->failed = true;
        return true;
    });
}

}  // namespace

// Only the first bytes are checked. FlacOpen's content probe settles whether the file really is
// FLAC.
int FlacIdentify(const unsigned char* buf, int len)
{
    // FLAC behind an ID3v2 tag too: the open function asks what follows it.
    return len >= 4 && (std::memcmp(buf, "fLaC", 4) == 0 || std::memcmp(buf, "ID3", 3) == 0);
}

int FlacOpen(std::FILE* in, EncoderSettings* settings, const unsigned char*, int)
{
    // A pipe cannot go back to the bytes already read: FFmpeg's row reads it.
    if (fseeko(in, 0, SEEK_SET) != 0)
        return 0;
    const char* kind = DemuxerByContent(in);
    // The probe reads from the file, so it is rewound again before libFLAC starts.
    if (kind == nullptr || std::strcmp(kind, "flac") != 0 || fseeko(in, 0, SEEK_SET) != 0)
        return 0;
    auto* reader = new FlacReader;
    reader->in = in;
    reader->decoder = FLAC__stream_decoder_new();
    bool opened = reader->decoder != nullptr;
    if (opened) {
        FLAC__stream_decoder_set_metadata_respond(reader->decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        opened = FLAC__stream_decoder_init_stream(reader->decoder, Read, Seek, Tell, Length, AtEnd, Write, Metadata,
                                                  Error, reader) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
                 FLAC__stream_decoder_process_until_end_of_metadata(reader->decoder);
    }
    // Rejects streams whose STREAMINFO could not drive Write: no channels, no rate, or a depth
    // outside 4..32.
    opened = opened && reader->channels > 0 && reader->rate > 0 && reader->bits >= 4 && reader->bits <= 32;
    if (opened) {
        reader->pending.planes.assign(static_cast<std::size_t>(reader->channels), {});
        // The first frame: a file that gives none goes to FFmpeg's row to be refused.
        while (opened && reader->pending.planes[0].empty()) {
            opened = FLAC__stream_decoder_process_single(reader->decoder) &&
                     FLAC__stream_decoder_get_state(reader->decoder) != FLAC__STREAM_DECODER_END_OF_STREAM;
        }
        // A file whose only frame also reached the end of stream still opens, because its samples
        // arrived.
        opened = opened || !reader->pending.planes[0].empty();
    }
    if (!opened) {
        FreeReader(reader);
        // Rewinds so the next row reads from the start.
        fseeko(in, 0, SEEK_SET);
        return 0;
    }
    settings->channels = reader->channels;
    settings->rate = reader->rate;
    settings->channelMask = ChannelMask(*reader);
    settings->totalFrames = static_cast<long>(reader->totalFrames);
    const std::string layout = std::to_string(reader->channels) + " channels";
    // The slots are built from the WAV order for this channel count and the mask just chosen. The
    // layout text only says how many channels there are.
    reader->pending.slots = ChannelSlots(reader->channels, WavChannelOrder(reader->channels, static_cast<std::uint32_t>(settings->channelMask)),
                                 layout.c_str());
    CarryOverTags(*reader, settings->comments);
    // From here on the job pulls samples through read_samples with readerState, until
    // CloseFlacReader.
    settings->read_samples = ReadFlacSamples;
    settings->readerState = reader;
    return 1;
}

void CloseFlacReader(void* readerState)
{
    // A null state is ignored.
    if (readerState != nullptr)
        FreeReader(static_cast<FlacReader*>(readerState));
}
