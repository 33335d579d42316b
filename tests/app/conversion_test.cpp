// Button 1010: a real conversion of the recording, and the refusal of a
// second one over the same files while the first runs.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <vorbis/vorbisenc.h>

#include "dialog_fixture.h"
#include "pcm_wav.h"
#include "support/immutable_folder.h"
#include "support/small_disk.h"
#include "ogg_facts.h"
#include "widgets/wheel_lock_slider.h"

namespace {

using namespace std::chrono_literals;

// A job shows this text when RecordPath names no file (see the missing.wav test). Messages are
// compared byte for byte, so this must match the dialog's text exactly.
constexpr char kNoRecording[] = "녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.";
// The window shows this refusal when button 1010 is pressed while an earlier job is still running.
constexpr char kAlreadyConverting[] = "이미 변환 중입니다. 변환이 끝난 뒤에 다시 눌러 주세요.";
// A prefix: button 1015 shows it followed by RecordPath when it declines to delete the WAV.
constexpr char kNotConverted[] = "녹음된 파일이 아직 Ogg로 바뀌지 않아 지우지 않았습니다: ";

// The nominal bitrate libvorbis announces for a quality (0 to 1) of a 44.1 kHz stereo stream.
long NominalBitrate(float quality)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // vorbis_encode_init_vbr returns 0 on success, and only then does bitrate_nominal hold the
    // figure for this quality. A failed setup yields -1.
    const long bitrate = vorbis_encode_init_vbr(&vi, 2, 44100, quality) == 0 ? vi.bitrate_nominal : -1;
    // Clearing runs on both paths, because init and the setup call may both have allocated.
    vorbis_info_clear(&vi);
    return bitrate;
}

using Conversion = DialogTest;

TEST_F(Conversion, ButtonConvertsTheRecordingWithQualityAndTags)
{
    // One second of tone at 44.1 kHz. The Ogg must report exactly this many frames, so the encoder
    // may neither drop nor pad samples.
    constexpr int kFrames = 44100;
    // The job reads the WAV named by RecordPath and writes take.ogg beside it.
    RecordPath = TempPath("take.wav");
    WriteFile(RecordPath, ToneWav(kFrames, 44100));
    // Quality text runs from 0 to 10 and libvorbis takes 0 to 1, so "6" is expected to encode at
    // 0.6.
    dialog->Item<QLineEdit>(1022)->setText(QStringLiteral("6"));
    // Edits 1035 to 1038 become the tags title, date, ENCODED_BY and genre, which are checked
    // below.
    dialog->Item<QLineEdit>(1035)->setText(QStringLiteral("봄날 녹음"));
    dialog->Item<QLineEdit>(1036)->setText(QStringLiteral("2024"));
    dialog->Item<QLineEdit>(1037)->setText(QStringLiteral("홍길동"));
    dialog->Item<QLineEdit>(1038)->setText(QStringLiteral("낭독"));

    dialog->Item<QPushButton>(1010)->click();
    // The press does not disable the button; a second press is refused by a message instead (see
    // SecondPressWhileTheFirstRunsIsRefused).
    EXPECT_TRUE(dialog->Control(1010)->isEnabled()) << "the button stays available";
    // The job runs on a worker. Without this wait, ReadOgg could see a half-written file or none
    // at all.
    WaitForEncodeJobs();

    const OggFacts ogg = ReadOgg(TempPath("take.ogg"));
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.rate, 44100);
    EXPECT_EQ(ogg.channels, 2);
    EXPECT_EQ(ogg.frames, kFrames);
    EXPECT_EQ(ogg.nominal, NominalBitrate(0.6f)) << "encoded at the quality typed into 1022";
    // The default quality is 3, so this check rules out a job that ignored the typed value.
    EXPECT_NE(ogg.nominal, NominalBitrate(0.3f));
    auto has = [&](const std::string& comment) {
        // Entries must match exactly as "key=value", including the case of the key.
        return std::find(ogg.comments.begin(), ogg.comments.end(), comment) != ogg.comments.end();
    };
    EXPECT_TRUE(has("title=봄날 녹음"));
    EXPECT_TRUE(has("date=2024"));
    EXPECT_TRUE(has("ENCODED_BY=홍길동"));
    EXPECT_TRUE(has("genre=낭독"));
    EXPECT_TRUE(prompt.Messages().empty());
    // SetUp zeroes EncodePercent, so any positive value here was written by this job.
    EXPECT_GT(EncodePercent.load(), 0.0f) << "the job reports its progress";
    // Converting leaves the WAV in place; only button 1015 removes it, and only after a
    // conversion.
    EXPECT_TRUE(Exists(RecordPath)) << "the job never deletes the recording";
}

// The keyboard alone: one arrow key on the quality slider (3 to 4) is the
// quality of the next conversion.
TEST_F(Conversion, ArrowKeyOnTheQualitySliderSetsTheNextConversionsQuality)
{
    RecordPath = TempPath("take.wav");
    WriteFile(RecordPath, ToneWav(44100, 44100));
    Show();
    // The slider must hold keyboard focus, as a user would give it, for the arrow key to count.
    // Show() ran first so the slider is visible.
    dialog->m_QualitySlider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->m_QualitySlider, Qt::Key_Right);
    // The quality text is written with a leading blank and two decimals: one step from 3 gives "
    // 4.00".
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 4.00"));

    dialog->Item<QPushButton>(1010)->click();
    WaitForEncodeJobs();
    const OggFacts ogg = ReadOgg(TempPath("take.ogg"));
    ASSERT_TRUE(ogg.opened);
    // Slider 4 maps to quality 0.4, the same tenfold scale as the typed text.
    EXPECT_EQ(ogg.nominal, NominalBitrate(0.4f));
    EXPECT_NE(ogg.nominal, NominalBitrate(0.3f));
}

TEST_F(Conversion, SecondPressWhileTheFirstRunsIsRefused)
{
    // The first job stops at its message box (no recording) until released.
    RecordPath = TempPath("missing.wav");
    // While held, a worker that calls the prompt blocks inside that call until Release(), so the
    // first job stays running.
    prompt.HoldWorkers();
    dialog->Item<QPushButton>(1010)->click();
    // Blocks until one worker is held, up to 10 s. The assert stops the test if the job never
    // reached its message.
    ASSERT_TRUE(prompt.WaitForHeldWorkers(1, 10s));

    // This press happens while the first job is blocked. Two messages right after it mean the
    // refusal was shown at once, from the window's own thread.
    dialog->Item<QPushButton>(1010)->click();
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], kNoRecording);
    EXPECT_FALSE(prompt.FromOwner(0)) << "the job's message comes from its worker";
    EXPECT_EQ(messages[1], kAlreadyConverting);
    EXPECT_TRUE(prompt.FromOwner(1)) << "the refusal comes from the window";

    // The window keeps working while the worker waits.
    dialog->Item<QCheckBox>(1061)->click();
    // Clicking the check box still updates AutoStopEnabled, so the window is not blocked by the
    // waiting worker.
    EXPECT_EQ(AutoStopEnabled, 1);

    // Once the first job has ended, the button starts a new one.
    prompt.Release();
    // Release comes before the wait. Otherwise the held worker would never finish and the next
    // press would be refused again.
    WaitForEncodeJobs();
    dialog->Item<QPushButton>(1010)->click();
    // The new job reports asynchronously, so the test waits for its message with a timeout. It
    // then waits for the job itself to end before counting messages.
    ASSERT_TRUE(prompt.WaitForMessages(3, 10s));
    WaitForEncodeJobs();
    EXPECT_EQ(prompt.Messages().size(), 3u);
    EXPECT_EQ(prompt.Messages()[2], kNoRecording);
    // A job with nothing to read leaves no Ogg behind.
    EXPECT_FALSE(Exists(TempPath("missing.ogg")));
}

// ---- how a job ended, and the WAV it came from ----

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. If the file cannot be opened, the result is an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Conversion, FullDiskSaysWhyListsNothingAndTheWavSurvives)
{
    // SmallDisk provides a small mounted file system under the temporary folder. The test is
    // skipped where mounting is refused.
    SmallDisk disk(TempPath("disk"));
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    RecordPath = TempPath("disk/take.wav");
    // Three seconds of noise: noise compresses poorly, so the Ogg grows past the 24 KiB left free.
    WriteFile(RecordPath, NoiseWav(3 * 44100, 44100));
    const std::string ogg = TempPath("disk/take.ogg");
    WriteFile(ogg, "an earlier take");
    // Room for the Ogg headers and a part of the stream, not for all of it.
    ASSERT_TRUE(disk.FillLeaving(24 * 1024));

    dialog->Item<QPushButton>(1010)->click();
    WaitForEncodeJobs();
    // OnTimer is driven by hand here. The checks below expect the outcome of the finished job to
    // reach the prompt and the playlist through these calls.
    dialog->OnTimer();
    dialog->OnTimer();

    ASSERT_EQ(prompt.Messages().size(), 1u);
    const std::string message = prompt.Messages()[0];
    EXPECT_NE(message.find("디스크 공간이 부족합니다."), std::string::npos) << message;
    // The message names the target Ogg by its full path, even though writing it failed.
    EXPECT_NE(message.find(ogg), std::string::npos) << "the message names the file: " << message;
    EXPECT_LT(EncodePercent.load(), 100.0f);
    EXPECT_NE(dialog->Item<QLineEdit>(1031)->text(), QStringLiteral(" 100.0")) << "completion stays where it stopped";
    EXPECT_EQ(dialog->m_Playlist->count(), 0) << "nothing was made, nothing is listed";
    EXPECT_EQ(ReadAll(ogg), "an earlier take");
    // Sorted listing: the filler, the untouched older Ogg and the WAV. No temporary file from the
    // failed job remains.
    EXPECT_EQ(disk.Names(), (std::vector<std::string>{"filler", "take.ogg", "take.wav"}));

    // The Ogg present is the older take, not a conversion of this recording, so 1015 refuses and
    // keeps the WAV.
    dialog->Item<QPushButton>(1015)->click();
    EXPECT_TRUE(Exists(RecordPath)) << "the only copy of the recording stays";
    ASSERT_EQ(prompt.Messages().size(), 2u);
    EXPECT_EQ(prompt.Messages()[1], kNotConverted + RecordPath);
}

// The recording's folder stops taking changes while its Ogg file is written
// (made read-only meanwhile): the message says why and names the unfinished
// file that can no longer be removed, which holds nothing any more.
TEST_F(Conversion, FolderTurningUnwritableMidwayNamesTheEmptiedFileLeftBehind)
{
    const std::string shut = TempPath("shut");
    std::filesystem::create_directory(shut);
    // ImmutableFolder sets and clears a flag that stops changes to the folder. Possible() reports
    // whether this system allows it.
    ImmutableFolder folder(shut);
    if (!folder.Possible())
        GTEST_SKIP() << "this file system or process cannot make a folder immutable";
    RecordPath = shut + "/take.wav";
    // Two minutes of noise make the encode long enough for the polling loop to catch it midway.
    WriteFile(RecordPath, NoiseWav(120 * 44100, 44100));
    // The job writes into a file ending in .part inside the recording's folder. This lambda lists
    // such files.
    auto partFiles = [&] {
        std::vector<std::filesystem::path> parts;
        for (const auto& entry : std::filesystem::directory_iterator(shut))
            if (entry.path().extension() == ".part")
                parts.push_back(entry.path());
        return parts;
    };

    dialog->Item<QPushButton>(1010)->click();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polls every 2 ms, for at most 20 s, until the job's .part file appears.
    while (partFiles().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    // The folder is frozen only once the .part file exists, while the job is still writing. turned
    // records whether both happened.
    const bool turned = !partFiles().empty() && folder.Set();
    WaitForEncodeJobs();
    // The flag is cleared before any ASSERT. A failing assert returns at once, and would otherwise
    // leave a folder the temporary directory cannot remove.
    folder.Clear();
    ASSERT_TRUE(turned) << "the conversion never made its file";
    dialog->OnTimer();
    dialog->OnTimer();

    const std::vector<std::filesystem::path> left = partFiles();
    ASSERT_EQ(left.size(), 1u);
    // The job could not remove its unfinished file, so it emptied it; a non-zero size means stream
    // data was left.
    EXPECT_EQ(std::filesystem::file_size(left[0]), 0u) << "a half-written stream stayed";
    ASSERT_EQ(prompt.Messages().size(), 1u);
    const std::string message = prompt.Messages()[0];
    EXPECT_NE(message.find("폴더에 쓸 수 없습니다."), std::string::npos) << message;
    // The message names the leftover file by its full path.
    EXPECT_NE(message.find("지우지 못한 임시 파일: " + left[0].string()), std::string::npos) << message;
    EXPECT_FALSE(Exists(shut + "/take.ogg"));
    EXPECT_EQ(dialog->m_Playlist->count(), 0);
}

// "Ogg 바꾼 WAV는 지우기" after what happened to the recording.
enum class Before { NothingConverted, Converted, OggGoneSince, NewRecordingSince, ConversionFailed };

// One case for the button 1015 test. name becomes the gtest case name, before sets up what
// happened earlier, and deleted is the expected outcome.
struct DeleteWavRow {
    const char* name;
    Before before;
    bool deleted;
};

class DeleteConvertedWav : public DialogTest, public ::testing::WithParamInterface<DeleteWavRow> {};

TEST_P(DeleteConvertedWav, DeletesOnlyAWavWhoseOggIsThere)
{
    const DeleteWavRow& row = GetParam();
    RecordPath = TempPath("take.wav");
    // For ConversionFailed the file holds text rather than a WAV, so the conversion cannot
    // succeed.
    const bool playable = row.before != Before::ConversionFailed;
    // 4410 frames is a tenth of a second of tone at 44.1 kHz.
    WriteFile(RecordPath, playable ? ToneWav(4410, 44100) : std::string("not a recording"));
    if (row.before != Before::NothingConverted) {
        dialog->Item<QPushButton>(1010)->click();
        WaitForEncodeJobs();
        // One timer tick after the job ends lets the window register how the conversion ended
        // before 1015 checks it.
        dialog->OnTimer();
    }
    if (row.before == Before::OggGoneSince)
        std::filesystem::remove(TempPath("take.ogg"));
    // A new take of 8820 frames replaces the WAV at the same path. The existing Ogg then belongs
    // to the older take, so the WAV must be kept.
    if (row.before == Before::NewRecordingSince) {
        std::filesystem::remove(RecordPath);
        WriteFile(RecordPath, ToneWav(8820, 44100));
    }
    // Counting messages first means only 1015's own message is judged, not anything the conversion
    // showed.
    const std::size_t messagesBefore = prompt.Messages().size();

    dialog->Item<QPushButton>(1015)->click();

    EXPECT_EQ(Exists(RecordPath), !row.deleted);
    const auto messages = prompt.Messages();
    if (row.deleted) {
        EXPECT_EQ(messages.size(), messagesBefore);
    } else {
        ASSERT_EQ(messages.size(), messagesBefore + 1);
        EXPECT_EQ(messages.back(), kNotConverted + RecordPath);
    }
}

// Each row becomes one test, named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteConvertedWav,
    ::testing::Values(DeleteWavRow{"NothingConverted", Before::NothingConverted, false},
                      DeleteWavRow{"Converted", Before::Converted, true},
                      DeleteWavRow{"OggGoneSince", Before::OggGoneSince, false},
                      DeleteWavRow{"NewRecordingSince", Before::NewRecordingSince, false},
                      DeleteWavRow{"ConversionFailed", Before::ConversionFailed, false}),
    [](const ::testing::TestParamInfo<DeleteWavRow>& row) { return std::string(row.param.name); });

}  // namespace
