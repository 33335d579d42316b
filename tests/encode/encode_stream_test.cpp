// The Vorbis driver end to end: real libvorbis, output checked by decoding it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/comments.h"
#include "encode/encode_job.h"
#include "encode/encode_stream.h"
#include "encode/reports.h"
#include "encode_test_support.h"
#include "ogg_decode.h"
#include "vorbis_refusal.h"

using namespace fixtures;

namespace {

// What the driver reported, in call order.
std::vector<std::string> Calls;
// -1 means on_finish never ran; each Encoding resets both values.
long FinishFrames = -1;
long FinishBytes = -1;

void OnStart(const char*, const char*, float) { Calls.push_back("start"); }
void OnProgress(const char*, long, long, double) { Calls.push_back("progress"); }
// Keeps the frame and byte totals the driver gives at the end; tests compare them with the input
// length and the file size.
void OnFinish(const char*, double, long, long frames, long bytes)
{
    Calls.push_back("finish");
    FinishFrames = frames;
    FinishBytes = bytes;
}
void OnError(const char* message) { Calls.push_back(std::string("error: ") + message); }

// An input opened from `bytes`, encoded into `outputPath` (or `output`).
class Encoding {
public:
    // Every callback goes to the shared recorders, which are cleared here so each Encoding starts
    // a fresh call record. Only one Encoding may be checked at a time.
    explicit Encoding(const Bytes& bytes) : m_Input(bytes)
    {
        Calls.clear();
        FinishFrames = FinishBytes = -1;
        // The comment list is set up before the settings point at it, and the destructor clears
        // it.
        vorbis_comment_init(&m_Comments);
        EncoderSettings& s = m_Input.settings;
        s.comments = &m_Comments;
        s.serial = 1234;
        s.on_start = OnStart;
        s.on_progress = OnProgress;
        s.on_finish = OnFinish;
        s.on_error = OnError;
        s.quality = 0.3f;
        s.inputName = "in.wav";
        s.outputName = "out.ogg";
    }
    ~Encoding() { vorbis_comment_clear(&m_Comments); }

    bool Opened() const { return m_Input.format != nullptr; }
    EncoderSettings& Settings() { return m_Input.settings; }
    vorbis_comment& Comments() { return m_Comments; }

    int Run(std::FILE* output)
    {
        m_Input.settings.output = output;
        return EncodeStream(&m_Input.settings);
    }

    // Opening by path with "wb" creates the file even when the stream is refused, so tests can
    // read back an empty output.
    int RunTo(const std::string& path)
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        const int result = Run(out);
        std::fclose(out);
        return result;
    }

private:
    OpenedInput m_Input;
    vorbis_comment m_Comments;
};

struct FormatCase {
    const char* name;
    Bytes file;
    int channels;
    long rate;
    long frames;
    // Decoded by the project's own reader; this is the reference the round-trip correlation is
    // measured against.
    std::vector<std::vector<float>> input;  // what the reader delivers
};

// The bytes are opened twice: `in` is read through once to count frames, which uses up its reader,
// so a second OpenedInput supplies the samples.
FormatCase Case(const char* name, Bytes file)
{
    OpenedInput in(file);
    return {name, file, in.settings.channels, in.settings.rate, static_cast<long>(in.ReadAll()[0].size()),
            OpenedInput(file).ReadAll()};
}

Bytes ToneWav(int channels, std::uint32_t rate, long frames)
{
    WavSpec spec;
    spec.channels = channels;
    spec.rate = rate;
    spec.samples = Pcm16Le(Tone(frames, rate, channels == 1 ? std::vector<double>{440} : std::vector<double>{440, 660}));
    return WavFile(spec);
}

Bytes ToneWav8Mono(long frames)
{
    WavSpec spec;
    spec.channels = 1;
    spec.bits = 8;
    spec.rate = 11025;
    for (std::int16_t s : Tone(frames, 11025, {300}))
        spec.samples.push_back(static_cast<unsigned char>((s >> 8) + 128));
    return WavFile(spec);
}

Bytes ToneAifc(long frames)
{
    AiffSpec spec;
    spec.aifc = true;
    spec.rate = 22050;
    spec.samples = Pcm16Be(Tone(frames, 22050, {440, 660}));
    return AiffFile(spec);
}

class EncodeFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Same length, channels and rate after a round trip, and the tone is still
// there in the right channel.
TEST_P(EncodeFormatTest, DecodesToTheSameTone)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    ConsoleCapture console;
    Encoding encoding(c.file);
    ASSERT_TRUE(encoding.Opened());
    ASSERT_EQ(encoding.RunTo(dir.File("out.ogg")), 0);

    const DecodedOgg ogg = DecodeOgg(dir.File("out.ogg"));
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.channels, c.channels);
    EXPECT_EQ(ogg.rate, c.rate);
    EXPECT_EQ(ogg.pcmTotal, c.frames);
    ASSERT_EQ(static_cast<long>(ogg.samples[0].size()), c.frames);
    for (std::size_t ch = 0; ch < c.input.size(); ++ch)
        EXPECT_GT(Correlation(ogg.samples[ch], c.input[ch]), 0.95) << "channel " << ch;
    if (c.channels == 2) {
        // The stereo channels carry different tones, so decoded left following the right input
        // (|r| ≥ 0.2) means the channels were swapped or mixed.
        EXPECT_LT(std::abs(Correlation(ogg.samples[0], c.input[1])), 0.2) << "channels swapped or mixed";
    }
    EXPECT_EQ(FinishFrames, c.frames);
    EXPECT_EQ(Calls.front(), "start");
    EXPECT_EQ(Calls.back(), "finish");
}

// 88200 + 77 = 88277 frames is 86 full 1024-frame blocks plus 213, so a short final block is
// encoded. The extensible rows use the WAV subformat codes 1 (integer PCM) and 3 (IEEE float).
INSTANTIATE_TEST_SUITE_P(Inputs, EncodeFormatTest,
                         ::testing::Values(Case("Wav16Stereo44100", ToneWav(2, 44100, 88200 + 77)),
                                           Case("Wav8Mono11025", ToneWav8Mono(20000)),
                                           Case("Aifc16Stereo22050", ToneAifc(30000)),
                                           Case("Extensible24Stereo48000",
                                                WavWithFmt(ExtensibleFmt(2, 48000, 24, 24, 1),
                                                           Pcm24Le(Tone(30000, 48000, {440, 660})))),
                                           Case("ExtensibleFloat3Channels",
                                                WavWithFmt(ExtensibleFmt(3, 44100, 32, 32, 3),
                                                           Float32Le(Tone(30000, 44100, {440, 660, 1000}))))),
                         RowName());

TEST(EncodeStream, ReportsProgressEveryTenPacketsOrSo)
{
    TempDir dir;
    Encoding encoding(ToneWav(1, 44100, 441000));
    ASSERT_EQ(encoding.RunTo(dir.File("out.ogg")), 0);
    // About one packet per 1024-frame block: 431 blocks give some 40 reports.
    const auto progress = std::count(Calls.begin(), Calls.end(), "progress");
    EXPECT_GE(progress, 30);
    EXPECT_LE(progress, 50);
    EXPECT_EQ(FinishFrames, 441000);
    EXPECT_GT(FinishBytes, 0);
    // FinishBytes counts data pages only, so it stays below the size of the whole file.
    EXPECT_LT(FinishBytes, static_cast<long>(fixtures::ReadFile(dir.File("out.ogg")).size()))
        << "header pages are not counted";
}

TEST(EncodeStream, WritesTheCommentListIntoTheHeader)
{
    TempDir dir;
    Encoding encoding(ToneWav(2, 44100, 4410));
    EncodeJobRequest texts;
    // The title is given as CP949 bytes. The expected list below holds its UTF-8 form, together
    // with the order and key case the comments come out in.
    texts.title = "\xBE\xC8\xB3\xE7";
    texts.date = "2024";
    texts.encodedBy = "kim";
    texts.genre = "speech";
    // The list Encoding initialised is cleared before BuildComments writes the new texts into it.
    vorbis_comment_clear(&encoding.Comments());
    BuildComments(&encoding.Comments(), texts, "CP949");
    ASSERT_EQ(encoding.RunTo(dir.File("out.ogg")), 0);
    const DecodedOgg ogg = DecodeOgg(dir.File("out.ogg"));
    EXPECT_EQ(ogg.comments, (std::vector<std::string>{"genre=speech", "title=\xEC\x95\x88\xEB\x85\x95",
                                                      "date=2024", "ENCODED_BY=kim"}));
    // The vendor string comes from libvorbis itself, not from the texts.
    EXPECT_NE(ogg.vendor.find("Xiph.Org libVorbis"), std::string::npos) << ogg.vendor;
}

TEST(EncodeStream, EmptyInputGivesAValidStreamOfNoFrames)
{
    TempDir dir;
    WavSpec empty;
    // A WAV with a header and no samples still has to produce a stream that decodes to zero
    // frames.
    Encoding encoding(WavFile(empty));
    ASSERT_EQ(encoding.RunTo(dir.File("out.ogg")), 0);
    EXPECT_EQ(FinishFrames, 0);
    const DecodedOgg ogg = DecodeOgg(dir.File("out.ogg"));
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.pcmTotal, 0);
}

TEST(EncodeStream, RefusesMoreThan255ChannelsBeforeWritingAnything)
{
    TempDir dir;
    ConsoleCapture console;
    WavSpec many;
    many.channels = 256;
    // 256 channels × 2 bytes × 10 frames of silence.
    many.samples = Bytes(256 * 2 * 10, 0);
    Encoding refused(WavFile(many));
    EXPECT_EQ(refused.RunTo(dir.File("256.ogg")), 1);
    // The channel check comes before on_start, so no callback fires and the output stays empty. At
    // 255, the most a one-byte channel count can hold, encoding succeeds.
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(fixtures::ReadFile(dir.File("256.ogg")).empty());
    EXPECT_EQ(console.Text(), "255 channels should be enough for anyone. (Sorry, vorbis doesn't support more)\n");

    many.channels = 255;
    many.samples = Bytes(255 * 2 * 10, 0);
    Encoding accepted(WavFile(many));
    EXPECT_EQ(accepted.RunTo(dir.File("255.ogg")), 0);
    EXPECT_EQ(DecodeOgg(dir.File("255.ogg")).channels, 255);
}

TEST(EncodeStream, RejectedModeSetupLeavesAnEmptyOutputAndNoFinish)
{
    TempDir dir;
    ConsoleCapture console;
    Encoding encoding(ToneWav(2, 44100, 4410));
    // -0.2 is below the quality range libvorbis accepts, so mode setup is refused.
    encoding.Settings().quality = -0.2f;
    EXPECT_EQ(encoding.RunTo(dir.File("out.ogg")), 1);
    // on_start fires before mode setup; a refused mode gives no error callback and no finish.
    EXPECT_EQ(Calls, std::vector<std::string>{"start"});
    EXPECT_EQ(console.Text(), "Mode initialisation failed: invalid parameters for quality\n");
    EXPECT_TRUE(fixtures::ReadFile(dir.File("out.ogg")).empty());
}

// A rate the library has no mode for is named as such, not as a bad quality.
TEST(EncodeStream, RefusedSampleRateIsNamed)
{
    // 0 Hz and 400000 Hz have no mode; the message names the rate rather than the quality.
    for (const std::uint32_t rate : {0u, 400000u}) {
        TempDir dir;
        ConsoleCapture console;
        Encoding encoding(ToneWav(2, rate, 4410));
        EXPECT_EQ(encoding.RunTo(dir.File("out.ogg")), 1);
        EXPECT_EQ(console.Text(), "Mode initialisation failed: unsupported sample rate " + std::to_string(rate) + " Hz\n");
    }
}

// A refusal of the set-up after the mode fails the stream as a refused mode
// does: nothing runs on a half-made encoder.
TEST(EncodeStream, RefusedSetUpOrAnalysisInitFailsLikeARejectedMode)
{
    // Each knob makes one init step fail. It is reset straight after the run so later encodes
    // work. The console text matches that of a refused quality.
    for (std::atomic<bool>* knob : {&vorbis_refusal::setupInit, &vorbis_refusal::analysisInit}) {
        TempDir dir;
        ConsoleCapture console;
        Encoding encoding(ToneWav(2, 44100, 4410));
        *knob = true;
        const int result = encoding.RunTo(dir.File("out.ogg"));
        *knob = false;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Calls, std::vector<std::string>{"start"});
        EXPECT_EQ(console.Text(), "Mode initialisation failed: invalid parameters for quality\n");
        EXPECT_TRUE(fixtures::ReadFile(dir.File("out.ogg")).empty());
    }
}

// An output that accepts `limit` bytes, then refuses every write.
std::FILE* LimitedOutput(long* limit)
{
    cookie_io_functions_t io{};
    // Returns 0 (nothing written) once a write is larger than the remaining budget. Otherwise it
    // takes the size off the budget held in the cookie.
    io.write = [](void* cookie, const char*, std::size_t size) -> ssize_t {
        auto* left = static_cast<long*>(cookie);
        if (*left < static_cast<long>(size))
            return 0;  // nothing written (glibc mishandles -1 here)
        *left -= static_cast<long>(size);
        return static_cast<ssize_t>(size);
    };
    std::FILE* out = fopencookie(limit, "wb", io);
    // Without buffering, every fwrite reaches the callback at once, so the failure lands on the
    // exact page that crosses the budget.
    std::setvbuf(out, nullptr, _IONBF, 0);
    return out;
}

TEST(EncodeStream, WriteFailuresGoThroughOnErrorAndStillFinish)
{
    const Bytes input = ToneWav(2, 44100, 44100);
    TempDir dir;
    Encoding whole(input);
    ASSERT_EQ(whole.RunTo(dir.File("whole.ogg")), 0);
    // File size minus the data bytes reported at finish gives the size of the header pages, which
    // is the budget that lets exactly the headers through below.
    const long headerBytes = static_cast<long>(fixtures::ReadFile(dir.File("whole.ogg")).size()) - FinishBytes;

    long noRoom = 0;
    Encoding header(input);
    std::FILE* out = LimitedOutput(&noRoom);
    // A budget of 0 fails the first header write: on_error is called, finish still runs, and the
    // result is 1.
    EXPECT_EQ(header.Run(out), 1);
    std::fclose(out);
    EXPECT_EQ(Calls, (std::vector<std::string>{"start", "error: Failed writing header to output stream\n", "finish"}));

    long headersOnly = headerBytes;
    Encoding data(input);
    out = LimitedOutput(&headersOnly);
    EXPECT_EQ(data.Run(out), 1);
    std::fclose(out);
    ASSERT_GE(Calls.size(), 3u);
    EXPECT_EQ(Calls.front(), "start");
    EXPECT_EQ(std::vector<std::string>(Calls.end() - 2, Calls.end()),
              (std::vector<std::string>{"error: Failed writing data to output stream\n", "finish"}));
    // The budget is used up by the headers, so the first data page fails and finish reports 0 data
    // bytes.
    EXPECT_EQ(FinishBytes, 0) << "the first data page failed";
}

}  // namespace
