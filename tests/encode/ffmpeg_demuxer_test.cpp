// The demuxer named by a file's first bytes, on files made by ffmpeg and sox
// at test time: the one FFmpeg's own probe picks for the same file, and none
// (the probe decides) for bytes that only look like a start.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "encode/ffmpeg_demuxer.h"
#include "encode/ffmpeg_library.h"
#include "fixtures/encode/audio_fixtures.h"

namespace {

using fixtures::Bytes;

// Returns "(cannot open)" if the file will not open, and "" when DemuxerByContent names nothing;
// in the tables "" means the kind is left to FFmpeg's probe.
std::string NamedBy(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return "(cannot open)";
    const char* name = DemuxerByContent(in);
    std::fclose(in);
    return name != nullptr ? name : "";
}

// The demuxer FFmpeg's probe chooses for the file.
const AVInputFormat* ProbedBy(const FfmpegLibrary& av, const std::string& path)
{
    // No format is forced, so libavformat probes. Demuxer descriptors are static in libavformat,
    // so `chosen` stays valid after the context is closed.
    AVFormatContext* format = nullptr;
    if (av.avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    const AVInputFormat* chosen = format->iformat;
    av.avformat_close_input(&format);
    return chosen;
}

struct KindCase {
    const char* name;
    const char* file;
    std::string make;  // shell command; {in} is a WAV source, {out} the file
    const char* demuxer;
};

class DemuxerByContentTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DemuxerByContentTest, NamesTheDemuxerFfmpegsProbeChooses)
{
    const KindCase& c = GetParam();
    const fixtures::TempDir dir;
    std::string make = c.make;
    // Each placeholder is replaced with a single-quoted path. The inner loop repeats because {out}
    // appears several times in the tag command.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", dir.File("s.wav")},
                                     std::pair<std::string, std::string>{"{out}", dir.File(c.file)}})
        for (std::size_t at; (at = make.find(key)) != std::string::npos;)
            make.replace(at, key.size(), "'" + value + "'");
    // sox makes half a second of 44.1 kHz, 16-bit stereo 440 Hz sine as the source for every case.
    const std::string source = "sox -n -r 44100 -c 2 -b 16 '" + dir.File("s.wav") + "' synth 0.5 sine 440";
    ASSERT_EQ(std::system((source + " && " + make).c_str()), 0) << make;

    std::string library, reason;
    const FfmpegLibrary* av = LoadFfmpeg(&library, &reason);
    ASSERT_NE(av, nullptr) << library << ": " << reason;
    const std::string named = NamedBy(dir.File(c.file));
    EXPECT_EQ(named, c.demuxer);
    const AVInputFormat* probed = ProbedBy(*av, dir.File(c.file));
    ASSERT_NE(probed, nullptr);
    if (!named.empty()) {
        // The name is looked up in FFmpeg and compared as a pointer with the probe's choice, so
        // the two must be the same demuxer, not just similar names.
        EXPECT_EQ(av->av_find_input_format(named.c_str()), probed) << "the probe chose " << probed->name;
    }
}

// An ID3v2 tag of 2048 bytes (all padding) in front of {out}.raw.
const char* const kTagInFront =
    " && printf 'ID3\\003\\000\\000\\000\\000\\020\\000' > {out} && head -c 2048 /dev/zero >> {out} && cat {out}.raw >> {out}";

// The expected names are checked against the probe: MP2 has to come out as "mp3" and AIFC as
// "aiff" because that is what the probe picks for them. AC-3 and Sun .au are left to the probe.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DemuxerByContentTest,
    ::testing::Values(
        KindCase{"Flac", "t.flac", "ffmpeg -v error -i {in} {out}", "flac"},
        KindCase{"FlacBehindAnId3Tag", "t.flac",
                 std::string("ffmpeg -v error -i {in} -f flac {out}.raw") + kTagInFront, "flac"},
        KindCase{"Mp3WithId3", "t.mp3", "ffmpeg -v error -i {in} -c:a libmp3lame -metadata title=x {out}", "mp3"},
        KindCase{"Mp3Bare", "t.mp3", "ffmpeg -v error -i {in} -c:a libmp3lame -id3v2_version 0 -write_xing 0 {out}",
                 "mp3"},
        KindCase{"Mp2", "t.mp2", "ffmpeg -v error -i {in} -c:a mp2 -f mp2 {out}", "mp3"},
        KindCase{"Adts", "t.aac", "ffmpeg -v error -i {in} -c:a aac -f adts {out}", "aac"},
        KindCase{"OggOpus", "t.opus", "ffmpeg -v error -i {in} -c:a libopus {out}", "ogg"},
        KindCase{"M4a", "t.m4a", "ffmpeg -v error -i {in} -c:a aac {out}", "mov"},
        KindCase{"Webm", "t.webm", "ffmpeg -v error -i {in} -c:a libopus {out}", "matroska"},
        KindCase{"Mkv", "t.mka", "ffmpeg -v error -i {in} -c:a flac {out}", "matroska"},
        KindCase{"Wma", "t.wma", "ffmpeg -v error -i {in} -c:a wmav2 {out}", "asf"},
        KindCase{"AdpcmWav", "t.wav", "ffmpeg -v error -i {in} -c:a adpcm_ima_wav {out}", "wav"},
        KindCase{"Rf64", "t.wav", "ffmpeg -v error -i {in} -rf64 always {out}", "wav"},
        KindCase{"Aifc", "t.aiff", "ffmpeg -v error -i {in} -c:a pcm_s16le {out}", "aiff"},
        // Kinds it leaves to the probe.
        KindCase{"Ac3", "t.ac3", "ffmpeg -v error -i {in} -c:a ac3 {out}", ""},
        KindCase{"Au", "t.au", "sox {in} {out}", ""}),
    [](const ::testing::TestParamInfo<KindCase>& row) { return std::string(row.param.name); });

// MPEG-1 layer III, 128 kb/s, 44.1 kHz: a frame of 417 bytes.
const Bytes kFrameHeader = {0xFF, 0xFB, 0x90, 0x00};

// Each frame is the 4-byte header plus 413 filler bytes, 417 in all, so a second header starts
// exactly where the first frame ends.
Bytes Frames(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), kFrameHeader.begin(), kFrameHeader.end());
        bytes.resize(bytes.size() + 413, 0x55);
    }
    return bytes;
}

struct BytesCase {
    const char* name;
    Bytes bytes;
    const char* demuxer;
};

class DemuxerByBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(DemuxerByBytesTest, NamesOnlyWhatTheBytesShow)
{
    const BytesCase& c = GetParam();
    const fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::WriteFile(dir.File("f"), c.bytes));
    EXPECT_EQ(NamedBy(dir.File("f")), c.demuxer);
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 10-byte ID3v2.4 header whose size field says 20 bytes of tag follow it.
const Bytes kId3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};  // 20 bytes of tag follow

// A lone frame followed by junk, junk behind a valid tag, a tag cut short (5 of its 20 bytes), a
// RIFF that is AVI rather than WAVE, and four bytes with nothing after them must all be left
// unnamed.
INSTANTIATE_TEST_SUITE_P(
    Starts, DemuxerByBytesTest,
    ::testing::Values(BytesCase{"TwoMpegFrames", Frames(2), "mp3"},
                      BytesCase{"OneMpegFrameThenJunk", Cat(Frames(1), Bytes(500, 0x3C)), ""},
                      BytesCase{"MpegFramesBehindATag", Cat(Cat(kId3, Bytes(20, 0)), Frames(2)), "mp3"},
                      BytesCase{"JunkBehindATag", Cat(Cat(kId3, Bytes(20, 0)), Bytes(900, 0x3C)), ""},
                      BytesCase{"ATagCutShort", Cat(kId3, Bytes(5, 0)), ""},
                      BytesCase{"RiffOfAnotherKind", Cat(Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, Bytes(100, 0)), ""},
                      BytesCase{"Text", Bytes(5000, 0x3C), ""},
                      BytesCase{"ShorterThanAnyStart", Bytes{'f', 'L', 'a', 'C'}, ""}),
    [](const ::testing::TestParamInfo<BytesCase>& row) { return std::string(row.param.name); });

}  // namespace
