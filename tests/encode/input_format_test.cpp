// Recognising WAV and AIFF files and reading their samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/console.h"
#include "encode/input_format.h"
#include "encode_test_support.h"
#include "fixtures/encode/audio_fixtures.h"

using namespace fixtures;

namespace {

// Builds a spec for a silent 16-bit WAV of `frames` frames, two bytes per sample: Wav16(1000)
// gives 1000 * 2 * 2 = 4000 zero bytes. Every other field keeps its WavSpec default, which rows
// such as Pcm16Stereo expect to read back as 44100 Hz.
WavSpec Wav16(int frames, int channels = 2)
{
    WavSpec spec;
    spec.channels = channels;
    // The product is formed in int before the cast, so it must fit an int. Wav16(0) leaves the
    // body empty for rows that then set their own bytes.
    spec.samples = Bytes(static_cast<std::size_t>(frames * channels * 2), 0);
    return spec;
}

// The AIFF counterpart with the same byte count. The samples are zero, so byte order does not
// matter until a test fills them in.
AiffSpec Aiff16(int frames, int channels = 2)
{
    AiffSpec spec;
    spec.channels = channels;
    spec.samples = Bytes(static_cast<std::size_t>(frames * channels * 2), 0);
    return spec;
}

// Takes the spec by value, applies the lambda and returns the changed copy, so each HeaderCase can
// start from Wav16 or Aiff16 in a single expression.
template <typename Spec, typename Change>
Spec With(Spec spec, Change change)
{
    change(spec);
    return spec;
}

// A LIST chunk with an odd length of 13. The OddListChunkSkippedWithPad row expects the reader to
// skip past it and still find the data chunk's 10 frames.
Bytes List13()
{
    Bytes list;
    PutChunk(list, "LIST", Bytes(13, 'x'));
    return list;
}

// One row of the header table: the file's bytes, what the opener should report for them, and the
// exact console text it should print.
struct HeaderCase {
    const char* name;
    Bytes file;
    const char* format;  // accepting row's short name, or null
    // The row checks channels, rate and totalFrames only when `format` is set; refusal rows give 0
    // for them.
    int channels;
    long rate;
    long totalFrames;
    // Compared whole, so an accepted file must print exactly these lines, and an empty string
    // means it must print nothing.
    std::string console;
};

// Makes gtest print only the row's name instead of dumping the file's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, OpensOrRefusesWithItsLines)
{
    const HeaderCase& c = GetParam();
    // Constructed before OpenedInput, so the lines printed while the header is parsed are
    // captured.
    ConsoleCapture console;
    OpenedInput input(c.file);
    if (!c.format) {
        EXPECT_EQ(input.format, nullptr);
    } else {
        // ASSERT rather than EXPECT, so a refused file ends the row before input.format is
        // dereferenced.
        ASSERT_NE(input.format, nullptr);
        EXPECT_STREQ(input.format->shortName, c.format);
        EXPECT_EQ(input.settings.channels, c.channels);
        EXPECT_EQ(input.settings.rate, c.rate);
        EXPECT_EQ(input.settings.totalFrames, c.totalFrames);
    }
    EXPECT_EQ(console.Text(), c.console);
}

// A data chunk placed before fmt. The expected lines show that the reader skips `data` while
// looking for fmt, then reads fmt, then reaches the end of the file while looking for data again.
Bytes DataBeforeFmt()
{
    Bytes out;
    PutText(out, "RIFF");
    PutLe32(out, 0);
    PutText(out, "WAVE");
    PutChunk(out, "data", Bytes(8, 0));
    PutChunk(out, "fmt ", Bytes(16, 0));
    return out;
}

// A FORM holding only an SSND chunk. The reader scans to the end of the file for COMM, so the row
// expects the EOF warning first and then the missing-common-chunk warning.
Bytes AiffWithoutComm()
{
    Bytes out;
    PutText(out, "FORM");
    PutBe32(out, 0);
    PutText(out, "AIFF");
    PutChunk(out, "SSND", Bytes(8, 0), true);
    return out;
}

// A common chunk that claims nearly 4 GB: only its fields are read.
Bytes AiffHugeComm()
{
    // Bytes 16 to 19 hold the COMM length: a 12-byte FORM header plus the 4-byte "COMM" id.
    // Setting them gives a big-endian 0xFFFFFFF0. The SSND chunk then lies inside the claimed
    // extent, so skipping runs into EOF and no SSND is found.
    Bytes file = AiffFile(Aiff16(4));
    file[16] = file[17] = file[18] = 0xFF;
    file[19] = 0xF0;
    return file;
}

// A WAV file whose first chunk has the type `type` and claims `length` bytes.
Bytes HostileChunk(std::vector<unsigned char> type, std::uint32_t length)
{
    // Only a chunk header with no body, so skipping `length` bytes always reaches the end of the
    // file. That gives each hostile row its second warning.
    Bytes out;
    PutText(out, "RIFF");
    PutLe32(out, 0);
    PutText(out, "WAVE");
    out.insert(out.end(), type.begin(), type.end());
    // Written little-endian. 0x80000000 would be negative if read as a signed 32-bit value, and
    // the row expects 2147483648 to be printed.
    PutLe32(out, length);
    return out;
}

// `file` with the 4 bytes at `at` set to `value`, big-endian.
Bytes PatchedBe32(Bytes file, std::size_t at, std::uint32_t value)
{
    // Overwrites the 4 bytes starting at `at` in a copy of the file. Nothing checks that at + 4
    // stays within the file.
    Bytes word;
    PutBe32(word, value);
    std::copy(word.begin(), word.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

// Where the fields of the fixtures' AIFF chunks stand.
constexpr std::size_t CommFramesAt = 12 + 8 + 2;
// Finds the "SSND" id and adds 8 for the id and length fields, landing on the sound chunk's offset
// field. CommFramesAt is found the same way: the 12-byte FORM header, the 8-byte COMM header, then
// the 2-byte channel count. If "SSND" is absent, the result lies past the end of the file.
std::size_t SsndOffsetAt(const Bytes& file)
{
    const char ssnd[] = "SSND";
    return static_cast<std::size_t>(std::search(file.begin(), file.end(), ssnd, ssnd + 4) - file.begin()) + 8;
}

// A 64-byte APPL chunk of 0x7F bytes after SSND. Read as 16-bit samples these would be nonzero, so
// any frame read past the sound data shows in the result.
Bytes AfterSound()
{
    Bytes chunk;
    PutChunk(chunk, "APPL", Bytes(64, 0x7F), true);
    return chunk;
}

// These must match byte for byte, including their embedded newlines and leading spaces, because
// the console text is compared whole.
const std::string UnsupportedType =
    "ERROR: Wav file is unsupported type (must be standard PCM\n or type 3 floating point PCM)\n";
const std::string Subformat =
    "ERROR: Wav file is unsupported subformat (must be 8, 16, 24 or 32 bit PCM\nor 32 or 64 bit floating point PCM)\n";
const std::string Unsupported = "Warning: Parlando does not support this type of AIFF/AIFC file\n"
                                " Must be 8, 16, 24 or 32 bit PCM, or 32 or 64 bit float.\n";

// Sizes are derived from the data when dataLength is 0. Float32 holds 80 bytes over 2 channels of
// 4 bytes, which is 10 frames. Pcm8Mono holds 300 bytes at 1 byte each, which is 300 frames.
// PartialLastFrameIgnored has 4001 bytes, which is still 1000 frames. Valid bits may be below the
// container size (20 in 24) but never above it.
INSTANTIATE_TEST_SUITE_P(
    Wav, HeaderTest,
    ::testing::Values(
        HeaderCase{"Pcm16Stereo", WavFile(Wav16(1000)), "wav", 2, 44100, 1000, ""},
        HeaderCase{"DataLengthZeroSizedFromFile", WavFile(With(Wav16(1000), [](WavSpec& s) { s.dataLength = 0; })),
                   "wav", 2, 44100, 1000, ""},
        HeaderCase{"PartialLastFrameIgnored",
                   WavFile(With(Wav16(1000), [](WavSpec& s) { s.dataLength = 0; s.samples.push_back(0); })),
                   "wav", 2, 44100, 1000, ""},
        HeaderCase{"OddListChunkSkippedWithPad",
                   WavFile(With(Wav16(10), [](WavSpec& s) { s.chunksBeforeData = List13(); })), "wav", 2,
                   44100, 10, "Skipping chunk of type \"LIST\", length 13\n"},
        HeaderCase{"Fmt18Silently", WavFile(With(Wav16(10), [](WavSpec& s) { s.fmtLength = 18; })), "wav", 2,
                   44100, 10, ""},
        HeaderCase{"Fmt20Warned", WavFile(With(Wav16(10), [](WavSpec& s) { s.fmtLength = 20; })), "wav", 2,
                   44100, 10,
                   "Warning: INVALID format chunk in wav header.\n Trying to read anyway (may not work)...\n"},
        HeaderCase{"Fmt14Refused", WavFile(With(Wav16(10), [](WavSpec& s) { s.fmtLength = 14; })), nullptr, 0, 0,
                   0, "Warning: Unrecognised format chunk in WAV header\n"},
        HeaderCase{"Pcm8Mono",
                   WavFile(With(Wav16(0), [](WavSpec& s) { s.channels = 1; s.bits = 8; s.rate = 11025; s.samples = Bytes(300, 128); })),
                   "wav", 1, 11025, 300, ""},
        HeaderCase{"Float32", WavFile(With(Wav16(0), [](WavSpec& s) { s.formatTag = 3; s.bits = 32; s.samples = Bytes(80, 0); })),
                   "wav", 2, 44100, 10, ""},
        HeaderCase{"Pcm24", WavFile(With(Wav16(0), [](WavSpec& s) { s.bits = 24; s.samples = Bytes(60, 0); })),
                   "wav", 2, 44100, 10, ""},
        HeaderCase{"Pcm32Integer", WavFile(With(Wav16(0), [](WavSpec& s) { s.bits = 32; s.samples = Bytes(80, 0); })),
                   "wav", 2, 44100, 10, ""},
        HeaderCase{"Pcm20Refused", WavFile(With(Wav16(0), [](WavSpec& s) { s.bits = 20; s.samples = Bytes(60, 0); })),
                   nullptr, 0, 0, 0, Subformat},
        HeaderCase{"Float64", WavFile(With(Wav16(0), [](WavSpec& s) { s.formatTag = 3; s.bits = 64; s.samples = Bytes(160, 0); })),
                   "wav", 2, 44100, 10, ""},
        HeaderCase{"ExtensiblePcm24", WavWithFmt(ExtensibleFmt(2, 48000, 24, 24, 1), Bytes(60, 0)), "wav", 2, 48000,
                   10, ""},
        HeaderCase{"Extensible20BitsIn24", WavWithFmt(ExtensibleFmt(1, 44100, 24, 20, 1), Bytes(30, 0)), "wav", 1,
                   44100, 10, ""},
        HeaderCase{"ExtensibleFloat", WavWithFmt(ExtensibleFmt(6, 44100, 32, 32, 3), Bytes(240, 0)), "wav", 6, 44100,
                   10, ""},
        HeaderCase{"ExtensibleValidBitsAboveContainerRefused",
                   WavWithFmt(ExtensibleFmt(2, 44100, 16, 24, 1), Bytes(40, 0)), nullptr, 0, 0, 0, Subformat},
        HeaderCase{"ExtensibleAdpcmRefused", WavWithFmt(ExtensibleFmt(2, 44100, 16, 16, 2), Bytes(40, 0)), nullptr,
                   0, 0, 0, UnsupportedType},
        HeaderCase{"ExtensibleWithoutSubFormatRefused",
                   WavFile(With(Wav16(10), [](WavSpec& s) { s.formatTag = 0xFFFE; s.fmtLength = 18; })), nullptr, 0,
                   0, 0, UnsupportedType},
        HeaderCase{"BlockAlignMismatchRefused", WavFile(With(Wav16(10), [](WavSpec& s) { s.blockAlign = 2; })),
                   nullptr, 0, 0, 0, Subformat},
        HeaderCase{"AdpcmRefused", WavFile(With(Wav16(10), [](WavSpec& s) { s.formatTag = 2; })), nullptr, 0, 0, 0,
                   UnsupportedType},
        HeaderCase{"ZeroChannelsRefused",
                   WavFile(With(Wav16(10), [](WavSpec& s) { s.channels = 0; s.dataLength = 0; })), nullptr, 0, 0,
                   0, "Warning: Invalid channel count in WAV header\n"},
        HeaderCase{"DataBeforeFmtRefused", DataBeforeFmt(), nullptr, 0, 0, 0,
                   "Skipping chunk of type \"data\", length 8\nWarning: Unexpected EOF in reading WAV header\n"},
        HeaderCase{"ShorterThanTwelveBytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, nullptr, 0, 0,
                   0, ""},
        // A hostile chunk type reaches the terminal escaped, its length unsigned.
        HeaderCase{"ChunkTypeEscapedLengthUnsigned", HostileChunk({0x1B, '[', '2', 'J'}, 0x80000000u), nullptr, 0, 0, 0,
                   "Skipping chunk of type \"\\x1B[2J\", length 2147483648\n"
                   "Warning: Unexpected EOF in reading WAV header\n"},
        HeaderCase{"ChunkTypeWithZeroAndBackslash", HostileChunk({'L', 0, '\\', 0x9B}, 0xFFFFFFFFu), nullptr, 0, 0, 0,
                   "Skipping chunk of type \"L\\x00\\x5C\\x9B\", length 4294967295\n"
                   "Warning: Unexpected EOF in reading WAV header\n"}),
    RowName());

// FrameCountAboveSoundData claims 1000 frames in COMM but its SSND holds only 100, and 100 is what
// is reported. A compression id such as "FL32" is accepted in capitals. An AIFF-C common chunk of
// 18 bytes lacks the compression type. An infinite rate is accepted as 0 Hz. fl32 holds 800 bytes
// over 2 channels of 4 bytes, which is 100 frames.
INSTANTIATE_TEST_SUITE_P(
    Aiff, HeaderTest,
    ::testing::Values(
        HeaderCase{"Aiff16", AiffFile(Aiff16(100)), "aiff", 2, 44100, 100, ""},
        HeaderCase{"AifcNone", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.aifc = true; s.rate = 22050; })),
                   "aiff", 2, 22050, 100, ""},
        HeaderCase{"AifcSowt", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.aifc = true; s.compression = "sowt"; })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"AifcTwos", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.aifc = true; s.compression = "twos"; })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"AifcFl32",
                   AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.aifc = true; s.compression = "fl32"; s.bits = 32; s.samples = Bytes(800, 0); })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"AifcFl64",
                   AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.aifc = true; s.compression = "fl64"; s.bits = 64; s.samples = Bytes(1600, 0); })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"AifcFl32InCapitals",
                   AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.aifc = true; s.compression = "FL32"; s.bits = 32; s.samples = Bytes(800, 0); })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"AifcUlawRefused",
                   AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.aifc = true; s.compression = "ulaw"; })),
                   nullptr, 0, 0, 0, "Warning: Can't handle compressed AIFF-C\n"},
        HeaderCase{"AifcWithoutCompressionType",
                   AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.aifc = true; s.commLength = 18; })), nullptr, 0,
                   0, 0, "Warning: AIFF-C header truncated.\n"},
        HeaderCase{"LongCommonChunkSkipped", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.commLength = 40; })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"HugeCommonChunkNotBuffered", AiffHugeComm(), nullptr, 0, 0, 0,
                   "Warning: Unexpected EOF in AIFF chunk\nWarning: No SSND chunk found in AIFF file\n"},
        HeaderCase{"TruncatedCommonChunk", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.commLength = 10; })),
                   nullptr, 0, 0, 0, "Warning: Truncated common chunk in AIFF header\n"},
        HeaderCase{"NoCommonChunk", AiffWithoutComm(), nullptr, 0, 0, 0,
                   "Warning: Unexpected EOF in AIFF chunk\nWarning: No common chunk found in AIFF file\n"},
        HeaderCase{"Bits24", AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.bits = 24; s.samples = Bytes(600, 0); })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"Bits32", AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.bits = 32; s.samples = Bytes(800, 0); })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"Bits12Refused", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.bits = 12; })), nullptr, 0, 0,
                   0, Unsupported},
        // The total announced is no more than the sound data holds.
        HeaderCase{"FrameCountAboveSoundData",
                   AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.frames = 1000; s.chunksAfterSound = AfterSound(); })),
                   "aiff", 2, 44100, 100, ""},
        HeaderCase{"BlockSizeRefused", AiffFile(With(Aiff16(100), [](AiffSpec& s) { s.blockSize = 4096; })),
                   nullptr, 0, 0, 0, Unsupported},
        HeaderCase{"ZeroChannelsRefused", AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.channels = 0; s.frames = 5; })),
                   nullptr, 0, 0, 0, "Warning: Invalid channel count in AIFF header\n"},
        HeaderCase{"NegativeChannelsRefused",
                   AiffFile(With(Aiff16(0), [](AiffSpec& s) { s.channels = -1; s.frames = 5; })), nullptr, 0, 0, 0,
                   "Warning: Invalid channel count in AIFF header\n"},
        HeaderCase{"InfiniteRateGivesNone",
                   AiffFile(With(Aiff16(10), [](AiffSpec& s) { s.rate = HUGE_VAL; })), "aiff", 2, 0, 10, ""}),
    RowName());

// The hand-written 10-byte value pins 44100 independently of the Ieee80 fixture, which then
// round-trips the other rates. The last value must decode to infinity, the input behind the
// InfiniteRateGivesNone row.
TEST(ReadIeee80, DecodesTheCommonRates)
{
    const unsigned char rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadIeee80(rate44100), 44100.0);
    for (double rate : {8000.0, 11025.0, 22050.0, 48000.0, 96000.0})
        EXPECT_EQ(ReadIeee80(Ieee80(rate).data()), rate);
    const unsigned char infinite[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isinf(ReadIeee80(infinite)));
}

// 8-bit WAV is unsigned and 8-bit AIFF signed; 16-bit follows each file's byte order.
TEST(SampleReader, ConvertsEachStoredFormat)
{
    // Unsigned 8-bit samples are centred on 128: 0x80 gives 0, 0x00 gives -1, and 0xFF gives
    // 127/128 = 0.9921875.
    WavSpec wav8 = Wav16(0, 1);
    wav8.bits = 8;
    wav8.samples = {0x80, 0x00, 0xFF};
    EXPECT_EQ(OpenedInput(WavFile(wav8)).ReadAll()[0], (std::vector<float>{0.0f, -1.0f, 0.9921875f}));

    // Signed 8-bit samples are divided by 128: 0x80 is -128 and gives -1, 0x7F gives 127/128, and
    // 0 gives 0.
    AiffSpec aiff8 = Aiff16(0, 1);
    aiff8.bits = 8;
    aiff8.samples = {0x80, 0x7F, 0x00};
    EXPECT_EQ(OpenedInput(AiffFile(aiff8)).ReadAll()[0], (std::vector<float>{-1.0f, 0.9921875f, 0.0f}));

    // The same words in both byte orders must give the same floats, each divided by 32768: 16384
    // gives 0.5 and 1 gives 1/32768.
    const std::vector<std::int16_t> words{-32768, 16384, 1};
    WavSpec wav16 = Wav16(0, 1);
    wav16.samples = Pcm16Le(words);
    AiffSpec aiff16 = Aiff16(0, 1);
    aiff16.samples = Pcm16Be(words);
    const std::vector<float> expected{-1.0f, 0.5f, 1.0f / 32768};
    EXPECT_EQ(OpenedInput(WavFile(wav16)).ReadAll()[0], expected);
    EXPECT_EQ(OpenedInput(AiffFile(aiff16)).ReadAll()[0], expected);

    // The raw bits of each float are stored little-endian. -2.0 must come back unchanged, so float
    // input is not clipped to [-1, 1], and the tiny value must come back exact.
    WavSpec wavFloat = Wav16(0, 1);
    wavFloat.formatTag = 3;
    wavFloat.bits = 32;
    for (float f : {0.25f, -2.0f, 1e-30f}) {
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        PutLe32(wavFloat.samples, raw);
    }
    EXPECT_EQ(OpenedInput(WavFile(wavFloat)).ReadAll()[0], (std::vector<float>{0.25f, -2.0f, 1e-30f}));
}

// Every bit a float holds reaches the encoder: all 24 of a 24-bit sample,
// the top 24 of a 32-bit one; doubles are rounded once.
TEST(SampleReader, KeepsTheFullPrecisionOfWideSamples)
{
    // 24-bit samples are divided by 2^23 = 8388608, so -8388608 gives exactly -1.
    const std::vector<std::int32_t> values24{1, -8388608, 8388607, -3};
    const std::vector<float> expected24{1.0f / 8388608, -1.0f, 8388607.0f / 8388608, -3.0f / 8388608};
    Bytes le24, be24;
    // Each value's low three bytes are written least significant first for WAV and most
    // significant first for AIFF. For example, -3 becomes FD FF FF in WAV order.
    for (std::int32_t v : values24) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 3; ++i)
            le24.push_back(static_cast<unsigned char>(u >> (8 * i)));
        for (int i = 2; i >= 0; --i)
            be24.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
    WavSpec wav24 = Wav16(0, 1);
    wav24.bits = 24;
    wav24.samples = le24;
    EXPECT_EQ(OpenedInput(WavFile(wav24)).ReadAll()[0], expected24);
    // The same bytes behind a WAVE_FORMAT_EXTENSIBLE header must decode exactly as they do under
    // the plain header.
    EXPECT_EQ(OpenedInput(WavWithFmt(ExtensibleFmt(1, 44100, 24, 24, 1), le24)).ReadAll()[0], expected24);
    AiffSpec aiff24 = Aiff16(0, 1);
    aiff24.bits = 24;
    aiff24.samples = be24;
    EXPECT_EQ(OpenedInput(AiffFile(aiff24)).ReadAll()[0], expected24);

    // 32-bit samples are divided by 2^31: 0x80000000 gives -1, and 0xFFFFFF00 is -256. Each value
    // fits a float's 24-bit significand, so exact equality holds.
    const std::vector<std::uint32_t> values32{1, 0x80000000u, 0x12345600, 0xFFFFFF00u};
    const std::vector<float> expected32{1.0f / 2147483648.0f, -1.0f, static_cast<float>(0x12345600) / 2147483648.0f,
                                        -256.0f / 2147483648.0f};
    WavSpec wav32 = Wav16(0, 1);
    wav32.bits = 32;
    AiffSpec aiff32 = Aiff16(0, 1);
    aiff32.bits = 32;
    for (std::uint32_t v : values32) {
        PutLe32(wav32.samples, v);
        PutBe32(aiff32.samples, v);
    }
    EXPECT_EQ(OpenedInput(WavFile(wav32)).ReadAll()[0], expected32);
    EXPECT_EQ(OpenedInput(AiffFile(aiff32)).ReadAll()[0], expected32);

    // AIFF-C "sowt": little-endian words, signed bytes.
    AiffSpec sowt16 = Aiff16(0, 1);
    sowt16.aifc = true;
    sowt16.compression = "sowt";
    sowt16.samples = Pcm16Le({-32768, 16384, 1});
    EXPECT_EQ(OpenedInput(AiffFile(sowt16)).ReadAll()[0], (std::vector<float>{-1.0f, 0.5f, 1.0f / 32768}));

    // Each expected value is the double cast to float once, so the comparison can be exact. 1e-300
    // underflows to 0 as a float.
    const std::vector<double> doubles{0.1, -0.75, 1e-300};
    const std::vector<float> expectedDoubles{static_cast<float>(0.1), -0.75f, static_cast<float>(1e-300)};
    WavSpec wav64 = Wav16(0, 1);
    wav64.formatTag = 3;
    wav64.bits = 64;
    AiffSpec fl64 = Aiff16(0, 1);
    fl64.aifc = true;
    fl64.compression = "fl64";
    fl64.bits = 64;
    for (double d : doubles) {
        std::uint64_t raw;
        std::memcpy(&raw, &d, 8);
        // WAV stores the low word first and AIFF fl64 the high word first, each word in its file's
        // byte order, which lays out all 8 bytes little-endian or big-endian.
        PutLe32(wav64.samples, static_cast<std::uint32_t>(raw));
        PutLe32(wav64.samples, static_cast<std::uint32_t>(raw >> 32));
        PutBe32(fl64.samples, static_cast<std::uint32_t>(raw >> 32));
        PutBe32(fl64.samples, static_cast<std::uint32_t>(raw));
    }
    EXPECT_EQ(OpenedInput(WavFile(wav64)).ReadAll()[0], expectedDoubles);
    EXPECT_EQ(OpenedInput(AiffFile(fl64)).ReadAll()[0], expectedDoubles);

    // The same float values as the WAV case, stored big-endian as AIFF-C fl32.
    AiffSpec fl32 = Aiff16(0, 1);
    fl32.aifc = true;
    fl32.compression = "fl32";
    fl32.bits = 32;
    for (float f : {0.25f, -2.0f, 1e-30f}) {
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        PutBe32(fl32.samples, raw);
    }
    EXPECT_EQ(OpenedInput(AiffFile(fl32)).ReadAll()[0], (std::vector<float>{0.25f, -2.0f, 1e-30f}));
}

TEST(SampleReader, SplitsInterleavedChannels)
{
    // Three interleaved channels, two frames: 1 2 3 form the first frame and 4 5 6 the second.
    WavSpec spec = Wav16(0, 3);
    spec.samples = Pcm16Le({1, 2, 3, 4, 5, 6});
    const auto channels = OpenedInput(WavFile(spec)).ReadAll();
    // The centre channel moves to index 1. The first frame's left 1, right 2 and centre 3 come
    // back as 1, 3 and 2.
    ASSERT_EQ(channels.size(), 3u);
    // WAV's left, right, centre in Vorbis order: left, centre, right.
    EXPECT_EQ(channels[0], (std::vector<float>{1.0f / 32768, 4.0f / 32768}));
    EXPECT_EQ(channels[1], (std::vector<float>{3.0f / 32768, 6.0f / 32768}));
    EXPECT_EQ(channels[2], (std::vector<float>{2.0f / 32768, 5.0f / 32768}));
}

TEST(SampleReader, StopsAtTheAnnouncedLengthOrAtTheEndOfTheFile)
{
    // Data longer than the file: the end of the file ends the input, without an error.
    WavSpec longer = Wav16(3000, 1);
    // About 6000 bytes are present against 100000 claimed. Reading stops at the end of the file
    // after 3000 frames and prints nothing.
    longer.dataLength = 100000;
    ConsoleCapture console;
    EXPECT_EQ(OpenedInput(WavFile(longer)).ReadAll()[0].size(), 3000u);
    EXPECT_EQ(console.Text(), "");

    // A chunk after the data is not read as samples.
    WavSpec followed = Wav16(2000, 1);
    // The LIST chunk is appended after the data, so the data length must bound reading: 2000
    // frames, not 2000 plus the chunk's 64 bytes.
    Bytes file = WavFile(followed);
    PutChunk(file, "LIST", Bytes(64, 0x7F));
    EXPECT_EQ(OpenedInput(file).ReadAll()[0].size(), 2000u);

    // AIFF: the sound data starts after the declared offset.
    AiffSpec offset = Aiff16(0, 1);
    // The four bytes that the offset skips must not appear as samples. Only 16384 and -16384 come
    // back, as 0.5 and -0.5.
    offset.ssndOffset = 4;
    offset.samples = Pcm16Be({16384, -16384});
    EXPECT_EQ(OpenedInput(AiffFile(offset)).ReadAll()[0], (std::vector<float>{0.5f, -0.5f}));
}

// A chunk after the sound data is never read as samples, whatever the
// common chunk claims; an offset past the data leaves nothing to read.
TEST(SampleReader, ReadsNoAiffFramesBeyondTheSoundDataChunk)
{
    // 100 frames of 1000, each expected as 1000/32768. COMM claims 1000 frames, and an APPL chunk
    // follows the sound data.
    AiffSpec claimsMore = Aiff16(0, 1);
    claimsMore.samples = Pcm16Be(std::vector<std::int16_t>(100, 1000));
    claimsMore.frames = 1000;
    claimsMore.chunksAfterSound = AfterSound();
    EXPECT_EQ(OpenedInput(AiffFile(claimsMore)).ReadAll()[0], std::vector<float>(100, 1000.0f / 32768));

    // The COMM frame count is set to 0. totalFrames then reads 0, yet all 100 frames are still
    // read, because the SSND chunk bounds reading.
    const Bytes claimsNone = PatchedBe32(AiffFile(claimsMore), CommFramesAt, 0);
    OpenedInput unknown(claimsNone);
    EXPECT_EQ(unknown.settings.totalFrames, 0);
    EXPECT_EQ(unknown.ReadAll()[0], std::vector<float>(100, 1000.0f / 32768));

    // The SSND offset is set to 1000, past its 200 bytes of data, so nothing is read whether COMM
    // claims 1000 frames or 0.
    const Bytes file = AiffFile(claimsMore);
    EXPECT_TRUE(OpenedInput(PatchedBe32(file, SsndOffsetAt(file), 1000)).ReadAll()[0].empty());
    EXPECT_TRUE(OpenedInput(PatchedBe32(claimsNone, SsndOffsetAt(claimsNone), 1000)).ReadAll()[0].empty());
}

}  // namespace
