// DecodeFile on damaged and hostile files, on the test's own thread with a
// scripted device: what it writes to the console, whether it opens the
// device, what it plays and the length it publishes. Nothing may crash,
// hang or leak (the sanitizer builds run these too).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "console_text.h"
#include "fakes/fake_prompt.h"
#include "fakes/scripted_output_port.h"
#include "fixtures/encode/audio_fixtures.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/ogg_decode.h"
#include "play/output_queue.h"
#include "play/playback_state.h"

namespace {

using oggfix::Bytes;
using namespace std::chrono_literals;

// The exact line printed when the bytes cannot be opened as Vorbis. For the rows that expect it,
// it is the whole console text, so nothing else may be printed with it.
const std::string NotVorbis = "ERROR: Failed to open input as vorbis\n";
// Printed when pages are missing in the middle of the stream. BadChecksumMidStream expects it just
// before the closing newline.
const std::string Hole = "Warning: hole in data\n";

// 3 * 44100 = 132,300 frames, which is three seconds at the rate the fixture encodes by default.
constexpr long Frames = 3 * 44100;

// Three seconds of tones with a little noise (enough pages to damage one
// in the middle), stereo, 44.1 kHz.
oggfix::OggSpec NoisyTone()
{
    oggfix::OggSpec spec;
    spec.frames = Frames;
    // `noise` lives in the closure and advances on every call, so each sample asked for gets the
    // next value of the sequence.
    spec.signal = [noise = 1u](int channel, long frame) mutable {
        noise = noise * 1103515245u + 12345u;
        // Takes 15 bits of the seed (0 to 32767) and maps them to about -1 to +1: 0 gives -1.0 and
        // 32767 gives about 0.99994.
        const double n = static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        // Channel 0 gets a 440 Hz sine and channel 1 an 880 Hz sine. A 0.4 amplitude plus 0.1 of
        // noise keeps every sample within ±0.5.
        return static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440.0 * (channel + 1) * static_cast<double>(frame) / 44100.0) + 0.1 * n);
    };
    return spec;
}

const Bytes& Clean()
{
    // Encoded once, on first use, and shared by every test. Damaged variants start from copies of
    // these bytes, and the expected PCM is decoded from them.
    static const Bytes bytes = oggfix::EncodeOgg(NoisyTone());
    return bytes;
}

std::vector<oggfix::Page> CleanPages()
{
    // Returns fresh pages on each call, so a row can damage them without touching Clean().
    return oggfix::SplitPages(Clean());
}

// How much of the clean file's PCM a row expects to reach the port.
enum class Plays { Nothing, Everything, Part };

struct HostileRow {
    const char* name;
    Bytes (*make)();
    std::string console;  // exactly what the console shows
    Plays plays;
    // Compared with OggTotalSeconds after DecodeFile returns.
    int totalSeconds;     // published length afterwards
};

Bytes Flac()
{
    // The Ogg mapping's first packet: 0x7F "FLAC" 1.0, one header packet to
    // follow, "fLaC", then a STREAMINFO block (44.1 kHz, stereo, 16 bits).
    Bytes head{0x7F, 'F', 'L', 'A', 'C', 1, 0, 0, 1, 'f', 'L', 'a', 'C', 0x80, 0, 0, 34,
               0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0xC4, 0x42, 0xF0, 0, 0, 0, 0};
    // Pads the header packet with 16 zero bytes after the block.
    head.resize(head.size() + 16, 0);
    // The header packet and a packet of 30 0xFF bytes, wrapped as an Ogg stream.
    return oggfix::StreamOfPackets(9, {head, Bytes(30, 0xFF)});
}

// The identification header: channels at byte 11, rate at bytes 12 to 15.
Bytes IdentField(std::size_t at, unsigned char value)
{
    auto pages = CleanPages();
    pages[0].body[at] = value;
    // For the rate, all four bytes are set, so IdentField(12, 0) gives a rate of exactly 0 rather
    // than only changing its low byte.
    if (at >= 12)
        std::fill(pages[0].body.begin() + 12, pages[0].body.begin() + 16, value);
    // The edited body would fail the page CRC. Fixing it lets the file reach the Vorbis header
    // checks instead of being dropped as a bad page.
    oggfix::FixChecksum(pages[0]);
    return oggfix::JoinPages(pages);
}

Bytes BadChecksumMidStream()
{
    auto pages = CleanPages();
    // The middle page lies well past the header pages, so the damage falls in the sound.
    auto& middle = pages[pages.size() / 2];
    // The checksum is left stale on purpose. The page fails its CRC, decoding meets a gap there,
    // and the row expects the Hole line and only part of the sound.
    middle.body[middle.body.size() / 2] ^= 0x5A;
    return oggfix::JoinPages(pages);
}

Bytes WithoutEndOfStream()
{
    auto pages = CleanPages();
    // Every page is still there, so the row expects all the sound and the full three seconds.
    oggfix::ClearEos(pages.back());
    return oggfix::JoinPages(pages);
}

Bytes LastGranule(std::int64_t granule)
{
    auto pages = CleanPages();
    // Only the final granule changes. The rows expect all the sound but a published length of 0
    // for both 1<<62 and -5.
    oggfix::SetGranule(pages.back(), granule);
    return oggfix::JoinPages(pages);
}

Bytes CutAt(double fraction)
{
    const Bytes& whole = Clean();
    // Keeps size*fraction bytes, truncated toward zero. For a 50,000-byte file, 0.001 keeps 50
    // bytes and 0.6 keeps 30,000.
    return Bytes(whole.begin(), whole.begin() + static_cast<long>(static_cast<double>(whole.size()) * fraction));
}

// The rows that play nothing all expect the NotVorbis line and length 0. The rest expect the
// console to hold only a trailing newline, plus the Hole line for the checksum row.
const HostileRow Rows[] = {
    {"Empty", [] { return Bytes(); }, NotVorbis, Plays::Nothing, 0},
    {"Garbage",
     [] {
         Bytes b(4096);
         unsigned x = 7;
         for (auto& c : b)
             c = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
         return b;
     },
     NotVorbis, Plays::Nothing, 0},
    {"TruncatedFirstPage", [] { return CutAt(0.001); }, NotVorbis, Plays::Nothing, 0},
    {"OpusInOgg", oggfix::OpusStream, NotVorbis, Plays::Nothing, 0},
    {"FlacInOgg", Flac, NotVorbis, Plays::Nothing, 0},
    {"NoChannels", [] { return IdentField(11, 0); }, NotVorbis, Plays::Nothing, 0},
    {"RateZero", [] { return IdentField(12, 0); }, NotVorbis, Plays::Nothing, 0},
    {"CorruptCodebooks", [] { return oggfix::CorruptCodebooks(Clean()); }, NotVorbis, Plays::Nothing, 0},
    {"BadChecksumMidStream", BadChecksumMidStream, Hole + "\n", Plays::Part, 3},
    {"NoEndOfStreamPage", WithoutEndOfStream, "\n", Plays::Everything, 3},
    {"HugeGranule", [] { return LastGranule(std::int64_t{1} << 62); }, "\n", Plays::Everything, 0},
    {"NegativeGranule", [] { return LastGranule(-5); }, "\n", Plays::Everything, 0},
    {"CutMidStream", [] { return CutAt(0.6); }, "\n", Plays::Part, 1},
    {"HugeCommentHeader",
     [] { return oggfix::WithHugeComment(Clean(), 4 << 20); },
     "\n", Plays::Everything, 3},
};

class DecodeFixture : public ::testing::Test {
protected:
    // Runs DecodeFile synchronously on the test's own thread, so everything it did is visible as
    // soon as it returns.
    void Decode(const std::string& path)
    {
        // The console stream goes into the context, so what DecodeFile prints lands in
        // console.Text(). The last member is value-initialized.
        DecodeContext context{state, queue, console.Stream(), {}};
        DecodeFile(path, context);
    }

    fixtures::TempDir dir;
    PlaybackState state;
    ScriptedOutputPort port;
    FakePrompt prompt;
    // Members are built in declaration order, so `port` and `prompt` exist before `queue` takes
    // references to them.
    OutputQueue queue{port, prompt};
    ConsoleText console;
};

class HostileFileTest : public DecodeFixture, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileFileTest, EndsCleanlyWithTheRightLines)
{
    const HostileRow& row = GetParam();
    const Bytes bytes = row.make();
    const std::string path = dir.File("hostile.ogg");
    // ASSERT so that a failed write ends the row instead of decoding a file that is not there.
    ASSERT_TRUE(oggfix::WriteFile(path, bytes));

    Decode(path);

    EXPECT_EQ(console.Text(), row.console);
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_FALSE(port.IsOpen());
    // At most one open: any row that plays something opens the device exactly once.
    EXPECT_EQ(port.Count("open"), row.plays == Plays::Nothing ? 0 : 1);
    EXPECT_EQ(state.OggTotalSeconds.load(), row.totalSeconds);

    const Bytes played = port.Played();
    // The reference: the clean file decoded on its own.
    const Bytes whole = oggfix::DecodePcm(Clean());
    switch (row.plays) {
    case Plays::Nothing:
        EXPECT_TRUE(played.empty());
        break;
    case Plays::Everything:
        // The last packet may come out untrimmed when the last page lies.
        ASSERT_NEAR(static_cast<double>(played.size()), static_cast<double>(whole.size()), 4096.0);
        // ASSERT_NEAR above guarantees `played` holds at least whole.size() - 4096 bytes, so this
        // comparison stays inside it.
        EXPECT_TRUE(std::equal(whole.begin(), whole.end() - 4096, played.begin()));
        break;
    case Plays::Part:
        // Up to the damage, exactly the clean file's sound.
        ASSERT_GT(played.size(), whole.size() / 4);
        EXPECT_LT(played.size(), whole.size());
        // The first quarter must match byte for byte.
        EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 4), played.begin()));
        break;
    }
}

TEST_F(DecodeFixture, AFileWithNoSoundShowsItsOwnTimesNotTheLastFiles)
{
    // Its header pages only, as a download cut short leaves it.
    std::vector<oggfix::Page> pages = oggfix::SplitPages(Clean());
    // Keeps only the pages whose granule is 0, which leaves a file with no sound pages.
    pages.erase(std::remove_if(pages.begin(), pages.end(), [](const oggfix::Page& p) { return p.Granule() != 0; }),
                pages.end());
    const std::string path = dir.File("headers.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::JoinPages(pages)));
    // Values left over from a previous file. The decode must zero all four, not keep them.
    state.OggTotalSeconds = 9;
    state.OggElapsedSeconds = 7;
    state.OggTotalMs = 9500;
    state.OggElapsedMs = 7250;

    Decode(path);

    EXPECT_TRUE(port.Played().empty());
    EXPECT_EQ(state.OggTotalSeconds.load(), 0);
    EXPECT_EQ(state.OggElapsedSeconds.load(), 0);
    EXPECT_EQ(state.OggTotalMs.load(), 0);
    EXPECT_EQ(state.OggElapsedMs.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

// Chained files (links one after another, as `cat` joins Ogg files).
struct Link {
    // `rate` is in Hz, `seconds` sets the frame count, and `hz` is the tone's frequency.
    long rate;
    int channels;
    double seconds;
    double hz;
    bool plain = false;  // a pure tone: a single page of sound for a short link
};

oggfix::OggSpec SpecOf(const Link& link)
{
    oggfix::OggSpec spec;
    spec.rate = link.rate;
    spec.channels = link.channels;
    // lround of seconds times rate: 1.5 s at 44100 gives 66,150 frames, and 2.0 s at 8000 gives
    // 16,000.
    spec.frames = std::lround(link.seconds * static_cast<double>(link.rate));
    // A little noise: pages every fraction of a second, even at 8 kHz.
    spec.signal = [link, noise = 1u](int, long frame) mutable {
        noise = noise * 1103515245u + 12345u;
        // A plain link drops the noise term, but the seed still advances.
        const double n = link.plain ? 0.0 : static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        return static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * link.hz * static_cast<double>(frame) /
                                                 static_cast<double>(link.rate)) +
                                  0.1 * n);
    };
    return spec;
}

std::vector<oggfix::OggSpec> SpecsOf(const std::vector<Link>& links)
{
    std::vector<oggfix::OggSpec> specs;
    // One spec per link, in row order, so EncodeChain lays the links out in that order.
    for (const Link& link : links)
        specs.push_back(SpecOf(link));
    return specs;
}

// What each link decodes to on its own.
Bytes LinkPcm(const Link& link)
{
    // Encoded and decoded alone. This is what the device should get for that link.
    return oggfix::DecodePcm(oggfix::EncodeOgg(SpecOf(link)));
}

// Sound as the device got it: runs of blocks of one format.
struct Stretch {
    std::uint32_t rate = 0;
    int channels = 0;
    Bytes bytes;
    // Compares rate, channels and every byte. Both `after == expected` and the per-run checks rely
    // on it.
    bool operator==(const Stretch&) const = default;
};

void AppendStretch(std::vector<Stretch>& runs, std::uint32_t rate, int channels, const Bytes& bytes)
{
    // A new run starts only when rate or channels change, so the two links of SameFormat merge
    // into a single Stretch.
    if (runs.empty() || runs.back().rate != rate || runs.back().channels != channels)
        runs.push_back({rate, channels, {}});
    runs.back().bytes.insert(runs.back().bytes.end(), bytes.begin(), bytes.end());
}

class ChainFixture : public DecodeFixture {
protected:
    // The format of each written block, in order.
    void RecordFormats()
    {
        // Records the port's format at each write, so formats[i] pairs with Blocks()[i].
        port.OnWrite([this](int) { formats.push_back(port.LastFormat()); });
    }

    std::vector<Stretch> StretchesFrom(std::size_t firstBlock) const
    {
        const auto blocks = port.Blocks();
        std::vector<Stretch> runs;
        // Stops at the shorter of the two lists, in case a block has no recorded format.
        for (std::size_t i = firstBlock; i < blocks.size() && i < formats.size(); ++i)
            AppendStretch(runs, formats[i].samplesPerSec, formats[i].channels, blocks[i]);
        return runs;
    }

    std::vector<PcmFormat> formats;
};

struct ChainRow {
    const char* name;
    std::vector<Link> links;
    // Expected count of "open" calls on the port.
    int opens;
    int totalSeconds;
};

class ChainedFileTest : public ChainFixture, public ::testing::WithParamInterface<ChainRow> {};

TEST_P(ChainedFileTest, PlaysEveryLinkInItsOwnFormat)
{
    const ChainRow& row = GetParam();
    const std::string path = dir.File("chained.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeChain(SpecsOf(row.links))));
    // Must be set up before Decode, or the first blocks would have no format to pair with.
    RecordFormats();

    Decode(path);

    EXPECT_EQ(console.Text(), "\n");
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_FALSE(port.IsOpen());
    // The device is reopened only when the format changes from one link to the next.
    EXPECT_EQ(port.Count("open"), row.opens);
    EXPECT_EQ(state.OggTotalSeconds.load(), row.totalSeconds);
    std::vector<Stretch> expected;
    for (const Link& link : row.links)
        AppendStretch(expected, static_cast<std::uint32_t>(link.rate), link.channels, LinkPcm(link));
    const std::vector<Stretch> played = StretchesFrom(0);
    // Run counts must match before the runs are compared index by index.
    ASSERT_EQ(played.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(played[i].rate, expected[i].rate) << "run " << i;
        EXPECT_EQ(played[i].channels, expected[i].channels) << "run " << i;
        EXPECT_TRUE(played[i].bytes == expected[i].bytes)
            << "run " << i << ": " << played[i].bytes.size() << " bytes, not " << expected[i].bytes.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChainedFileTest,
    ::testing::Values(ChainRow{"SameFormat", {{44100, 2, 1.5, 440}, {44100, 2, 1.0, 880}}, 1, 2},
                      ChainRow{"RateAndChannelsChange", {{44100, 2, 1.5, 440}, {8000, 1, 2.0, 1000}}, 2, 3},
                      // libvorbisfile alone would start such a file at its second link.
                      ChainRow{"FirstLinkOfOnePage", {{44100, 2, 1.5, 440, true}, {8000, 1, 2.0, 1000}}, 2, 3},
                      ChainRow{"ChannelsChange", {{22050, 1, 1.0, 440}, {22050, 2, 1.0, 660}}, 2, 2},
                      ChainRow{"BackToTheFirstFormat",
                               {{8000, 1, 1.0, 500}, {22050, 2, 1.0, 700}, {8000, 1, 1.2, 300}},
                               3,
                               3}),
    [](const ::testing::TestParamInfo<ChainRow>& row) { return std::string(row.param.name); });

TEST_F(ChainFixture, WritesWholeBlocksOfEachLinksOwnSizeNotAPacketsWorth)
{
    // Each write wakes the device: a twentieth of a second at a time (8 KB
    // at most), and never a block of one link's size in another's format.
    const std::string path = dir.File("chained.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeChain(SpecsOf({{44100, 2, 1.5, 440}, {8000, 1, 2.0, 1000}}))));
    RecordFormats();

    Decode(path);

    const auto blocks = port.Blocks();
    ASSERT_EQ(blocks.size(), formats.size());
    std::vector<std::pair<std::uint32_t, std::vector<std::size_t>>> links;  // block sizes by link
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A change of rate marks the next link. The two links here differ in rate.
        if (links.empty() || links.back().first != formats[i].samplesPerSec)
            links.push_back({formats[i].samplesPerSec, {}});
        links.back().second.push_back(blocks[i].size());
    }
    ASSERT_EQ(links.size(), 2u);
    // 44,100 × 4 bytes × 0.05 s is 8,820, so the 8 KB cap applies. 8,000 × 2 bytes × 0.05 s is
    // 800.
    const std::size_t whole[] = {8192, 800};  // 44.1 kHz stereo: 8 KB; 8 kHz mono: 50 ms
    for (std::size_t link = 0; link < links.size(); ++link) {
        const std::vector<std::size_t>& sizes = links[link].second;
        // More than three blocks per link, so there is at least one middle block to check.
        ASSERT_GT(sizes.size(), 3u);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_LE(sizes[i], whole[link]) << "link " << link << ", block " << i;
            // The first and last block of a link may be short; every block between them must be
            // full.
            if (i > 0 && i + 1 < sizes.size()) {
                EXPECT_EQ(sizes[i], whole[link]) << "link " << link << ", block " << i;
            }
        }
    }
}

// A seek lands in the link that holds its place, and the device takes that
// link's format. Links: 1.5 s at 44.1 kHz stereo, then 10 s at 8 kHz mono.
struct ChainSeekRow {
    const char* name;
    std::uint32_t askInRate;  // asked at the first block of this rate
    int ms;                   // by time; -1: by `percent` of the bytes
    int landLink;
    long landFrame;           // for a seek by time
    int shownSeconds;         // published at once, for a seek by time
};

class ChainSeekTest : public ChainFixture, public ::testing::WithParamInterface<ChainSeekRow> {};

TEST_P(ChainSeekTest, LandsInTheRightLinkAtTheRightSample)
{
    const ChainSeekRow& row = GetParam();
    const std::vector<Link> links = {{44100, 2, 1.5, 440}, {8000, 1, 10.0, 1000}};
    const std::vector<oggfix::OggSpec> specs = SpecsOf(links);
    const Bytes file = oggfix::EncodeChain(specs);
    const std::string path = dir.File("chained.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, file));
    // The first link's encoded size alone, used to aim a percent seek into the middle of the
    // second link.
    const std::size_t firstBytes = oggfix::EncodeOgg(specs[0]).size();

    std::size_t askedAt = 0;
    int shownAfter = -1;
    long long shownMsAfter = -1;
    port.OnWrite([&](int n) {
        const PcmFormat format = port.LastFormat();
        formats.push_back(format);
        // The first write in askInRate makes the request, once. askedAt keeps that write's number.
        if (askedAt == 0 && format.samplesPerSec == row.askInRate) {
            askedAt = static_cast<std::size_t>(n);
            if (row.ms >= 0)
                state.OggSeekMs = row.ms;
            else  // the middle of the second link's bytes
                state.OggSeekPercent = static_cast<int>((firstBytes + (file.size() - firstBytes) / 2) * 100 / file.size());
        } else if (askedAt != 0 && n == static_cast<int>(askedAt) + 1) {
            shownAfter = state.OggElapsedSeconds.load();
            shownMsAfter = state.OggElapsedMs.load();
        }
    });

    Decode(path);

    ASSERT_GT(askedAt, 0u);
    EXPECT_EQ(console.Text(), "\n");
    // 1.5 + 10 seconds = 11.5, published as 11.
    EXPECT_EQ(state.OggTotalSeconds.load(), 11);
    // Everything written after the request is the landing link from where
    // it landed on, then the links after it.
    const std::vector<Stretch> after = StretchesFrom(askedAt);
    ASSERT_FALSE(after.empty());
    const Link& land = links[static_cast<std::size_t>(row.landLink)];
    EXPECT_EQ(after[0].rate, static_cast<std::uint32_t>(land.rate));
    EXPECT_EQ(after[0].channels, land.channels);
    const Bytes landPcm = LinkPcm(land);
    // 16-bit samples: 2 bytes per channel per frame.
    const std::size_t frameBytes = static_cast<std::size_t>(land.channels) * 2;
    std::size_t at = 0;
    if (row.ms >= 0) {
        // landFrame converted to a byte offset inside the landing link's own PCM.
        at = static_cast<std::size_t>(row.landFrame) * frameBytes;
        EXPECT_EQ(shownAfter, row.shownSeconds);
        EXPECT_EQ(shownMsAfter, row.ms) << "the desktop reads the landing to the millisecond";
    } else {
        ASSERT_GE(after[0].bytes.size(), 512u);
        // A percent seek lands on a page, so the first 512 bytes after it are searched for in the
        // link's PCM.
        const auto found = std::search(landPcm.begin(), landPcm.end(), after[0].bytes.begin(), after[0].bytes.begin() + 512);
        ASSERT_NE(found, landPcm.end()) << "not in the link it should have landed in";
        at = static_cast<std::size_t>(found - landPcm.begin());
        // Landing at byte 0 would mean the seek went to the link's start rather than its middle.
        EXPECT_GT(at, 0u);
    }
    std::vector<Stretch> expected;
    AppendStretch(expected, static_cast<std::uint32_t>(land.rate), land.channels,
              Bytes(landPcm.begin() + static_cast<long>(at), landPcm.end()));
    // Links after the landing link must follow whole, each in its own format.
    for (std::size_t i = static_cast<std::size_t>(row.landLink) + 1; i < links.size(); ++i)
        AppendStretch(expected, static_cast<std::uint32_t>(links[i].rate), links[i].channels, LinkPcm(links[i]));
    EXPECT_TRUE(after == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ChainSeekTest,
    ::testing::Values(ChainSeekRow{"ByTimeIntoTheSecondLink", 44100, 2100, 1, 4800, 2},
                      ChainSeekRow{"ByTimeBackIntoTheFirstLink", 8000, 1250, 0, 55125, 1},
                      ChainSeekRow{"ByPercentIntoTheSecondLink", 44100, -1, 1, 0, 0}),
    [](const ::testing::TestParamInfo<ChainSeekRow>& row) { return std::string(row.param.name); });

struct ChangeRow {
    const char* name;
    void (*change)(const std::string& path);
    bool playsEverything;
};

class ChangedWhilePlayingTest : public DecodeFixture, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(ChangedWhilePlayingTest, PlaysWhatIsThereAndEnds)
{
    const ChangeRow& row = GetParam();
    const std::string path = dir.File("changing.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, Clean()));
    port.OnWrite([&](int n) {
        // At the third write the file changes under the running decode.
        if (n == 3)
            row.change(path);
    });

    Decode(path);

    // Only the closing newline is required; what comes before it may vary.
    EXPECT_TRUE(console.Text().ends_with("\n"));
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_FALSE(port.IsOpen());
    const Bytes played = port.Played();
    const Bytes whole = oggfix::DecodePcm(Clean());
    // Deleted expects the whole sound, unchanged.
    if (row.playsEverything) {
        EXPECT_EQ(played, whole);
    } else {
        // Cut to a third of its bytes, the file yields under half the PCM, and whatever played
        // must be the start of the clean decode.
        EXPECT_LT(played.size(), whole.size() / 2);
        EXPECT_TRUE(std::equal(played.begin(), played.end(), whole.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWhilePlayingTest,
    ::testing::Values(
        ChangeRow{"ShrinksToAThird", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(Clean().size() / 3)), 0); }, false},
        ChangeRow{"Deleted", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, true}),
    [](const ::testing::TestParamInfo<ChangeRow>& row) { return std::string(row.param.name); });

}  // namespace
