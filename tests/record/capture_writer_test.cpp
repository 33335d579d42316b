// The capture writer on real files, with failures injected into its file
// operations.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/faulty_file_ops.h"
#include "record/capture_writer.h"
#include "record/temporary_path.h"
#include "support/wav_file.h"
#include "temp_folder.h"

namespace {

// Fixed start time for every writer and name below. tm_mon counts from 0, and these fields come
// out as the date-time stamp in the temporary names that the tests expect.
std::tm Began()
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 14;
    t.tm_min = 25;
    t.tm_sec = 30;
    return t;
}

// Bytes that tell their own position, so order, gaps and repeats show.
std::vector<std::uint8_t> Pattern(std::size_t from, std::size_t count)
{
    // Each byte is (position × 7 + position / 251) mod 256, so a block shifted by 256 bytes still
    // differs. Position 0 gives 0, but position 256 gives 1792 + 1, which is 1 mod 256. Any lost,
    // repeated or reordered byte therefore breaks equality with Pattern(0, n).
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((from + i) * 7 + (from + i) / 251);
    return bytes;
}

// Stereo16 has 4-byte frames and 176400 bytes a second. Mono8 has 1-byte frames and 11025 bytes a
// second, which keeps the two-second header rewrite at a small 22050 bytes.
const WaveFormat Stereo16 = MakeWaveFormat({2, 16, 44100});
const WaveFormat Mono8 = MakeWaveFormat({1, 8, 11025});

class CaptureWriterTest : public ::testing::Test {
protected:
    // Calls CreateFor and then SetFormat, the order the writer expects. The limit defaults to the
    // largest data size a WAV header can state.
    void Make(const WaveFormat& format = Stereo16, std::uint64_t limit = WavMaxDataBytes)
    {
        writer = std::make_unique<CaptureWriter>(file, limit);
        ASSERT_EQ(writer->CreateFor(recordPath, Began()), 0);
        ASSERT_EQ(writer->SetFormat(format), 0);
    }

    // Continues the pattern from the running total, so data kept without loss always equals
    // Pattern(0, total). The total grows even when the writer refuses the bytes.
    CaptureWriteStatus Append(std::size_t count)
    {
        const auto bytes = Pattern(appended, count);
        appended += count;
        return writer->Append(bytes.data(), bytes.size());
    }

    // On a parse failure this records a non-fatal failure with the reason and returns a default
    // WavFile.
    WavFile Read(const std::string& path)
    {
        WavFile wav;
        std::string why;
        EXPECT_TRUE(ReadWavFile(path, wav, why)) << why;
        return wav;
    }

    TempFolder folder{"capture_writer"};
    std::string recordPath = folder.File("kestrune_record.wav");
    // The name TemporaryRecordingPath gives for recordPath on the first attempt, beside it in the
    // same folder.
    std::string temporaryName = "kestrune_record.녹음중-20240501-142530.wav";
    // Fault-injecting file operations shared with the writer; its counters (syncs, header writes,
    // appends) are what the tests inspect.
    FaultyFileOps file;
    std::unique_ptr<CaptureWriter> writer;
    std::size_t appended = 0;
};

// For Mono8 the header must read avgBytesPerSec 11025 (1 × 1 × 11025) and blockAlign 1, with no
// data yet.
TEST_F(CaptureWriterTest, StartsAsAValidEmptyWavBesideTheRecordPath)
{
    Make(Mono8);
    EXPECT_EQ(writer->Path(), folder.File(temporaryName));
    const WavFile wav = Read(writer->Path());
    EXPECT_EQ(wav.dataBytes, 0u);
    EXPECT_EQ(wav.format.channels, 1);
    EXPECT_EQ(wav.format.bitsPerSample, 8);
    EXPECT_EQ(wav.format.samplesPerSec, 11025);
    EXPECT_EQ(wav.format.avgBytesPerSec, 11025);
    EXPECT_EQ(wav.format.blockAlign, 1);
}

// A leftover file with the first-attempt name pushes the writer to attempt 1, which adds "-1".
TEST_F(CaptureWriterTest, ATakenNameGetsANumber)
{
    std::ofstream(folder.File(temporaryName)) << "left by a crash";
    Make();
    EXPECT_EQ(writer->Path(), folder.File("kestrune_record.녹음중-20240501-142530-1.wav"));
}

TEST_F(CaptureWriterTest, HeaderOnDiskFollowsTheDataEveryTwoSeconds)
{
    Make(Mono8); // 11025 bytes a second: rewritten at 22050 bytes, then 22050 later
    // 20000 bytes is below 22050, so the header on disk still says 0. Adding 3000 crosses it,
    // giving a rewrite at 23000. The next rewrite comes at 45050, so 45000 still reads 23000 and
    // 45100 rewrites.
    ASSERT_EQ(Append(20000), CaptureWriteStatus::Ok);
    EXPECT_EQ(Read(writer->Path()).dataBytes, 0u);
    const int syncsBefore = file.syncs.load();
    ASSERT_EQ(Append(3000), CaptureWriteStatus::Ok);
    EXPECT_EQ(Read(writer->Path()).dataBytes, 23000u);
    // One sync per rewrite, and the data it covers is on the disk before it.
    EXPECT_EQ(file.syncs.load(), syncsBefore + 1);
    ASSERT_EQ(Append(22000), CaptureWriteStatus::Ok);
    EXPECT_EQ(Read(writer->Path()).dataBytes, 23000u);
    ASSERT_EQ(Append(100), CaptureWriteStatus::Ok);
    const WavFile wav = Read(writer->Path());
    EXPECT_EQ(wav.dataBytes, 45100u);
    EXPECT_EQ(wav.data, Pattern(0, 45100));

    // A pause brings it up to date at once.
    ASSERT_EQ(Append(500), CaptureWriteStatus::Ok);
    EXPECT_EQ(Read(writer->Path()).dataBytes, 45100u);
    ASSERT_EQ(writer->Flush(), 0);
    EXPECT_EQ(Read(writer->Path()).dataBytes, 45600u);
    // Equal counts mean no header was written after the last sync.
    EXPECT_EQ(file.headerWritesAtLastSync.load(), file.headerWrites.load());
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    EXPECT_EQ(file.headersAheadOfSync.load(), 0) << "a header was written before the data it covers was synced";
}

// Every way the header is rewritten (the periodic rewrite, a pause, the size
// limit, a full disk, the save) covers only data already on the disk.
TEST_F(CaptureWriterTest, NoHeaderClaimsDataNotYetSynced)
{
    // A 60000-byte limit: 30000 bytes plus a flush, then 40000 bytes that run past the limit.
    Make(Mono8, 60000);
    ASSERT_EQ(Append(30000), CaptureWriteStatus::Ok);
    ASSERT_EQ(writer->Flush(), 0);
    EXPECT_EQ(Append(40000), CaptureWriteStatus::LimitReached);
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    EXPECT_EQ(file.headersAheadOfSync.load(), 0);

    FaultyFileOps full;
    // After the 44-byte header there is room for 25001 bytes, which is not a whole number of
    // 4-byte frames, so the disk-full path must also trim and rewrite the header.
    full.spaceLeft = 44 + 25001;
    CaptureWriter second(full);
    ASSERT_EQ(second.CreateFor(folder.File("second.wav"), Began()), 0);
    ASSERT_EQ(second.SetFormat(Stereo16), 0);
    const auto bytes = Pattern(0, 30000);
    EXPECT_EQ(second.Append(bytes.data(), bytes.size()), CaptureWriteStatus::DiskFull);
    EXPECT_EQ(full.headersAheadOfSync.load(), 0);
}

TEST_F(CaptureWriterTest, StartOnAFullDiskLeavesNoFile)
{
    // Not even the header fits, so creation fails with ENOSPC, removes its file, and the writer
    // answers Closed afterwards.
    file.spaceLeft = 0;
    CaptureWriter w(file);
    EXPECT_EQ(w.CreateFor(recordPath, Began()), ENOSPC);
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_EQ(w.Append("abcd", 4), CaptureWriteStatus::Closed);
}

TEST_F(CaptureWriterTest, FailedSyncOfARewriteStopsLikeAFailedWrite)
{
    Make(Mono8);
    // 30000 bytes crosses the 22050 rewrite, whose sync fails. Appending stops with WriteError,
    // but once syncs work again SaveAs keeps every byte.
    file.syncError = EIO;
    EXPECT_EQ(Append(30000), CaptureWriteStatus::WriteError);
    file.syncError = 0;
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    EXPECT_EQ(Read(recordPath).data, Pattern(0, 30000));
}

TEST_F(CaptureWriterTest, SaveEndsOnAWholeFrameAndRenames)
{
    Make();
    ASSERT_EQ(Append(600), CaptureWriteStatus::Ok);
    // 1003 bytes of 4-byte frames is saved as 1000 bytes (250 frames). The RIFF size is 1000 + 36
    // = 1036, the file is 1000 + 44 = 1044, and avgBytesPerSec is 2 × 2 × 44100 = 176400.
    ASSERT_EQ(Append(403), CaptureWriteStatus::Ok); // a frame cut in the middle
    ASSERT_EQ(writer->SaveAs(recordPath), 0);

    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kestrune_record.wav"});
    const WavFile wav = Read(recordPath);
    EXPECT_EQ(wav.dataBytes, 1000u);
    EXPECT_EQ(wav.riffSize, 1036u);
    EXPECT_EQ(wav.fileSize, 1044u);
    EXPECT_EQ(wav.data, Pattern(0, 1000));
    EXPECT_EQ(wav.format.avgBytesPerSec, 176400);
    EXPECT_EQ(wav.format.blockAlign, 4);
    EXPECT_EQ(Append(4), CaptureWriteStatus::Closed);
    EXPECT_EQ(file.folderSyncs.load(), 1); // the new name survives a power loss
}

// Another program (or a second window) made a file of that name after the
// start checked it: it stays as it is, and so does the recording.
TEST_F(CaptureWriterTest, SaveNeverReplacesAFileThatAppeared)
{
    Make();
    ASSERT_EQ(Append(5000), CaptureWriteStatus::Ok);
    // The file appears after CreateFor checked the name. SaveAs answers EEXIST, leaves both files
    // intact, and syncs no folder.
    std::ofstream(recordPath) << "someone else's";
    EXPECT_EQ(writer->SaveAs(recordPath), EEXIST);

    std::ifstream other(recordPath);
    std::string text;
    std::getline(other, text);
    EXPECT_EQ(text, "someone else's");
    EXPECT_EQ(writer->Path(), folder.File(temporaryName));
    EXPECT_EQ(Read(writer->Path()).data, Pattern(0, 5000));
    EXPECT_EQ(file.folderSyncs.load(), 0);
}

TEST_F(CaptureWriterTest, OddDataGetsAPadByte)
{
    Make(Mono8);
    // Three data bytes get one pad byte, so RIFF size is 36 + 3 + 1 = 40 and the file is 48 bytes,
    // while dataBytes stays 3.
    ASSERT_EQ(Append(3), CaptureWriteStatus::Ok);
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    const WavFile wav = Read(recordPath);
    EXPECT_EQ(wav.dataBytes, 3u);
    EXPECT_EQ(wav.riffSize, 40u);
    EXPECT_EQ(wav.fileSize, 48u);
}

TEST_F(CaptureWriterTest, StopsAtTheSizeLimitWithEveryByteUpToIt)
{
    Make(Stereo16, 1001); // 250 whole frames
    EXPECT_EQ(Append(300), CaptureWriteStatus::Ok);
    EXPECT_EQ(Append(300), CaptureWriteStatus::Ok);
    EXPECT_EQ(Append(300), CaptureWriteStatus::Ok);
    // 900 bytes fit, but the fourth block would reach 1200. The data stops at 1000, the largest
    // whole-frame size within 1001, and later appends keep answering LimitReached.
    EXPECT_EQ(Append(300), CaptureWriteStatus::LimitReached);
    EXPECT_EQ(writer->DataBytes(), 1000u);
    EXPECT_EQ(Read(writer->Path()).dataBytes, 1000u); // complete even before the save
    EXPECT_EQ(Append(300), CaptureWriteStatus::LimitReached);
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    const WavFile wav = Read(recordPath);
    EXPECT_EQ(wav.fileSize, 1044u);
    EXPECT_EQ(wav.data, Pattern(0, 1000));
}

TEST_F(CaptureWriterTest, ExactlyReachingTheLimitStopsAtOnce)
{
    Make(Stereo16, 1000);
    // Reaching the limit exactly ends the recording on that call, not on the next one.
    EXPECT_EQ(Append(1000), CaptureWriteStatus::LimitReached);
}

TEST(WavLimit, LargestDataStillFitsTheRiffSize)
{
    // Bytes 4 to 7 of a RIFF header hold the RIFF size. All 0xFF shows that the largest data size
    // fills that 32-bit field exactly.
    const auto header = MakeWavHeader(Stereo16, static_cast<std::uint32_t>(WavMaxDataBytes), true);
    EXPECT_EQ(header[4], 0xFF);
    EXPECT_EQ(header[5], 0xFF);
    EXPECT_EQ(header[6], 0xFF);
    EXPECT_EQ(header[7], 0xFF);
    // About 6 h 45 min of the default format.
    EXPECT_EQ(WavMaxDataBytes / 176400 / 60, 405u);
}

struct FailureRow {
    const char* name;
    int error;
    CaptureWriteStatus status;
};

class CaptureWriterFailureTest : public CaptureWriterTest,
                                 public ::testing::WithParamInterface<FailureRow> {};

TEST_P(CaptureWriterFailureTest, KeepsWhatWasWrittenAndStillSaves)
{
    Make();
    ASSERT_EQ(Append(4000), CaptureWriteStatus::Ok);
    // Setting appendsBeforeError to the current count makes the very next file append fail.
    file.appendError = GetParam().error;
    file.appendsBeforeError = file.appends.load();
    EXPECT_EQ(Append(4000), GetParam().status);
    const int appendsAfterFailure = file.appends.load();
    EXPECT_EQ(Append(4000), GetParam().status);
    // After the failure the writer stops writing, and the header already on disk covers the 4000
    // bytes it kept.
    EXPECT_EQ(file.appends.load(), appendsAfterFailure); // nothing more is tried
    EXPECT_EQ(Read(writer->Path()).dataBytes, 4000u);

    file.appendError = 0;
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    EXPECT_EQ(Read(recordPath).data, Pattern(0, 4000));
}

// ENOSPC and EDQUOT are reported as DiskFull, EFBIG as LimitReached, and EIO as WriteError.
INSTANTIATE_TEST_SUITE_P(
    Errors, CaptureWriterFailureTest,
    ::testing::Values(FailureRow{"NoSpace", ENOSPC, CaptureWriteStatus::DiskFull},
                      FailureRow{"QuotaExceeded", EDQUOT, CaptureWriteStatus::DiskFull},
                      FailureRow{"FileTooLarge", EFBIG, CaptureWriteStatus::LimitReached},
                      FailureRow{"InputOutput", EIO, CaptureWriteStatus::WriteError}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

TEST_F(CaptureWriterTest, DiskFullInTheMiddleOfAFrameLeavesWholeFrames)
{
    Make();
    // The header is already written, so 1002 bytes remain for data. Writes of at most 100 bytes
    // end partway through a frame, and the writer trims back to 1000 bytes, giving a 1044-byte
    // file.
    file.spaceLeft = 1002;
    file.maxPerWrite = 100; // the kernel may take it in pieces
    EXPECT_EQ(Append(2000), CaptureWriteStatus::DiskFull);
    EXPECT_EQ(writer->DataBytes(), 1000u);
    const WavFile onDisk = Read(writer->Path());
    EXPECT_EQ(onDisk.dataBytes, 1000u);
    EXPECT_EQ(onDisk.fileSize, 1044u);

    ASSERT_EQ(writer->SaveAs(recordPath), 0); // a rename needs no space
    EXPECT_EQ(Read(recordPath).data, Pattern(0, 1000));
}

TEST_F(CaptureWriterTest, FailedRenameKeepsTheCompleteFileWhereItWas)
{
    Make();
    ASSERT_EQ(Append(5000), CaptureWriteStatus::Ok);
    // The rename fails with EACCES. SaveAs returns it and the complete file stays under its
    // temporary name.
    file.renameError = EACCES;
    EXPECT_EQ(writer->SaveAs(recordPath), EACCES);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{temporaryName});
    EXPECT_EQ(writer->Path(), folder.File(temporaryName));
    EXPECT_EQ(Read(writer->Path()).data, Pattern(0, 5000));
}

TEST_F(CaptureWriterTest, FailedSyncDoesNotReplaceTheTarget)
{
    Make();
    ASSERT_EQ(Append(5000), CaptureWriteStatus::Ok);
    // The sync before the rename fails, so SaveAs returns EIO and the target name is never
    // created.
    file.syncError = EIO;
    EXPECT_EQ(writer->SaveAs(recordPath), EIO);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{temporaryName});
}

TEST_F(CaptureWriterTest, CloseKeepsTheRecordingInItsFile)
{
    Make();
    ASSERT_EQ(Append(5000), CaptureWriteStatus::Ok);
    // Close without SaveAs leaves the data, with its header, in the temporary file.
    EXPECT_EQ(writer->Close(), 0);
    writer.reset();
    EXPECT_EQ(Read(folder.File(temporaryName)).data, Pattern(0, 5000));
}

TEST_F(CaptureWriterTest, FormatIsFixedOnceSamplesArrive)
{
    writer = std::make_unique<CaptureWriter>(file);
    ASSERT_EQ(writer->CreateFor(recordPath, Began()), 0);
    // This format is refused with EINVAL and leaves the writer free to take Stereo16. Once samples
    // have arrived, a change of format answers EBUSY.
    EXPECT_EQ(writer->SetFormat(WaveFormat{1, 3, 44100, 132300, 3, 24}), EINVAL);
    ASSERT_EQ(writer->SetFormat(Stereo16), 0);
    ASSERT_EQ(Append(8), CaptureWriteStatus::Ok);
    EXPECT_EQ(writer->SetFormat(Mono8), EBUSY);
}

TEST_F(CaptureWriterTest, CreateFailureLeavesNothing)
{
    // When creation fails, no file is left behind and appends answer Closed.
    file.createError = EACCES;
    CaptureWriter w(file);
    EXPECT_EQ(w.CreateFor(recordPath, Began()), EACCES);
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_EQ(w.Append("abcd", 4), CaptureWriteStatus::Closed);
}

// The capture thread appends while the window's thread saves: the saved file
// holds a gapless prefix of the stream in whole frames, and the late
// appends are refused.
TEST_F(CaptureWriterTest, SaveWhileAnotherThreadAppends)
{
    Make();
    std::atomic<bool> go{true};
    std::atomic<std::size_t> fed{0};
    std::thread capture([&] {
        std::size_t at = 0;
        while (go.load()) {
            // Blocks of 1002 bytes split a frame at most block ends, so the saved length must be
            // trimmed to whole frames.
            const auto bytes = Pattern(at, 1002); // frames straddle the blocks
            const CaptureWriteStatus status = writer->Append(bytes.data(), bytes.size());
            if (status != CaptureWriteStatus::Ok) {
                EXPECT_EQ(status, CaptureWriteStatus::Closed);
                break;
            }
            at += bytes.size();
            fed.store(at);
        }
    });
    // The save waits for at least 200000 bytes, so the saved data holds at least that many, in
    // whole frames and matching the pattern from byte 0.
    while (fed.load() < 200000)
        std::this_thread::yield();
    ASSERT_EQ(writer->SaveAs(recordPath), 0);
    go.store(false);
    capture.join();

    const WavFile wav = Read(recordPath);
    EXPECT_GE(wav.dataBytes, 200000u / 4 * 4);
    EXPECT_EQ(wav.dataBytes % 4, 0u);
    EXPECT_EQ(wav.data, Pattern(0, wav.dataBytes));
}

struct NameRow {
    const char* name;
    const char* recordPath;
    int attempt;
    const char* expected;
    // The encoding of file names; the CP949 rows expect the whole name, added words included, in
    // that encoding.
    const char* codeset = "UTF-8"; // of file names
};

class TemporaryPathTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(TemporaryPathTest, NamesTheFileAfterItsTarget)
{
    EXPECT_EQ(TemporaryRecordingPath(GetParam().recordPath, Began(), GetParam().attempt, GetParam().codeset),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryPathTest,
    ::testing::Values(
        NameRow{"Default", "kestrune_record.wav", 0, "kestrune_record.녹음중-20240501-142530.wav"},
        NameRow{"InAFolder", "/home/u/녹음/강의.wav", 0, "/home/u/녹음/강의.녹음중-20240501-142530.wav"},
        NameRow{"DotInFolderOnly", "/a/b.c/take", 0, "/a/b.c/take.녹음중-20240501-142530.wav"},
        NameRow{"HiddenName", "/a/.wav", 0, "/a/.wav.녹음중-20240501-142530.wav"},
        NameRow{"NoName", "/a/", 0, "/a/녹음.녹음중-20240501-142530.wav"},
        NameRow{"SecondAttempt", "x.wav", 2, "x.녹음중-20240501-142530-2.wav"},
        // Under a CP949 locale the whole name is CP949 ("강의", "녹음중", "녹음").
        NameRow{"Cp949Names", "/a/\xB0\xAD\xC0\xC7.wav", 0,
                "/a/\xB0\xAD\xC0\xC7.\xB3\xEC\xC0\xBD\xC1\xDF-20240501-142530.wav", "CP949"},
        NameRow{"Cp949NoName", "/a/", 0, "/a/\xB3\xEC\xC0\xBD.\xB3\xEC\xC0\xBD\xC1\xDF-20240501-142530.wav",
                "CP949"}),
    [](const ::testing::TestParamInfo<NameRow>& row) { return std::string(row.param.name); });

} // namespace
