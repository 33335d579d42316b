// The player half of the window over scripted players: the playlist's open
// command, drop, Delete key and clear; the transport's buttons, the list's
// double-click and the position slider; and the status timer's playback
// position.
#include <QCheckBox>
#include <QDBusConnection>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/mpris_player.h"
#include "dialog_fixture.h"
#include "play/no_video_graph.h"
#include "widgets/wheel_lock_slider.h"

namespace {

using Calls = std::vector<std::string>;

// This text is expected once for each add operation that overflows the 100-item list.
constexpr char kPlaylistFull[] = "재생 목록이 가득 찼습니다. 100개까지 담을 수 있습니다.";

class PlayerWindow : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Clicking 1051 before Show opens the player half, so its controls lie inside the window.
        dialog->Item<QPushButton>(1051)->click();  // the player half
        Show();
    }

    CPlaylistCtrl* List() const { return dialog->m_Playlist; }
    QStringList Shown() const
    {
        QStringList items;
        for (int i = 0; i < List()->count(); ++i)
            items << List()->item(i)->text();
        return items;
    }
    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }
    // Tick runs the status timer's handler directly, without waiting a second.
    void Tick() { dialog->OnTimer(); }
    QString Text(int id) const { return dialog->Item<QLineEdit>(id)->text(); }

    // A failed ASSERT here returns only from this helper.
    void Add(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            ASSERT_TRUE(dialog->m_PlaylistTable.Add(path));
    }

    // A double-click with the mouse on item `row`.
    void DoubleClick(int row)
    {
        const QRect rect = List()->visualItemRect(List()->item(row));
        ASSERT_FALSE(rect.isEmpty());
        // A single click comes first, then the double-click on the same point.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Local files dropped on the list, as a file manager drops them.
    void Drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = List()->viewport();
        const QPoint at = target->rect().center();
        // Enter, move and drop are sent in the order a drag delivers them. The enter must be
        // accepted, or a real drag would never reach the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // An existing file, as only those come into the playlist.
    std::string Touch(const char* name) const
    {
        const std::string path = TempPath(name);
        // Writing four bytes makes a regular file that exists.
        std::ofstream(path) << "data";
        return path;
    }
    QUrl File(const char* name) const { return QUrl::fromLocalFile(QString::fromStdString(Touch(name))); }
};

// ---- playlist ----

TEST_F(PlayerWindow, OpenDialogAddsTheChosenFilesInItsOrder)
{
    chooser.confirm = true;
    // The last entry names the same c.ogg path again, and the duplicate is kept. The view shows
    // three rows and LastItem is 2.
    chooser.answerFiles = {QString::fromStdString(Touch("c.ogg")), QString::fromStdString(Touch("노래.wav")),
                           QString::fromStdString(TempPath("c.ogg"))};
    Press(1041);
    ASSERT_EQ(chooser.openRequests.size(), 1u);
    EXPECT_EQ(chooser.openRequests[0].filter,
              QStringLiteral("*.mp4,*.m4v,*.mkv,*.webm,*.mov,*.ogv,*.mpg,*.mpeg,*.avi,*.wmv,*.asf,*.ogg,*.oga,*.flac,"
                             "*.opus,*.m4a,*.aac,*.wma,*.wav,*.mp3,*.aiff,*.aif|*.mp4;*.m4v;*.mkv;*.webm;*.mov;*.ogv;"
                             "*.mpg;*.mpeg;*.avi;*.wmv;*.asf;*.ogg;*.oga;*.flac;*.opus;*.m4a;*.aac;*.wma;*.wav;*.mp3;"
                             "*.aiff;*.aif||"));
    EXPECT_TRUE(chooser.openRequests[0].multiSelect);
    EXPECT_EQ(Shown(), QStringList({QStringLiteral("c.ogg"), QStringLiteral("노래.wav"), QStringLiteral("c.ogg")}));
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(1), TempPath("노래.wav"));
    EXPECT_EQ(dialog->m_PlaylistTable.LastItem(), 2);

    // A cancelled chooser adds nothing and shows no message.
    chooser.confirm = false;
    Press(1041);
    EXPECT_EQ(List()->count(), 3);
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(PlayerWindow, OpenDialogBeyondAHundredFilesRefusesTheRest)
{
    // 99 rows are added first, so only one chosen file fits as the hundredth; the second causes
    // the full message.
    for (int i = 0; i < 99; ++i)
        Add({"/m/" + std::to_string(i) + ".ogg"});
    chooser.confirm = true;
    chooser.answerFiles = {QString::fromStdString(Touch("last.ogg")), QString::fromStdString(Touch("101st.ogg"))};
    Press(1041);
    EXPECT_EQ(List()->count(), 100);
    EXPECT_EQ(List()->item(99)->text(), QStringLiteral("last.ogg"));
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{kPlaylistFull});
}

// Only existing regular files come in, by the dialog as by a drop; a pipe
// is never opened (it would hold the window until someone writes to it).
TEST_F(PlayerWindow, DialogAndDropTakeExistingRegularFilesOnlyAndNameTheRest)
{
    const std::string pipe = TempPath("pipe.ogg");
    // A named pipe and a directory both carry accepted endings, yet neither is a regular file.
    // gone.wav is never created.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = TempPath("folder.ogg");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    chooser.confirm = true;
    chooser.answerFiles = {QString::fromStdString(pipe), QString::fromStdString(TempPath("gone.wav")),
                           QString::fromStdString(Touch("ok.wav"))};
    Press(1041);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("ok.wav")});
    // Refusals of one operation are joined with newlines into a single message: the pipe as not a
    // file, the missing path as absent.
    EXPECT_EQ(prompt.Messages(),
              std::vector<std::string>{"파일이 아니어서 재생 목록에 넣지 않습니다: " + pipe + "\n파일이 없습니다: " +
                                       TempPath("gone.wav")});

    Drop({QUrl::fromLocalFile(QString::fromStdString(folder)), QUrl::fromLocalFile(QString::fromStdString(pipe)),
          File("ok.ogg")});
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("ok.wav"), QStringLiteral("ok.ogg")}));
    ASSERT_EQ(prompt.Messages().size(), 2u);
    // The drop's own message lists the directory and the pipe in drop order.
    EXPECT_EQ(prompt.Messages()[1], "파일이 아니어서 재생 목록에 넣지 않습니다: " + folder +
                                        "\n파일이 아니어서 재생 목록에 넣지 않습니다: " + pipe);
}

TEST_F(PlayerWindow, DropAddsTheAcceptedEndingsAndAnIconForEveryFile)
{
    EXPECT_FALSE(List()->ImageListAttached());
    // Endings match regardless of case. .txt and .pdf are dropped silently, and the https URL is
    // not local and gets no icon: 7 URLs, 6 local, 6 icons.
    Drop({File("a.ogg"), File("b.txt"), File("c.AVI"), File("d.Mp4"), File("e.mpeg"), File("f.pdf"),
          QUrl(QStringLiteral("https://example.org/g.ogg"))});
    EXPECT_EQ(Shown(), QStringList({QStringLiteral("a.ogg"), QStringLiteral("c.AVI"), QStringLiteral("d.Mp4"),
                                    QStringLiteral("e.mpeg")}));
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), TempPath("a.ogg"));
    EXPECT_TRUE(List()->ImageListAttached());
    EXPECT_EQ(List()->ImageCount(), 6) << "one per dropped local file, taken or not";

    // h.Ogg and j.FLAC come in, making 6 rows. Icons grow by all three, 6 + 3 = 9, and wrong
    // endings produce no message.
    Drop({File("h.Ogg"), File("i.doc"), File("j.FLAC")});
    EXPECT_EQ(List()->count(), 6);
    EXPECT_EQ(List()->ImageCount(), 9);
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(PlayerWindow, DropOfNoLocalFileIsRefused)
{
    QMimeData data;
    data.setText(QStringLiteral("/m/a.ogg"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &enter);
    // Plain text without URLs is refused at drag enter, before any icon is made.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(List()->ImageCount(), 0);
}

TEST_F(PlayerWindow, DropBeyondAHundredFilesRefusesTheRestOnce)
{
    for (int i = 0; i < 99; ++i)
        Add({"/m/" + std::to_string(i) + ".ogg"});
    // Only a.ogg fits. All three files still get icons, and the two refused ones produce a single
    // message.
    Drop({File("a.ogg"), File("b.ogg"), File("c.ogg")});
    EXPECT_EQ(List()->count(), 100);
    EXPECT_EQ(List()->item(99)->text(), QStringLiteral("a.ogg"));
    EXPECT_EQ(List()->ImageCount(), 3);
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{kPlaylistFull});
}

TEST_F(PlayerWindow, DeleteKeyRemovesOnlyTheFirstSelectedItem)
{
    Add({"/m/0.ogg", "/m/1.ogg", "/m/2.ogg", "/m/3.ogg", "/m/4.ogg", "/m/5.ogg"});
    List()->setFocus();
    // Delete with nothing selected leaves all six rows.
    QTest::keyClick(List(), Qt::Key_Delete);  // nothing selected
    EXPECT_EQ(List()->count(), 6);

    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(2)).center());
    // Rows 2 and 5 are selected, but only row 2 goes. The rows below shift up, so PathAt(2)
    // becomes 3.ogg and LastItem 4.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      List()->visualItemRect(List()->item(5)).center());
    ASSERT_EQ(List()->selectedItems().size(), 2);
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_EQ(Shown(), QStringList({QStringLiteral("0.ogg"), QStringLiteral("1.ogg"), QStringLiteral("3.ogg"),
                                    QStringLiteral("4.ogg"), QStringLiteral("5.ogg")}));
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(2), "/m/3.ogg");
    EXPECT_EQ(dialog->m_PlaylistTable.LastItem(), 4);
}

// Deleting an item above the one playing: the list's mark, the transport
// and the sound menu stay on the playing file.
TEST_F(PlayerWindow, DeletingAnItemAboveKeepsThePlayingOneCurrentAndMarked)
{
    Add({"/m/a.wav", "/m/b.wav", "/m/c.wav", "/m/d.wav"});
    DoubleClick(2);
    ASSERT_EQ(List()->HotItem(), 2);
    // The connection is looked up by a name never opened, so it is not connected. Only Metadata is
    // read from the MPRIS object.
    MprisPlayer mpris(QDBusConnection(QStringLiteral("no bus")), *dialog->m_Transport, dialog->m_PlaylistTable,
                      dialog->m_Playback, *dialog);
    const QVariantMap before = mpris.Metadata();
    ASSERT_EQ(before.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("c.wav"));

    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(0)).center());
    QTest::keyClick(List(), Qt::Key_Delete);

    // Removing row 0 shifts the playing index from 2 to 1. The hot mark and the metadata follow
    // c.wav.
    EXPECT_EQ(dialog->m_Playback.CurrentItem.load(), 1);
    EXPECT_EQ(dialog->m_PlaylistTable.CurrentPath(dialog->m_Playback.CurrentItem), "/m/c.wav");
    EXPECT_EQ(List()->HotItem(), 1);
    EXPECT_EQ(List()->item(1)->text(), QStringLiteral("c.wav"));
    EXPECT_EQ(mpris.Metadata(), before) << "the same track, told the same";

    // Deleting an item below changes nothing of it.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(2)).center());
    // Row 2 is now d.wav, below the playing row 1, so deleting it leaves index 1.
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_EQ(dialog->m_Playback.CurrentItem.load(), 1);
    EXPECT_EQ(List()->HotItem(), 1);
    EXPECT_EQ(mpris.Metadata(), before);
}

TEST_F(PlayerWindow, ClearOnAPlayingListLeavesThePlaybackGoing)
{
    Add({"/m/a.ogg", "/m/b.ogg"});
    DoubleClick(1);
    // The Ogg path logs "close" and then "ogg start".
    ASSERT_EQ(log.calls, (Calls{"close", "ogg start"}));
    Press(1046);
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(dialog->m_PlaylistTable.LastItem(), -1);
    EXPECT_EQ(log.calls, (Calls{"close", "ogg start"})) << "no player was touched";
    // Clear empties the view and sets LastItem to -1. The table still answers PathAt(1) with
    // b.ogg, and CurrentItem stays 1.
    EXPECT_EQ(dialog->m_Playback.CurrentItem.load(), 1);
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(1), "/m/b.ogg") << "the decoding thread still finds its file";
}

// ---- transport ----

TEST_F(PlayerWindow, DoubleClickPlaysTheItemAndMarksItHot)
{
    Add({"/m/a.ogg", "/m/b.wav"});
    DoubleClick(1);
    // A wav goes through the media device: close, open, play. Button 1042 then toggles between
    // pause and play.
    EXPECT_EQ(log.calls, (Calls{"close", "open /m/b.wav", "play"}));
    EXPECT_EQ(List()->HotItem(), 1);
    Press(1042);
    Press(1042);
    EXPECT_EQ(log.calls, (Calls{"close", "open /m/b.wav", "play", "pause", "play"}));
}

TEST_F(PlayerWindow, DoubleClickBesideTheItemsPlaysTheLastClickedOne)
{
    Add({"/m/a.ogg", "/m/b.wav"});
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(1)).center());
    // This point, 3 px in from the viewport's bottom-right, holds no item. The double-click there
    // plays the row clicked last, row 1.
    const QPoint free = List()->viewport()->rect().bottomRight() - QPoint(3, 3);
    ASSERT_EQ(List()->itemAt(free), nullptr);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, free);
    EXPECT_EQ(log.calls, (Calls{"close", "open /m/b.wav", "play"}));
}

TEST_F(PlayerWindow, PlayWithTheListEmptiedAsksForAFile)
{
    Add({"/m/b.wav"});
    // After Clear, Play only prompts for a file and calls no player.
    Press(1046);
    Press(1042);
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{"재생할 파일을 선택해 주세요"});
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(PlayerWindow, DraggingThePositionSliderSeeksTheMediaDevice)
{
    Add({"/m/b.wav"});
    DoubleClick(0);
    DragSliderTo(dialog->m_SeekSlider, 50);
    ASSERT_GE(log.calls.size(), 5u);
    // Entries 0 to 2 are close, open and play from the double-click. The seek comes next, and the
    // drag ends with play.
    EXPECT_EQ(log.calls[3], "seek 90000") << "the last drag step lands at 50 %";
    EXPECT_EQ(log.calls.back(), "play");
    EXPECT_EQ(mediaDevice.positionMs, 90000u);
}

TEST_F(PlayerWindow, VideoSizeButtonsPlaceTheVideoWindow)
{
    ASSERT_NE(videoGraph, nullptr);
    EXPECT_EQ(videoArea, dialog->Control(1056)) << "the video plays in the picture area";
    // The first placement is logged before these presses. Each of 1057 and 1058 then places the
    // video once, at 430 and 425.
    Press(1057);
    Press(1058);
    EXPECT_EQ(log.calls, (Calls{"video place 10,10 440x440", "video place 10,10 430x430", "video place 10,10 425x425"}));
}

TEST_F(PlayerWindow, RepeatOneTogglesItsFlagAndNothingElse)
{
    auto* box = dialog->Item<QCheckBox>(1044);
    // Box 1044 flips m_RepeatOne between 1 and 0 and calls no player.
    box->click();
    EXPECT_EQ(dialog->m_RepeatOne, 1);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(dialog->m_RepeatOne, 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(log.calls.empty());
}

// ---- status timer: playback position ----

// The row's file is double-clicked, then its player is set to the given
// position and length (media device: ms; Ogg: published seconds; video:
// graph seconds).
struct PositionRow {
    const char* name;
    std::string file;  // none: nothing played
    // Units depend on the row's file kind: milliseconds for the media device, seconds for Ogg and
    // the video graph.
    double position;
    double length;
    bool clearList;  // button 1046 after the double-click
    const char* text;  // of 1047
    // The slider value expected after the tick, in 0 to 100.
    int slider;
};

class PlaybackPositions : public PlayerWindow, public ::testing::WithParamInterface<PositionRow> {};

TEST_P(PlaybackPositions, ShowTheTimesAndMoveTheSliderWithoutSeeking)
{
    const PositionRow& row = GetParam();
    // The slider starts at 60, so a row expecting 0 shows the tick reset it.
    dialog->m_SeekSlider->setValue(60);
    mediaDevice.lengthMs = static_cast<std::uint32_t>(row.length);
    videoGraph->duration = row.length;
    videoGraph->position = row.position;
    if (!row.file.empty()) {
        Add({row.file});
        DoubleClick(0);
    }
    mediaDevice.positionMs = static_cast<std::uint32_t>(row.position);
    // Ogg times are stored as whole seconds, so 30.7 becomes 30.
    dialog->m_Playback.OggElapsedSeconds.store(static_cast<int>(row.position));
    dialog->m_Playback.OggTotalSeconds.store(static_cast<int>(row.length));
    if (row.clearList)
        Press(1046);
    // The calls so far are kept, because the tick must add none.
    const Calls before = log.calls;
    Tick();
    // Seconds are truncated and minutes do not wrap. 50400 ms of 200000 reads 00:50/03:20, 3605 s
    // of 14420 reads 60:05/240:20, and 30.7 of 123.9 reads 00:30/02:03.
    EXPECT_EQ(Text(1047), QString::fromUtf8(row.text));
    // The percentage is truncated: 50400/200000 is 25.2 and gives 25, while 30.7/123.9 is about
    // 24.8 and gives 24. A length of 0 or an emptied list gives 0.
    EXPECT_EQ(dialog->m_SeekSlider->value(), row.slider);
    EXPECT_EQ(log.calls, before) << "the timer's move of the slider is no seek";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(StatusTimer, PlaybackPositions, ::testing::Values(
    PositionRow{"NothingPlayed", "", 0, 0, false, " 00:00/00:00 ", 0},
    PositionRow{"WavOfThreeTwentyAtFifty", "/m/b.wav", 50400, 200000, false, " 00:50/03:20 ", 25},
    PositionRow{"EmptiedListKeepsTheSliderAtZero", "/m/b.wav", 50400, 200000, true, " 00:50/03:20 ", 0},
    PositionRow{"OggOfUnknownLength", "/m/a.ogg", 3, 0, false, " 00:03/00:00 ", 0},
    PositionRow{"OggAtAQuarter", "/m/a.ogg", 3605, 14420, false, " 60:05/240:20 ", 25},
    PositionRow{"VideoFromItsGraph", "/m/v.wmv", 30.7, 123.9, false, " 00:30/02:03 ", 24}),
    [](const ::testing::TestParamInfo<PositionRow>& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(PlayerWindow, VideoWithoutAGraphLeavesTheDisplaysAlone)
{
    mediaDevice.lengthMs = 200000;
    Add({"/m/b.wav", "/m/v.wmv"});
    DoubleClick(0);
    mediaDevice.positionMs = 50000;
    Tick();
    // When the video cannot build its graph, the next tick keeps the wav's 00:50/03:20 and 25 from
    // before.
    videoGraph->buildable = false;
    DoubleClick(1);
    Tick();
    EXPECT_EQ(Text(1047), QStringLiteral(" 00:50/03:20 "));
    EXPECT_EQ(dialog->m_SeekSlider->value(), 25);
}

TEST_F(PlayerWindow, TimerDoesNotMoveTheThumbUnderTheMouse)
{
    mediaDevice.lengthMs = 200000;
    Add({"/m/b.wav"});
    DoubleClick(0);
    mediaDevice.positionMs = 100000;
    auto* slider = dialog->m_SeekSlider;
    // Pressing the handle at 0 holds the slider down. The tick leaves it there; after release, the
    // tick sets 100000/200000 = 50.
    QTest::mousePress(slider, Qt::LeftButton, {}, HandlePointFor(slider, 0));
    ASSERT_TRUE(slider->isSliderDown());
    Tick();
    EXPECT_EQ(slider->value(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, HandlePointFor(slider, 0));
    Tick();
    EXPECT_EQ(slider->value(), 50);
}

TEST(PlayerWindowPorts, WindowWithoutPlayersPlaysNothingAndShowsZeros)
{
    RestoreDefaultValues();
    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeCpuSampleSource cpu;
    // These ports give no player factories, so Play and the tick must do nothing but show zeros,
    // with no message.
    MainDialog dialog(MainPorts{&prompt, &chooser, &opener, &capture, &clock, &cpu});
    ASSERT_TRUE(dialog.m_PlaylistTable.Add("/m/b.wav"));
    dialog.m_PlaylistTable.Add("/m/a.ogg");
    dialog.Item<QPushButton>(1042)->click();
    dialog.OnTimer();
    EXPECT_EQ(dialog.Item<QLineEdit>(1047)->text(), QStringLiteral(" 00:00/00:00 "));
    EXPECT_TRUE(prompt.Messages().empty());
}

}  // namespace
