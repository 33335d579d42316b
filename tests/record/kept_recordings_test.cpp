// Recordings left in their temporary files: which files count as kept
// recordings, and what a recovery makes of them. Other programs' files and a
// recording in progress stay untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "record/capture_writer.h"
#include "record/kept_recordings.h"
#include "record/posix_file_ops.h"
#include "record/recording_folders.h"
#include "support/wav_file.h"
#include "temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stereo16 has 4-byte frames and Mono8 has 1-byte frames. The cases below trim data to these
// sizes.
const WaveFormat Stereo16 = MakeWaveFormat({2, 16, 44100});
const WaveFormat Mono8 = MakeWaveFormat({1, 8, 11025});
// Each field is given by hand: 384000 bytes per second is 48000 frames of 8 bytes, and 8 is 2
// channels of 4 bytes.
const WaveFormat FloatStereo{WaveFormatFloat, 2, 48000, 384000, 8, 32};

// Each byte depends only on its index, so a test can rebuild the expected data prefix of any
// length.
Bytes Pattern(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// A file as the recorder leaves it: its header as last rewritten, then
// whatever reached the disk.
Bytes Recording(const WaveFormat& format, std::uint32_t stated, std::size_t onDisk, bool padded = false)
{
    // The header states `stated` data bytes while `onDisk` bytes follow it. That gap is what a
    // recorder killed between header rewrites leaves behind.
    const auto header = MakeWavHeader(format, stated, padded);
    Bytes bytes(header.begin(), header.end());
    const Bytes data = Pattern(onDisk);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Little-endian: byte i takes bits 8i to 8i+7, so 40 is written as 28 00 00 00 (hex).
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A WAV as other programs write it: a LIST chunk between "fmt " and "data".
Bytes WavWithListChunk()
{
    // Offset 36 follows the RIFF header (12 bytes) and the 16-byte "fmt " chunk with its 8-byte
    // header, so the LIST chunk lands just before "data". The RIFF size at offset 4 is then set to
    // the new total minus 8.
    Bytes b = Recording(Stereo16, 4000, 4000);
    const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    b.insert(b.begin() + 36, list.begin(), list.end());
    Put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

// An extensible-format header: a 40-byte "fmt " chunk.
Bytes ExtensibleWav()
{
    // The "fmt " size at offset 16 becomes 40, and 24 zero bytes are inserted after the 16 it had.
    // This moves "data" from offset 36 to 60.
    Bytes b = Recording(Stereo16, 4000, 4000);
    Put32(b, 16, 40);
    b.insert(b.begin() + 36, 24, 0);
    Put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// An existing file is truncated first.
void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The two names differ only in the marker before the time part, which is the rename a recovery
// performs.
const std::string Kept = "kestrune_record.녹음중-20240501-142530.wav";
const std::string Recovered = "kestrune_record.복구됨-20240501-142530.wav";

// Describes one file placed in the folder, with what FindKeptRecordings and RecoverRecording must
// make of it.
struct KeptRow {
    const char* name;
    std::string fileName;
    Bytes bytes;
    std::int64_t recoveredBytes; // -1: not a kept recording, left alone
    bool padded = false;         // the recovered file ends with a pad byte
    std::string recoveredName = Recovered;
};

class KeptRecordingFiles : public ::testing::TestWithParam<KeptRow> {
protected:
    TempFolder folder{"kept_recordings"};
    // The search is given the recording's final path, never the file under test itself.
    // "AnotherName" shows that a file with that very name is not taken for a kept one.
    std::string recordPath = folder.File("kestrune_record.wav");
};

// A rejected file must be refused by both the search and the recovery and left byte for byte as it
// was. An accepted file must be renamed and cut to whole frames.
TEST_P(KeptRecordingFiles, RecoveredToEveryWholeFrameOrLeftAlone)
{
    const KeptRow& row = GetParam();
    const std::string path = folder.File(row.fileName);
    Write(path, row.bytes);

    const std::vector<KeptRecording> found = FindKeptRecordings(recordPath, "UTF-8");
    if (row.recoveredBytes < 0) {
        EXPECT_TRUE(found.empty());
        std::string recovered;
        EXPECT_EQ(RecoverRecording(path, "UTF-8", recovered), EINVAL);
        EXPECT_EQ(ReadAll(path), row.bytes) << "another program's file was touched";
        // A single name in the folder shows the refused recovery left no side file behind.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{row.fileName});
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, path);
    EXPECT_EQ(found[0].dataBytes, static_cast<std::uint64_t>(row.recoveredBytes));

    std::string recovered;
    ASSERT_EQ(RecoverRecording(path, "UTF-8", recovered), 0);
    EXPECT_EQ(recovered, folder.File(row.recoveredName));
    // The kept name is gone and only the recovered name remains, so the file was renamed rather
    // than copied.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{row.recoveredName});
    WavFile wav;
    std::string why;
    ASSERT_TRUE(ReadWavFile(recovered, wav, why)) << why;
    EXPECT_EQ(wav.dataBytes, static_cast<std::uint32_t>(row.recoveredBytes));
    EXPECT_EQ(wav.data, Pattern(static_cast<std::size_t>(row.recoveredBytes)));
    // For "OddMonoGetsItsPadByte": 44 header bytes, 7 data bytes and 1 pad byte give a 52-byte
    // file.
    EXPECT_EQ(wav.fileSize, 44u + static_cast<std::uint64_t>(row.recoveredBytes) + (row.padded ? 1u : 0u));
    EXPECT_EQ(wav.format.channels, found[0].format.channels);
    // Nothing more to find afterwards.
    EXPECT_TRUE(FindKeptRecordings(recordPath, "UTF-8").empty());
}

// Worked cases with Stereo16's 4-byte frames: stated 4000 with 10003 on disk keeps 10000, dropping
// the 3-byte cut frame. Stated 10000 with 4000 on disk keeps what is there. A stated size of 4002
// is not whole frames and is refused even with 8000 bytes present. Three bytes hold no frame at
// all. For "ClosedWithPadByte", 3 stated bytes plus a pad keep 3. Refused rows include foreign
// chunk layouts and names without the full time part.
INSTANTIATE_TEST_SUITE_P(
    Files, KeptRecordingFiles,
    ::testing::Values(
        // Killed between two header rewrites, in the middle of a frame.
        KeptRow{"StaleHeader", Kept, Recording(Stereo16, 4000, 10003), 10000},
        KeptRow{"HeaderUpToDate", Kept, Recording(Stereo16, 4000, 4000), 4000},
        KeptRow{"FloatStaleHeader", Kept, Recording(FloatStereo, 800, 2005), 2000},
        KeptRow{"OddMonoGetsItsPadByte", Kept, Recording(Mono8, 2, 7), 7, true},
        KeptRow{"ClosedWithPadByte", Kept, Recording(Mono8, 3, 4, true), 3, true},
        KeptRow{"NumberedName", "kestrune_record.녹음중-20240501-142530-2.wav", Recording(Stereo16, 0, 400), 400,
                false, "kestrune_record.복구됨-20240501-142530-2.wav"},
        KeptRow{"NoWholeFrame", Kept, Recording(Stereo16, 0, 3), -1},
        KeptRow{"ForeignWavWithAListChunk", Kept, WavWithListChunk(), -1},
        KeptRow{"ForeignExtensibleWav", Kept, ExtensibleWav(), -1},
        // A power loss took data whose header had reached the disk: what is there is kept.
        KeptRow{"HeaderClaimsMoreThanTheFile", Kept, Recording(Stereo16, 10000, 4000), 4000},
        KeptRow{"HeaderClaimsMoreAndAFrameIsCut", Kept, Recording(Stereo16, 10000, 4003), 4000},
        KeptRow{"HeaderClaimsMoreThanAnyWholeFrame", Kept, Recording(Stereo16, 10000, 3), -1},
        KeptRow{"HeaderOfPartFrames", Kept, Recording(Stereo16, 4002, 8000), -1},
        KeptRow{"NotAWav", Kept, Text("notes, not sound"), -1},
        KeptRow{"NameWithoutTheTime", "kestrune_record.녹음중-20240501.wav", Recording(Stereo16, 0, 400), -1},
        KeptRow{"AnotherName", "kestrune_record.wav", Recording(Stereo16, 0, 400), -1}),
    [](const ::testing::TestParamInfo<KeptRow>& row) { return std::string(row.param.name); });

class KeptRecordingsTest : public ::testing::Test {
protected:
    TempFolder folder{"kept_recordings"};
    std::string recordPath = folder.File("kestrune_record.wav");
};

// A recording in progress (its writer holds the file) is nobody's to recover.
TEST_F(KeptRecordingsTest, ARecordingInProgressIsLeftAlone)
{
    // CaptureWriter writes a real file under a temporary name, and its Path() returns that name.
    // Only the year of the start time is set.
    PosixFileOps file;
    CaptureWriter writer(file);
    std::tm began{};
    began.tm_year = 124;
    ASSERT_EQ(writer.CreateFor(recordPath, began), 0);
    ASSERT_EQ(writer.SetFormat(Stereo16), 0);
    const Bytes data = Pattern(8000);
    ASSERT_EQ(writer.Append(data.data(), data.size()), CaptureWriteStatus::Ok);
    // This snapshot lets the refused recovery below be checked for not touching a single byte.
    const Bytes before = ReadAll(writer.Path());

    EXPECT_TRUE(FindKeptRecordings(recordPath, "UTF-8").empty());
    std::string recovered;
    // EBUSY reports that the writer still holds the file. The search above skipped the file for
    // the same reason.
    EXPECT_EQ(RecoverRecording(writer.Path(), "UTF-8", recovered), EBUSY);
    EXPECT_EQ(ReadAll(writer.Path()), before);

    // Once it is closed (kept), it is found.
    ASSERT_EQ(writer.Close(), 0);
    const auto found = FindKeptRecordings(recordPath, "UTF-8");
    ASSERT_EQ(found.size(), 1u);
    // After Close, all 8000 appended bytes count as data.
    EXPECT_EQ(found[0].dataBytes, 8000u);
}

TEST_F(KeptRecordingsTest, RecoveredNameIsAFreeOne)
{
    // The plain recovered name is already taken by an unrelated file, so the recovery must choose
    // the "-1" form and leave the earlier file alone.
    Write(folder.File(Kept), Recording(Stereo16, 0, 400));
    Write(folder.File(Recovered), Text("an earlier one"));
    std::string recovered;
    ASSERT_EQ(RecoverRecording(folder.File(Kept), "UTF-8", recovered), 0);
    EXPECT_EQ(recovered, folder.File("kestrune_record.복구됨-20240501-142530-1.wav"));
    EXPECT_EQ(ReadAll(folder.File(Recovered)), Text("an earlier one"));
}

TEST_F(KeptRecordingsTest, ALinkOfThatNameIsNotFollowed)
{
    const std::string elsewhere = folder.File("real.wav");
    const Bytes bytes = Recording(Stereo16, 0, 400);
    Write(elsewhere, bytes);
    // Both the search and the recovery must refuse the link. The file it points to keeps its
    // bytes, and the link stays a link.
    std::filesystem::create_symlink(elsewhere, folder.File(Kept));
    EXPECT_TRUE(FindKeptRecordings(recordPath, "UTF-8").empty());
    std::string recovered;
    EXPECT_NE(RecoverRecording(folder.File(Kept), "UTF-8", recovered), 0);
    EXPECT_EQ(ReadAll(elsewhere), bytes);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File(Kept)));
}

// Under a CP949 locale the names are CP949: "강의.녹음중-…" becomes "강의.복구됨-…".
TEST_F(KeptRecordingsTest, NamesInTheCodePageOfFileNames)
{
    // The names are raw bytes in that code page. The recovered name differs from the kept one only
    // in the marker bytes, and the time part stays ASCII.
    const std::string kept = folder.File("\xB0\xAD\xC0\xC7.\xB3\xEC\xC0\xBD\xC1\xDF-20240501-142530.wav");
    Write(kept, Recording(Stereo16, 0, 400));
    const auto found = FindKeptRecordings(folder.File("\xB0\xAD\xC0\xC7.wav"), "CP949");
    ASSERT_EQ(found.size(), 1u);
    std::string recovered;
    ASSERT_EQ(RecoverRecording(kept, "CP949", recovered), 0);
    EXPECT_EQ(recovered, folder.File("\xB0\xAD\xC0\xC7.\xBA\xB9\xB1\xB8\xB5\xCA-20240501-142530.wav"));
}

// A folder the user may not write to: the rename would fail, so nothing of
// the file is changed and the reason comes back. Root may write anywhere, so
// as root the recovery runs in a child that has become nobody.
TEST(KeptRecordingInAReadOnlyFolder, IsLeftExactlyAsItWas)
{
    // Privileges are dropped in a forked child so the test process keeps its own. Exit code 10 or
    // 11 means the setup failed and the test skips, 1 means the wrong error, 2 means changed
    // bytes, and 0 means a pass.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        char folder[] = "/tmp/parlando-readonly-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            ::_exit(11);
        const std::string path = std::string(folder) + "/" + Kept;
        // A stale header with a cut frame gives the recovery something to rewrite, so unchanged
        // bytes show it did nothing before the failed rename.
        const Bytes bytes = Recording(Stereo16, 4000, 10003);
        Write(path, bytes);
        ::chmod(folder, 0555);
        std::string recovered;
        const int error = RecoverRecording(path, "UTF-8", recovered);
        const bool unchanged = ReadAll(path) == bytes;
        ::chmod(folder, 0755);
        std::filesystem::remove_all(folder);
        ::_exit(error != EACCES ? 1 : unchanged ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11)
        GTEST_SKIP() << "cannot make a folder as an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "the recovery did not say the folder is not writable"
                                                                   : "the file was changed before the rename failed");
}

// The folders recordings were started in: newest first, each once, the
// oldest dropped beyond the limit, a missing list empty.
TEST(RecordingFolders, NewestFirstEachOnceAndBounded)
{
    TempFolder folder{"recording_folders"};
    const std::string list = folder.File("config/parlando/recording-folders");
    // A list file that does not exist yet loads as empty.
    EXPECT_TRUE(LoadRecordingFolders(list).empty());
    ASSERT_EQ(RememberRecordingFolder(list, "/music/a/take.wav"), 0);
    // "b/.." is resolved, so this records /music/c.
    ASSERT_EQ(RememberRecordingFolder(list, "/music/b/../c/take.wav"), 0);
    ASSERT_EQ(RememberRecordingFolder(list, "/music/a/other.wav"), 0);
    // Remembering /music/a again moves it to the front rather than adding a second entry.
    EXPECT_EQ(LoadRecordingFolders(list), (std::vector<std::string>{"/music/a", "/music/c"}));
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(RememberRecordingFolder(list, "/rec/" + std::to_string(i) + "/take.wav"), 0);
    const std::vector<std::string> folders = LoadRecordingFolders(list);
    // With /rec/29 newest and /rec/10 oldest kept, these checks hold together only when the limit
    // is twenty folders.
    ASSERT_EQ(folders.size(), RememberedFoldersMax);
    EXPECT_EQ(folders.front(), "/rec/29");
    EXPECT_EQ(folders.back(), "/rec/10");
    // Only the created "config" tree remains, so the list was saved without leaving a temporary
    // file next to it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"config"}) << "no temporary list left behind";
}

TEST(RecoveredPath, OnlyForTemporaryNames)
{
    // A nonzero third argument adds "-n" after any existing number, so "-3" with 2 becomes "-3-2".
    EXPECT_EQ(RecoveredPath("/a/x.녹음중-20240501-142530.wav", "UTF-8", 0), "/a/x.복구됨-20240501-142530.wav");
    EXPECT_EQ(RecoveredPath("/a/x.y.녹음중-20240501-142530-3.wav", "UTF-8", 2),
              "/a/x.y.복구됨-20240501-142530-3-2.wav");
    // Refused names are one with no marker, one with text after ".wav", and one with a non-digit
    // in the time part.
    EXPECT_EQ(RecoveredPath("/a/x.wav", "UTF-8", 0), "");
    EXPECT_EQ(RecoveredPath("/a/x.녹음중-20240501-142530.wav.part", "UTF-8", 0), "");
    EXPECT_EQ(RecoveredPath("/a/x.녹음중-2024050A-142530.wav", "UTF-8", 0), "");
}

} // namespace
