// MP3 files read by libmpg123, without FFmpeg's libraries: those cost a
// converter job more memory than everything else it does. mpg123 removes
// the encoder delay and padding that a LAME/Xing header tells, as FFmpeg
// does. An MP3 file that mpg123 cannot open or that gives no sound goes on
// to the FFmpeg row, which refuses it with FFmpeg's reason.
#include <mpg123.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encode/channel_order.h"
#include "encode/ffmpeg_demuxer.h"
#include "encode/input_format.h"

namespace {

constexpr std::size_t kPadding = 2 * 2881;  // two of the longest MPEG audio frames

struct Mp3Reader {
    mpg123_handle* handle = nullptr;
    std::FILE* in = nullptr;
    int channels = 0;
    bool ended = false;
    // Zero bytes handed out after the file's end, so that a last frame cut
    // short is decoded as FFmpeg decodes it (its missing bits zero), not dropped.
    std::size_t padding = kPadding;
    std::vector<float> pending;  // interleaved
    std::size_t pendingUsed = 0; // frames
};

mpg123_ssize_t ReadBytes(void* handle, void* to, std::size_t count)
{
    auto* reader = static_cast<Mp3Reader*>(handle);
    const std::size_t got = std::fread(to, 1, count, reader->in);
    if (got == 0 && std::ferror(reader->in))
        return -1;
    if (got == 0 && reader->padding > 0) {
        const std::size_t zeros = std::min(count, reader->padding);
        std::memset(to, 0, zeros);
        reader->padding -= zeros;
        return static_cast<mpg123_ssize_t>(zeros);
    }
    return static_cast<mpg123_ssize_t>(got);
}

off_t SeekBytes(void* handle, off_t offset, int whence)
{
    auto* reader = static_cast<Mp3Reader*>(handle);
    reader->padding = kPadding;
    return fseeko(reader->in, offset, whence) == 0 ? ftello(reader->in) : -1;
}

void FreeReader(Mp3Reader* reader)
{
    if (reader->handle != nullptr) {
        mpg123_close(reader->handle);
        mpg123_delete(reader->handle);
    }
    delete reader;
}

// Decodes the next piece onto `pending`; false at the end or when mpg123 cannot go on.
bool DecodeMore(Mp3Reader* reader)
{
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(reader->handle, &frame, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK)
            return false;
        if (bytes == 0)
            continue;
        const auto* samples = reinterpret_cast<const float*>(audio);
        reader->pending.insert(reader->pending.end(), samples, samples + bytes / sizeof(float));
        return true;
    }
}

const mpg123_text* TextFrame(const mpg123_id3v2& tag, const char* id)
{
    // The last one counts, as with FFmpeg's dictionary.
    const mpg123_text* found = nullptr;
    for (std::size_t i = 0; i < tag.texts; ++i)
        if (std::memcmp(tag.text[i].id, id, 4) == 0 && tag.text[i].text.fill > 1)
            found = &tag.text[i];
    return found;
}

// Tags that only FFmpeg names as it does: ID3v1 (whose genre is a number
// into FFmpeg's list of names) without ID3v2, or an ID3v2 genre given by
// such a number, "(17)" or "17". Such a file goes to the FFmpeg row.
bool TagsNeedFfmpeg(mpg123_handle* handle)
{
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if ((mpg123_meta_check(handle) & MPG123_ID3) == 0 || mpg123_id3(handle, &v1, &v2) != MPG123_OK)
        return false;
    // mpg123 gives an empty ID3v2 record when the file has none.
    if (v2 == nullptr || v2->texts + v2->comments + v2->extras == 0)
        return v1 != nullptr && std::memcmp(v1->tag, "TAG", 3) == 0;
    const mpg123_text* genre = TextFrame(*v2, "TCON");
    return genre != nullptr && (genre->text.p[0] == '(' || (genre->text.p[0] >= '0' && genre->text.p[0] <= '9'));
}

// The source's tags that the job's comments (the command line's) do not
// hold yet: ID3v2's text frames, which mpg123 gives as UTF-8.
void CarryOverTags(mpg123_handle* handle, vorbis_comment* comments)
{
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (comments == nullptr || (mpg123_meta_check(handle) & MPG123_ID3) == 0 ||
        mpg123_id3(handle, &v1, &v2) != MPG123_OK)
        return;
    std::vector<std::pair<const char*, std::string>> found;
    if (v2 != nullptr) {
        const struct {
            const char* vorbisName;
            const char* ids[2];
        } frames[] = {{"title", {"TIT2", nullptr}}, {"artist", {"TPE1", nullptr}}, {"album", {"TALB", nullptr}},
                      {"date", {"TDRC", "TYER"}},   {"genre", {"TCON", nullptr}},  {"tracknumber", {"TRCK", nullptr}}};
        for (const auto& frame : frames)
            for (const char* id : frame.ids)
                if (const mpg123_text* text = id != nullptr ? TextFrame(*v2, id) : nullptr) {
                    found.emplace_back(frame.vorbisName, text->text.p);
                    break;
                }
        // A COMM frame without description, or a TXXX frame described
        // "comment" (as ffmpeg writes it): FFmpeg names both "comment".
        for (std::size_t i = 0; i < v2->comments; ++i)
            if (v2->comment_list[i].description.fill <= 1 && v2->comment_list[i].text.fill > 1)
                found.emplace_back("comment", v2->comment_list[i].text.p);
        for (std::size_t i = 0; i < v2->extras; ++i)
            if (v2->extra[i].description.fill > 1 && strcasecmp(v2->extra[i].description.p, "comment") == 0 &&
                v2->extra[i].text.fill > 1)
                found.emplace_back("comment", v2->extra[i].text.p);
    }
    for (const auto& [name, value] : found)
        if (!value.empty() && vorbis_comment_query_count(comments, name) == 0)
            vorbis_comment_add_tag(comments, name, value.c_str());
}

long ReadMp3Samples(void* readerState, float** buffers, int frames)
{
    auto* reader = static_cast<Mp3Reader*>(readerState);
    const auto channels = static_cast<std::size_t>(reader->channels);
    const std::size_t wanted = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    auto available = [&] { return reader->pending.size() / channels - reader->pendingUsed; };
    while (available() < wanted && !reader->ended) {
        if (reader->pendingUsed > 0) {
            reader->pending.erase(reader->pending.begin(),
                                  reader->pending.begin() + static_cast<std::ptrdiff_t>(reader->pendingUsed * channels));
            reader->pendingUsed = 0;
        }
        reader->ended = !DecodeMore(reader);
    }
    const std::size_t n = std::min(wanted, available());
    const float* from = reader->pending.data() + reader->pendingUsed * channels;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            buffers[c][i] = from[i * channels + c];
    reader->pendingUsed += n;
    return static_cast<long>(n);
}

}  // namespace

int Mp3Identify(const unsigned char* buf, int len)
{
    // An ID3v2 tag or an MPEG audio frame's sync; the open function checks the rest.
    return len >= 3 && (std::memcmp(buf, "ID3", 3) == 0 || (buf[0] == 0xFF && (buf[1] & 0xE0) == 0xE0));
}

int Mp3Open(std::FILE* in, EncoderSettings* settings, const unsigned char*, int)
{
    // A pipe cannot go back to the bytes already read: FFmpeg's row reads it.
    if (fseeko(in, 0, SEEK_SET) != 0)
        return 0;
    const char* kind = DemuxerByContent(in);
    if (kind == nullptr || std::strcmp(kind, "mp3") != 0 || fseeko(in, 0, SEEK_SET) != 0)
        return 0;
    auto* reader = new Mp3Reader;
    reader->in = in;
    int error = MPG123_OK;
    reader->handle = mpg123_new(nullptr, &error);
    bool opened = reader->handle != nullptr;
    if (opened) {
        mpg123_param(reader->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0);
        mpg123_param(reader->handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
        mpg123_format_none(reader->handle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(reader->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        opened = mpg123_replace_reader_handle(reader->handle, ReadBytes, SeekBytes, nullptr) == MPG123_OK &&
                 mpg123_open_handle(reader->handle, reader) == MPG123_OK;
    }
    long rate = 0;
    int encoding = 0;
    mpg123_frameinfo info{};
    opened = opened && mpg123_getformat(reader->handle, &rate, &reader->channels, &encoding) == MPG123_OK &&
             mpg123_info(reader->handle, &info) == MPG123_OK && info.layer == 3 && reader->channels > 0 &&
             encoding == MPG123_ENC_FLOAT_32;
    // The first samples: a file that gives none goes to FFmpeg's row to be refused.
    while (opened && reader->pending.empty())
        opened = DecodeMore(reader);
    opened = opened && !TagsNeedFfmpeg(reader->handle);
    if (!opened) {
        FreeReader(reader);
        fseeko(in, 0, SEEK_SET);
        return 0;
    }
    settings->channels = reader->channels;
    settings->rate = rate;
    settings->channelMask = reader->channels == 1 ? 0x4 : 0x3;
    const off_t length = mpg123_length(reader->handle);
    settings->totalFrames = length > 0 ? static_cast<long>(length) : 0;
    CarryOverTags(reader->handle, settings->comments);
    settings->read_samples = ReadMp3Samples;
    settings->readerState = reader;
    return 1;
}

void CloseMp3Reader(void* readerState)
{
    if (readerState != nullptr)
        FreeReader(static_cast<Mp3Reader*>(readerState));
}
