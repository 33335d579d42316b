// The playlist's table: appending, display names, the full table, and a
// reader on another thread copying paths while items come in.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/fake_playlist_view.h"
#include "play/playlist.h"

namespace {

using Inserts = std::vector<std::pair<int, std::string>>;

TEST(Playlist, AddAppendsInOrderAndShowsTheFileName)
{
    FakePlaylistView view;
    Playlist playlist(view);
    EXPECT_EQ(playlist.LastItem(), -1);

    EXPECT_TRUE(playlist.Add("/music/봄/first.ogg"));
    EXPECT_TRUE(playlist.Add("second.wav"));
    EXPECT_TRUE(playlist.Add("/music/봄/first.ogg"));  // the same file again is a new item

    EXPECT_EQ(playlist.LastItem(), 2);
    EXPECT_EQ(view.inserts, (Inserts{{0, "first.ogg"}, {1, "second.wav"}, {2, "first.ogg"}}));
    EXPECT_EQ(playlist.PathAt(0), "/music/봄/first.ogg");
    EXPECT_EQ(playlist.PathAt(1), "second.wav");
    EXPECT_EQ(playlist.PathAt(2), "/music/봄/first.ogg");
    EXPECT_EQ(playlist.PathAt(3), "");
}

struct NameRow {
    const char* name;
    const char* path;
    const char* shown;
};

class DisplayNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(DisplayNames, ArePartAfterTheLastSlash)
{
    EXPECT_EQ(DisplayName(GetParam().path), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayNames,
    ::testing::Values(NameRow{"FullPath", "/home/me/kestrune_record.ogg", "kestrune_record.ogg"},
                      NameRow{"NoSlashIsShownWhole", "kestrune_record.ogg", "kestrune_record.ogg"},
                      NameRow{"BackslashIsPartOfTheName", "a\\b.ogg", "a\\b.ogg"},
                      NameRow{"DotInTheFolder", "./take.2/x", "x"},
                      NameRow{"TrailingSlash", "/home/me/", ""}),
    [](const ::testing::TestParamInfo<NameRow>& row) { return std::string(row.param.name); });

TEST(Playlist, FullTableRefusesMoreAndStaysWithinBounds)
{
    FakePlaylistView view;
    Playlist playlist(view);
    for (int i = 0; i < Playlist::Capacity; ++i)
        ASSERT_TRUE(playlist.Add("/f/" + std::to_string(i) + ".ogg"));
    EXPECT_EQ(playlist.LastItem(), 99);

    EXPECT_FALSE(playlist.Add("/f/one-too-many.ogg"));
    EXPECT_EQ(playlist.LastItem(), 99);
    EXPECT_EQ(view.items.size(), 100u);
    EXPECT_EQ(view.items.back(), "99.ogg");
    EXPECT_EQ(playlist.PathAt(99), "/f/99.ogg");
    EXPECT_EQ(playlist.PathAt(100), "");
    EXPECT_EQ(playlist.PathAt(-1), "");
}

// The decoding thread copies the current path while the window adds items;
// a copy is always a whole path that was stored (ThreadSanitizer checks the lock).
TEST(Playlist, ReaderOnAnotherThreadCopiesWholePaths)
{
    FakePlaylistView view;
    Playlist playlist(view);
    const std::string a(200, 'a');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (int i = 0; i < Playlist::Capacity; ++i) {
                const std::string path = playlist.PathAt(i);
                if (!path.empty() && path != a + std::to_string(i))
                    torn.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < Playlist::Capacity; ++i)
        playlist.Add(a + std::to_string(i));
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(playlist.LastItem(), 99);
}

}  // namespace
