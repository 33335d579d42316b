// The FLAC (libFLAC) and MP3 (libmpg123) rows of the input table against
// FFmpeg's own decode of the same file: the same frames, one by one, and
// the same values within a decoder's rounding. MP3 files with and without
// a LAME/Xing header, VBR, mono at 22.05 kHz and one cut short cover the
// encoder delay and padding that FFmpeg removes. Files whose tags only
// FFmpeg names as it does stay with FFmpeg's row.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/input_format.h"
#include "fixtures/encode/audio_fixtures.h"

namespace {

struct OwnCase {
    const char* name;
    const char* file;
    std::string make;  // shell command; {in} is a sox-made WAV, {out} the file
    const char* row;
    int channels;
    long rate;
    double tolerance;  // largest difference from FFmpeg's sample values
};

void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    return text;
}

// FFmpeg's decode as interleaved float samples.
std::vector<float> FfmpegDecode(const std::string& path)
{
    std::vector<float> samples;
    std::FILE* pipe = popen(("ffmpeg -v error -i '" + path + "' -f f32le -").c_str(), "r");
    if (pipe == nullptr)
        return samples;
    float block[4096];
    std::size_t got;
    while ((got = std::fread(block, sizeof(float), 4096, pipe)) > 0)
        samples.insert(samples.end(), block, block + got);
    pclose(pipe);
    return samples;
}

class OwnReaderTest : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnReaderTest, GivesWhatFfmpegDecodes)
{
    const OwnCase& c = GetParam();
    const fixtures::TempDir dir;
    const std::string wav = dir.File("in.wav"), file = dir.File(c.file);
    const std::string make = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                             " -b 16 '" + wav + "' synth 1.37 sine 440 sine 660 gain -3 && " +
                             Replace(Replace(c.make, "{in}", "'" + wav + "'"), "{out}", "'" + file + "'");
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::vector<float> reference = FfmpegDecode(file);
    ASSERT_FALSE(reference.empty());

    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EncoderSettings settings;
    settings.quality = 0.3f;
    settings.inputName = file.c_str();
    const InputFormat* format = OpenAudioFile(in, &settings);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->shortName, c.row);
    ASSERT_EQ(settings.channels, c.channels);
    EXPECT_EQ(settings.rate, c.rate);
    std::vector<float> got;
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(c.channels), std::vector<float>(1000));
    std::vector<float*> buffers;
    for (auto& plane : planes)
        buffers.push_back(plane.data());
    long n;
    while ((n = settings.read_samples(settings.readerState, buffers.data(), 1000)) > 0)
        for (long i = 0; i < n; ++i)
            for (auto& plane : planes)
                got.push_back(plane[static_cast<std::size_t>(i)]);
    format->close(settings.readerState);
    std::fclose(in);

    ASSERT_EQ(got.size(), reference.size()) << "frames: " << got.size() / c.channels << " against FFmpeg's "
                                            << reference.size() / c.channels;
    double largest = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(got[i]) - reference[i]));
    std::printf("%s: %zu frames, largest difference %.3g\n", c.name, got.size() / c.channels, largest);
    EXPECT_LE(largest, c.tolerance);
}

const std::string kCut = " && head -c $(( $(stat -c %s {out}) / 2 )) {out} > {out}.cut && mv {out}.cut {out}";

INSTANTIATE_TEST_SUITE_P(
    Files, OwnReaderTest,
    ::testing::Values(
        OwnCase{"Flac16", "t.flac", "ffmpeg -v error -i {in} {out}", "flac", 2, 44100, 0.0},
        OwnCase{"Flac24", "t.flac", "sox {in} -b 24 {out}", "flac", 2, 48000, 0.0},
        OwnCase{"FlacCut", "t.flac", "ffmpeg -v error -i {in} {out}" + kCut, "flac", 2, 44100, 0.0},
        OwnCase{"Mp3Lame", "t.mp3", "ffmpeg -v error -i {in} -b:a 192k {out}", "mp3", 2, 44100, 1e-5},
        OwnCase{"Mp3Vbr", "t.mp3", "ffmpeg -v error -i {in} -q:a 2 {out}", "mp3", 2, 44100, 1e-5},
        OwnCase{"Mp3NoXing", "t.mp3", "ffmpeg -v error -i {in} -write_xing 0 -id3v2_version 0 {out}", "mp3", 2, 44100,
                1e-5},
        OwnCase{"Mp3Mono22k", "t.mp3", "ffmpeg -v error -i {in} {out}", "mp3", 1, 22050, 1e-5},
        // Only ID3v1, whose genre number FFmpeg names: its row reads the file.
        OwnCase{"Mp3Id3v1Only", "t.mp3", "ffmpeg -v error -i {in} -id3v2_version 0 {out} && printf 'TAG%-125s' x >> {out}",
                "ffmpeg", 2, 44100, 0.0},
        OwnCase{"Mp3Cut", "t.mp3", "ffmpeg -v error -i {in} {out}" + kCut, "mp3", 2, 44100, 1e-5}),
    [](const ::testing::TestParamInfo<OwnCase>& row) { return std::string(row.param.name); });

}  // namespace
