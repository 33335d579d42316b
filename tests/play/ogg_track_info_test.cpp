// What the desktop's sound menu is told of an Ogg file: its TITLE tag and its
// length, and nothing (promptly) for what is not a playable Ogg Vorbis file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/encode/audio_fixtures.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/ogg_track_info.h"

namespace {

struct InfoCase {
    const char* name;
    // Makes the file to read at the path given.
    std::function<bool(const std::string&)> make;
    struct {
        bool vorbis;
        std::string title;
        long long lengthUs;
    } expected;
};

oggfix::Bytes Tone(const std::string& title, long frames)
{
    oggfix::OggSpec spec;
    spec.title = title;
    spec.frames = frames;
    return oggfix::EncodeOgg(spec);
}

class TrackInfo : public ::testing::TestWithParam<InfoCase> {
protected:
    fixtures::TempDir dir;
};

TEST_P(TrackInfo, ReadsTitleAndLength)
{
    const std::string path = dir.File("track.ogg");
    ASSERT_TRUE(GetParam().make(path));
    const OggTrackInfo info = ReadOggTrackInfo(path);
    EXPECT_EQ(info.vorbis, GetParam().expected.vorbis);
    EXPECT_EQ(info.title, GetParam().expected.title);
    EXPECT_EQ(info.lengthUs, GetParam().expected.lengthUs);
}

// The card's artist and album: every ARTIST, the first ALBUM.
TEST(TrackInfoTags, ReadsArtistsAndAlbum)
{
    fixtures::TempDir dir;
    oggfix::OggSpec spec;
    spec.comments = {"ARTIST=김 가수", "ALBUM=첫 음반", "ARTIST=Second", "ALBUM=ignored"};
    const std::string path = dir.File("tagged.ogg");
    ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
    const OggTrackInfo info = ReadOggTrackInfo(path);
    EXPECT_EQ(info.artists, (std::vector<std::string>{"김 가수", "Second"}));
    EXPECT_EQ(info.album, "첫 음반");
}

// The card's picture: a front cover before any other, a link or a damaged
// block never taken for a picture.
TEST(TrackInfoTags, ReadsTheCoverPicture)
{
    using oggfix::PictureComment;
    const struct {
        const char* name;
        std::vector<std::string> comments;
        std::string cover;
    } rows[] = {
        {"FrontCoverFirst", {PictureComment(0, "image/png", "other"), PictureComment(3, "image/png", "front")}, "front"},
        {"FirstWithoutAFrontCover", {PictureComment(4, "image/jpeg", "back"), PictureComment(5, "image/png", "x")}, "back"},
        {"ALinkIsNoPicture", {PictureComment(3, "-->", "http://example.org/a.png"), PictureComment(0, "image/png", "pic")},
         "pic"},
        {"LongerThanTheBlock", {PictureComment(3, "image/png", "cut").substr(0, 60)}, ""},
        {"NotBase64", {"METADATA_BLOCK_PICTURE=@@@@"}, ""},
        {"OldCoverArt", {"COVERART=" + oggfix::Base64("old picture")}, "old picture"},
        {"None", {"ARTIST=someone"}, ""},
    };
    fixtures::TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        oggfix::OggSpec spec;
        spec.comments = row.comments;
        const std::string path = dir.File(std::string(row.name) + ".ogg");
        ASSERT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
        EXPECT_EQ(ReadOggTrackInfo(path).cover, row.cover);
    }
}

oggfix::Bytes WithGranuleAtTheEnd(std::int64_t granule)
{
    // Long enough for a page of sound before the last one, whose granule counts.
    std::vector<oggfix::Page> pages = oggfix::SplitPages(Tone("long", 44100 * 3));
    oggfix::SetGranule(pages.back(), granule);
    return oggfix::JoinPages(pages);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TrackInfo,
    ::testing::Values(
        InfoCase{"Titled", [](const std::string& p) { return oggfix::WriteFile(p, Tone("봄날 #1", 66150)); },
                 {true, "봄날 #1", 1500000}},
        InfoCase{"Untitled", [](const std::string& p) { return oggfix::WriteFile(p, Tone("", 44100 * 3)); },
                 {true, "", 3000000}},
        // Granules are whatever the file says.
        InfoCase{"AbsurdLength",
                 [](const std::string& p) { return oggfix::WriteFile(p, WithGranuleAtTheEnd(INT64_MAX / 2)); },
                 {true, "long", 0}},
        // Links at their own rates: the first link's title, the sum of their lengths.
        InfoCase{"Chained",
                 [](const std::string& p) {
                     oggfix::OggSpec first, second;
                     first.title = "첫째";
                     first.frames = 66150;
                     second.title = "둘째";
                     second.rate = 8000;
                     second.channels = 1;
                     second.frames = 16000;
                     return oggfix::WriteFile(p, oggfix::EncodeChain({first, second}));
                 },
                 {true, "첫째", 3500000}},
        InfoCase{"NotVorbis", [](const std::string& p) { return oggfix::WriteFile(p, {'R', 'I', 'F', 'F'}); },
                 {false, "", 0}},
        InfoCase{"Missing", [](const std::string&) { return true; }, {false, "", 0}},
        InfoCase{"Folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, {false, "", 0}},
        // Nobody writes to it: opening it would wait for ever.
        InfoCase{"NamedPipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, {false, "", 0}}),
    [](const ::testing::TestParamInfo<InfoCase>& row) { return std::string(row.param.name); });

}  // namespace
