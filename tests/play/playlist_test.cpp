// The playlist's table: appending, deleting, clearing, display names, the
// endings a drop accepts, the full table, and a reader on another thread
// copying paths while items come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "play/playlist.h"

namespace {

using Inserts = std::vector<std::pair<int, std::string>>;

// Each Add goes in at LastItem() + 1, so three adds give the view indexes 0, 1 and 2 and move
// LastItem from -1 to 2. The view is given only the display name, while PathAt returns the whole
// path.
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
    // Slot 3 has never held a path, so it reads back as empty.
    EXPECT_EQ(playlist.PathAt(3), "");
}

struct NameRow {
    const char* name;
    const char* path;
    const char* shown;
};

class DisplayNames : public ::testing::TestWithParam<NameRow> {};

// DisplayName keeps what follows the last '/'. A backslash counts as part of the name, a dot in a
// folder changes nothing, and a path that ends in '/' gives an empty name.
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

// Capacity is 100 here: after Capacity adds LastItem is 99. The 101st Add returns false and leaves
// both the table and the view unchanged.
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
    // Index 100 is past the table and -1 is before it, so both read as empty rather than reaching
    // outside the table.
    EXPECT_EQ(playlist.PathAt(100), "");
    EXPECT_EQ(playlist.PathAt(-1), "");
}

TEST(Playlist, DeleteShiftsTheLaterPathsDown)
{
    FakePlaylistView view;
    Playlist playlist(view);
    for (const char* path : {"/m/0.ogg", "/m/1.ogg", "/m/2.ogg", "/m/3.ogg"})
        playlist.Add(path);
    std::atomic<int> current{0};
    // Deleting row 1 of 0..3 tells the view to drop row 1, moves paths 2 and 3 down one slot, and
    // lowers LastItem from 3 to 2.
    playlist.DeleteItem(1, current);
    EXPECT_EQ(view.deletes, std::vector<int>{1});
    EXPECT_EQ(view.items, (std::vector<std::string>{"0.ogg", "2.ogg", "3.ogg"}));
    EXPECT_EQ(playlist.LastItem(), 2);
    EXPECT_EQ(playlist.PathAt(1), "/m/2.ogg");
    EXPECT_EQ(playlist.PathAt(2), "/m/3.ogg");
    EXPECT_EQ(playlist.PathAt(3), "/m/3.ogg") << "the table is not cleared beyond the last item";

    // An index past LastItem, or a negative one, is ignored: the view gets no delete and LastItem
    // stays where it was.
    playlist.DeleteItem(3, current);  // no such item any more
    playlist.DeleteItem(-1, current);
    EXPECT_EQ(view.deletes, std::vector<int>{1});
    EXPECT_EQ(playlist.LastItem(), 2);

    playlist.DeleteItem(2, current);  // the last one
    EXPECT_EQ(playlist.LastItem(), 1);
    EXPECT_EQ(view.items, (std::vector<std::string>{"0.ogg", "2.ogg"}));
}

TEST(Playlist, ClearRemovesItemsLastFirstAndKeepsThePaths)
{
    FakePlaylistView view;
    Playlist playlist(view);
    for (const char* path : {"/m/a.ogg", "/m/b.ogg", "/m/c.ogg"})
        playlist.Add(path);
    // Rows leave the view from the last to the first (2, 1, 0), and LastItem falls back to -1. The
    // stored paths themselves stay in place.
    playlist.Clear();
    EXPECT_EQ(view.deletes, (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(view.items.empty());
    EXPECT_EQ(playlist.LastItem(), -1);
    // What plays goes on: the decoding thread still finds its path.
    EXPECT_EQ(playlist.PathAt(1), "/m/b.ogg");

    // After a clear the next Add starts again at index 0 and overwrites the old path there.
    playlist.Add("/m/new.ogg");
    EXPECT_EQ(playlist.LastItem(), 0);
    EXPECT_EQ(playlist.PathAt(0), "/m/new.ogg");
    EXPECT_EQ(view.items, std::vector<std::string>{"new.ogg"});
}

// AddAll adds paths until the table is full. The first call fills 98 slots; the second fits the
// 99th and 100th files at indexes 98 and 99. The two paths left over produce one message in all,
// not one for each.
TEST(Playlist, AddAllStopsAtTheHundredthWithOneMessage)
{
    FakePlaylistView view;
    Playlist playlist(view);
    FakePrompt prompt;
    std::vector<std::string> first(98, "/m/x.ogg");
    playlist.AddAll(first, prompt);
    EXPECT_EQ(playlist.LastItem(), 97);
    EXPECT_TRUE(prompt.Messages().empty());

    playlist.AddAll({"/m/99th.ogg", "/m/100th.ogg", "/m/101st.ogg", "/m/102nd.ogg"}, prompt);
    EXPECT_EQ(playlist.LastItem(), 99);
    EXPECT_EQ(playlist.PathAt(99), "/m/100th.ogg");
    EXPECT_EQ(view.items.size(), 100u);
    EXPECT_EQ(prompt.Messages(),
              std::vector<std::string>{"재생 목록이 가득 찼습니다. 100개까지 담을 수 있습니다."});
}

struct DropRow {
    const char* name;
    const char* path;
    bool accepted;
};

class DropEndings : public ::testing::TestWithParam<DropRow> {};

// The ending is matched in any letter case, and only in the file name itself: ".ogg" inside a
// folder name does not count. Unlisted endings such as ".mp2" are refused, and so is a name with
// no ending.
TEST_P(DropEndings, AreThePlaylistsInAnyCase)
{
    EXPECT_EQ(AcceptedDropEnding(GetParam().path), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Playlist, DropEndings,
    ::testing::Values(DropRow{"Ogg", "/m/a.ogg", true}, DropRow{"UpperOgg", "/m/a.OGG", true},
                      DropRow{"MixedCaseOgg", "/m/a.Ogg", true}, DropRow{"Mpg", "/m/a.mpg", true},
                      DropRow{"Wmv", "/m/a.WMV", true}, DropRow{"Asf", "/m/a.asf", true},
                      DropRow{"MixedCaseAvi", "/m/a.Avi", true}, DropRow{"Mpeg", "/m/a.mpeg", true},
                      DropRow{"Mp4", "/m/a.mp4", true}, DropRow{"M4v", "/m/a.m4v", true},
                      DropRow{"Mkv", "/m/a.MKV", true}, DropRow{"Webm", "/m/a.webm", true},
                      DropRow{"Mov", "/m/a.mov", true}, DropRow{"Ogv", "/m/a.ogv", true},
                      DropRow{"Flac", "/m/a.Flac", true}, DropRow{"Opus", "/m/a.opus", true},
                      DropRow{"Oga", "/m/a.oga", true}, DropRow{"M4a", "/m/a.m4a", true},
                      DropRow{"Aac", "/m/a.aac", true}, DropRow{"Wma", "/m/a.wma", true},
                      DropRow{"Wav", "/m/a.wav", true}, DropRow{"Mp3", "/m/a.MP3", true},
                      DropRow{"Aiff", "/m/a.aiff", true}, DropRow{"Aif", "/m/a.aif", true},
                      DropRow{"Text", "/m/a.txt", false}, DropRow{"Mp2", "/m/a.mp2", false},
                      DropRow{"NoEnding", "/m/README", false}, DropRow{"OggInTheFolderOnly", "/m/x.ogg/y", false}),
    [](const ::testing::TestParamInfo<DropRow>& row) { return std::string(row.param.name); });

// The decoding thread copies the current path while the window adds and
// deletes items; a copy is always a whole path that was stored, and the
// current one is always the same file while items before it go
// (ThreadSanitizer checks the lock).
TEST(Playlist, ReaderOnAnotherThreadCopiesWholePaths)
{
    FakePlaylistView view;
    Playlist playlist(view);
    // Each path is 200 'a's followed by its index. A copy that mixed two stored paths would not
    // match any of the 100 real ones, so the stored check would catch it.
    const std::string a(200, 'a');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // current starts on the last item, 99. Each deletion of item 0 lowers it by one, so after 99
    // deletions it is 0 and still names the same file.
    std::atomic<int> current{Playlist::Capacity - 1};
    std::atomic<int> otherCurrent{0};
    // Accepts only the exact strings that the writer loop stores.
    auto stored = [&a](const std::string& path) {
        for (int i = 0; i < Playlist::Capacity; ++i)
            if (path == a + std::to_string(i))
                return true;
        return false;
    };
    // The reader keeps copying every slot until the writer is done. An empty copy is allowed,
    // since a slot may not be stored yet; any other copy must be a whole stored path. The path at
    // current must always be the 100th file.
    std::thread reader([&] {
        while (!done.load()) {
            for (int i = 0; i < Playlist::Capacity; ++i) {
                const std::string path = playlist.PathAt(i);
                if (!path.empty() && !stored(path))
                    torn.fetch_add(1);
            }
            const std::string playing = playlist.CurrentPath(current);
            if (!playing.empty() && playing != a + "99")
                otherCurrent.fetch_add(1);
        }
    });
    // The writer first fills the table, then deletes item 0 until one item is left. Each of those
    // deletions moves every remaining path down one slot.
    for (int i = 0; i < Playlist::Capacity; ++i)
        playlist.Add(a + std::to_string(i));
    // Deleting shifts entries that the reader may be copying.
    while (playlist.LastItem() > 0)
        playlist.DeleteItem(0, current);
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(otherCurrent.load(), 0);
    EXPECT_EQ(current.load(), 0);
    EXPECT_EQ(playlist.LastItem(), 0);
    // The only survivor is the path added last, "a…99", and it now sits at index 0.
    EXPECT_EQ(playlist.PathAt(0), a + "99");
}

}  // namespace
