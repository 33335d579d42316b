// One conversion on the calling thread: output naming, the failures the user
// is told about, and a complete run with tags.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/build_settings.h"
#include "common/text_convert.h"
#include "encode/encode_job.h"
#include "encode_test_support.h"
#include "ogg_decode.h"
#include "fakes/fake_prompt.h"

using namespace fixtures;

namespace {

struct PathCase {
    const char* name;
    std::string input;
    std::string output;
};

class OggPathForTest : public ::testing::TestWithParam<PathCase> {};

// Only the last extension of the file name itself is replaced. A dot in a folder name is not
// treated as an extension, and a name without any dot gets ".ogg" appended.
TEST_P(OggPathForTest, ReplacesTheFileNamesLastExtension)
{
    EXPECT_EQ(OggPathFor(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OggPathForTest,
    ::testing::Values(PathCase{"DefaultRecording", "kestrune_record.wav", "kestrune_record.ogg"},
                      PathCase{"FullPath", "/voice/take1.wav", "/voice/take1.ogg"},
                      PathCase{"NoDotAtAll", "take", "take.ogg"},
                      PathCase{"DotOnlyInFolderName", "/a/rec.d/take", "/a/rec.d/take.ogg"},
                      PathCase{"DotsInFolderAndName", "/a/rec.d/take.wav", "/a/rec.d/take.ogg"},
                      PathCase{"RelativeParentFolder", "../take", "../take.ogg"},
                      PathCase{"LastOfSeveralDots", "take.1.aiff", "take.1.ogg"}),
    RowName());

// A WAV of `frames` frames. Later tests compare the decoded Ogg's `pcmTotal` against this same
// count, for example 22050 in and 22050 out.
Bytes ToneWav(long frames)
{
    WavSpec spec;
    spec.samples = Pcm16Le(Tone(frames, 44100, {440, 660}));
    return WavFile(spec);
}

struct FailureCase {
    const char* name;
    // Prepares the folder and returns the input path.
    std::function<std::string(const TempDir&)> prepare;
    // The one prompt text the job must show for this row.
    std::string message;
    // The expected tail of the console output, not the whole text.
    std::string consoleEnd;  // "%s" stands for the folder
};

class JobFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Every "%s" is replaced with the folder path, so the expected line contains the absolute input or
// output path.
std::string Expand(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, dir);
    return text;
}

TEST_P(JobFailureTest, ShowsItsMessageThenItsLineAndLeavesNoOutput)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    // The folder is prepared before the console is captured, so only the job's own output is
    // compared.
    const std::string input = c.prepare(dir);
    // Snapshots of the input's bytes and of whether the output path exists, so the test can check
    // that a failing job changed neither.
    const Bytes inputBefore = ReadFile(input);
    const bool outputExisted = std::filesystem::exists(OggPathFor(input));
    ConsoleCapture console;
    FakePrompt prompt;
    std::string consoleWhenShown;  // the console text at the moment the message is on screen
    prompt.onShow = [&](const std::string&) { consoleWhenShown = console.Text(); };
    EncodeJobRequest request;
    request.inputPath = input;
    request.title = "t";

    EncodeJobStatus status;
    EncodeJobOptions options;
    options.status = &status;
    // Every failure row must return 1, show exactly one message, and leave the status Failed and
    // Reported.
    EXPECT_EQ(RunEncodeJob(request, prompt, options), 1);
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(status.Result(), EncodeJobStatus::Outcome::Failed);
    EXPECT_TRUE(status.Reported()) << "the job's own message told the user";
    const std::string text = console.Text();
    const std::string end = Expand(c.consoleEnd, dir.Path());
    // This guard keeps `substr` from being given a start position beyond the text when the console
    // holds less than the expected tail.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    // `find("")` returns 0, not npos, so the order check is only made when a tail is expected.
    if (!end.empty()) {
        EXPECT_EQ(consoleWhenShown.find(end), std::string::npos) << "the line came before the message";
    }
    // The output's existence is compared with its state before the job, because some rows create
    // the path themselves: as a folder, or as the input file.
    EXPECT_EQ(std::filesystem::exists(OggPathFor(input)), outputExisted);
    EXPECT_EQ(ReadFile(input), inputBefore) << "the recording was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, JobFailureTest,
    ::testing::Values(
        FailureCase{"NoRecordedFile", [](const TempDir& d) { return d.File("missing.wav"); },
                    "녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.",
                    "ERROR: Cannot open input file \"%s/missing.wav\": No such file or directory\n"},
        FailureCase{"UnsupportedFormat",
                    [](const TempDir& d) {
                        // Thirteen bytes of plain text, which no supported format accepts.
                        WriteFile(d.File("notes.wav"), Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'});
                        return d.File("notes.wav");
                    },
                    "에러, 지원하지 않는 포맷입니다.", "에러 : 입력한 \"%s/notes.wav\" 지원되지 않는 포맷입니다.....\n"},
        FailureCase{"ShorterThanTwelveBytes",
                    [](const TempDir& d) {
                        // Only four bytes, fewer than the twelve the row's name refers to.
                        WriteFile(d.File("short.wav"), Bytes{'R', 'I', 'F', 'F'});
                        return d.File("short.wav");
                    },
                    "에러, 지원하지 않는 포맷입니다.", "에러 : 입력한 \"%s/short.wav\" 지원되지 않는 포맷입니다.....\n"},
        FailureCase{"OutputCannotBeOpened",
                    [](const TempDir& d) {
                        WriteFile(d.File("take.wav"), ToneWav(100));
                        // A folder at the output's name makes opening the output fail with "Is a
                        // directory".
                        std::filesystem::create_directory(d.File("take.ogg"));
                        return d.File("take.wav");
                    },
                    "Ogg 파일을 저장할 수 없습니다. 같은 이름의 폴더가 있습니다.",
                    "ERROR: Cannot open output file \"%s/take.ogg\": Is a directory\n"},
        FailureCase{"RecordingSavedUnderAnOggName",
                    [](const TempDir& d) {
                        // The input already has an .ogg name, so `OggPathFor` gives the same path
                        // and the job must refuse to write it.
                        WriteFile(d.File("take.ogg"), ToneWav(100));
                        return d.File("take.ogg");
                    },
                    "Ogg 파일의 이름이 녹음된 파일과 같습니다. 녹음된 파일의 이름을 바꿔 주세요.",
                    "ERROR: Output file \"%s/take.ogg\" is the input file\n"}),
    RowName());

// What a conversion killed before its end left beside the target goes at
// the next conversion of that target; a file still being written (locked),
// one made since this process began, and names of other targets stay.
TEST(EncodeJob, RemovesTheTemporaryFilesThatKilledConversionsLeft)
{
    TempDir dir;
    WriteFile(dir.File("take.wav"), ToneWav(4410));
    // Sets both access and modification times to one day ago, which makes the file older than the
    // start of this process.
    const auto makeOld = [&](const std::string& name) {
        WriteFile(dir.File(name), Bytes(10, 'x'));
        const timeval yesterday[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
        utimes(dir.File(name).c_str(), yesterday);
    };
    // This name and the next are the only ones the test expects to be removed.
    makeOld("take.ogg.k1LL3d.part");
    makeOld("take.ogg.Xy9abc.part");
    makeOld("take.ogg.held01.part");
    // It belongs to another target (other.ogg), so it stays.
    makeOld("other.ogg.k1LL3d.part");
    // Its middle part has seven characters, while the removed names have six; it is expected to
    // stay.
    makeOld("take.ogg.notours.part");
    // Written just now, so it is newer than the process start and stays.
    WriteFile(dir.File("take.ogg.new123.part"), Bytes(10, 'x'));
    const int held = open(dir.File("take.ogg.held01.part").c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock held for the whole job marks this file as still being written. The
    // descriptor is closed only after the job ends.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ConsoleCapture console;
    FakePrompt prompt;
    EncodeJobRequest request;
    request.inputPath = dir.File("take.wav");
    // Called without options, so no status is requested.
    EXPECT_EQ(RunEncodeJob(request, prompt), 0);
    close(held);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".part")
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.ogg.k1LL3d.part", "take.ogg.held01.part", "take.ogg.new123.part",
                                              "take.ogg.notours.part"}));
}

TEST(EncodeJob, ConvertsARecordingWithItsTagsOverAnOldOutput)
{
    TempDir dir;
    WriteFile(dir.File("take.wav"), ToneWav(22050));
    WriteFile(dir.File("take.ogg"), Bytes(100, 'x'));  // overwritten without a question
    ConsoleCapture console;
    FakePrompt prompt;
    EncodeJobRequest request;
    request.inputPath = dir.File("take.wav");
    request.quality = 10.0f;
    request.genre = "speech";
    // 301 bytes, stored whole: the window's fields keep their own limit.
    request.title = "a";
    // One byte plus one hundred characters of three bytes each in UTF-8 gives the 301 bytes.
    for (int i = 0; i < 100; ++i)
        request.title += "가";
    request.date = "2024";
    request.encodedBy = "김 기자";
    // The stored comments are compared byte for byte with the request's texts. The test stops here
    // unless the local code set is UTF-8.
    ASSERT_EQ(LocalCodeset(), "UTF-8") << "tests run in a UTF-8 or C locale";

    EncodeJobStatus status;
    EncodeJobOptions options;
    options.status = &status;
    EXPECT_EQ(RunEncodeJob(request, prompt, options), 0);
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(status.Result(), EncodeJobStatus::Outcome::Finished);

    const DecodedOgg ogg = DecodeOgg(dir.File("take.ogg"));
    ASSERT_TRUE(ogg.opened);
    // The decoded length equals the input's frame count, so no samples were lost or padded.
    EXPECT_EQ(ogg.pcmTotal, 22050);
    // The title comes back whole at 301 bytes, and the tags appear in the same order the comment
    // tests expect.
    EXPECT_EQ(ogg.comments, (std::vector<std::string>{"genre=speech", "title=" + request.title, "date=2024",
                                                      "ENCODED_BY=김 기자"}));

    const std::string text = console.Text();
    const std::string opened = std::string("\n   한글 설명 : ") + HomePageAddress +
                               "  \n\n   wav 포맷의 오디오 파일을 열었음.:  WAV 파일 해독기 실행\n";
    // The banner and the WAV decoder line must be at the very start of the console text.
    EXPECT_EQ(text.find(opened), 0u) << text;
    // A quality of 10.0 is printed with two decimals.
    EXPECT_NE(text.find("\"" + dir.File("take.ogg") + "\" \nat quality level 10.00 using"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" " + dir.File("take.ogg") + "의 인코딩이 끝났습니다.\n"), std::string::npos) << text;
}

// The names in `dir`, sorted.
std::vector<std::string> Names(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::perms Perms(const std::string& path)
{
    return std::filesystem::symlink_status(path).permissions();
}

TEST(EncodeJob, QualityTheLibraryRejectsLeavesTheEarlierFileAsItWas)
{
    TempDir dir;
    WriteFile(dir.File("take.aiff"), AiffFile(AiffSpec{}));
    WriteFile(dir.File("take.ogg"), Bytes(100, 'x'));
    ConsoleCapture console;
    FakePrompt prompt;
    EncodeJobRequest request;
    request.inputPath = dir.File("take.aiff");
    request.quality = -2.0f;
    EncodeJobStatus status;
    EncodeJobOptions options;
    options.status = &status;
    EXPECT_EQ(RunEncodeJob(request, prompt, options), 1);
    // Quality −2 is rejected by the encoder, and it returns 1 without a prompt.
    EXPECT_TRUE(prompt.Messages().empty());
    // Nothing was shown, and no file operation failed: the encoder gave up.
    EXPECT_EQ(status.Result(), EncodeJobStatus::Outcome::Failed);
    EXPECT_FALSE(status.Reported());
    EXPECT_EQ(status.Error(), 0);
    EXPECT_NE(console.Text().find("aiff 포맷의 오디오 파일을 열었음.:  AIFF/AIFC 파일 해독기 실행\n"),
              std::string::npos);
    EXPECT_NE(console.Text().find("Mode initialisation failed: invalid parameters for quality\n"),
              std::string::npos);
    // The old output keeps its 100 bytes, and the folder holds only the two original files, so no
    // temporary file remains.
    EXPECT_EQ(ReadFile(dir.File("take.ogg")), Bytes(100, 'x'));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"take.aiff", "take.ogg"}));
}

// The stream fails half-way (the disk is full, or here the file size limit):
// the earlier Ogg file stays whole and no partial file remains.
TEST(EncodeJob, WriteFailureMidStreamLeavesTheEarlierFileAsItWas)
{
    TempDir dir;
    WriteFile(dir.File("take.wav"), ToneWav(10 * 44100));
    WriteFile(dir.File("take.ogg"), Bytes(100, 'x'));
    // The file size limit and the ignored signal are set in a forked child, so they never affect
    // the test process.
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Caps every file the child writes at 20000 bytes, which the test expects the ten-second
        // stream to exceed.
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::FILE* quiet = std::fopen("/dev/null", "w");
        // The console goes to /dev/null, because the child's output is not examined.
        SetConsoleStream(quiet);
        FakePrompt prompt;
        EncodeJobRequest request;
        request.inputPath = dir.File("take.wav");
        EncodeJobStatus status;
        EncodeJobOptions options;
        options.status = &status;
        const int result = RunEncodeJob(request, prompt, options);
        // The job says why it failed, for the window to tell the user.
        const bool told = status.Result() == EncodeJobStatus::Outcome::Failed && !status.Reported() &&
                          status.Error() == EFBIG;
        // The exit code packs three results: the job's return value, plus 10 if a message was
        // shown, plus 20 if the status did not report EFBIG. For example, 1 + 10 + 20 = 31.
        // `_Exit` ends the child without running exit handlers or destructors inherited from the
        // test.
        std::_Exit(result + (prompt.Messages().empty() ? 0 : 10) + (told ? 0 : 20));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only 1 means the job failed quietly with EFBIG in its status.
    EXPECT_EQ(WEXITSTATUS(status), 1) << "10: a message was shown, 20: the status did not say EFBIG";
    EXPECT_EQ(ReadFile(dir.File("take.ogg")), Bytes(100, 'x'));
    // The folder listing shows that no partial file was left behind.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"take.ogg", "take.wav"}));
}

// A finished stream takes the place of the earlier file, keeping its mode;
// a new file gets the user's umask; through a link, the linked file is replaced.
TEST(EncodeJob, FinishedStreamReplacesTheTargetKeepingItsModeAndLinks)
{
    TempDir dir;
    ConsoleCapture console;
    FakePrompt prompt;
    // With a mask of 027, a file created with mode 0666 gets 0666 & ~027 = 0640, the mode the new
    // output is expected to have.
    const mode_t oldMask = umask(027);
    WriteFile(dir.File("new.wav"), ToneWav(4410));
    WriteFile(dir.File("old.wav"), ToneWav(4410));
    WriteFile(dir.File("old.ogg"), Bytes(100, 'x'));
    // A mask of 027 cannot produce 0604, because it clears the others-read bit. Finding 0604
    // afterwards therefore shows the replacement kept the old mode.
    std::filesystem::permissions(dir.File("old.ogg"), std::filesystem::perms(0604));
    std::filesystem::create_directory(dir.File("kept"));
    WriteFile(dir.File("kept/real.ogg"), Bytes(100, 'x'));
    WriteFile(dir.File("linked.wav"), ToneWav(4410));
    // The link target is relative, so it resolves from the folder holding `linked.ogg`.
    std::filesystem::create_symlink("kept/real.ogg", dir.File("linked.ogg"));

    for (const char* name : {"new.wav", "old.wav", "linked.wav"}) {
        EncodeJobRequest request;
        request.inputPath = dir.File(name);
        EXPECT_EQ(RunEncodeJob(request, prompt), 0) << name;
    }
    // The mask is restored right after the three jobs, which are the only file creations it is
    // meant to affect.
    umask(oldMask);
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(DecodeOgg(dir.File("new.ogg")).pcmTotal, 4410);
    EXPECT_EQ(DecodeOgg(dir.File("old.ogg")).pcmTotal, 4410);
    EXPECT_EQ(Perms(dir.File("new.ogg")), std::filesystem::perms(0640));
    EXPECT_EQ(Perms(dir.File("old.ogg")), std::filesystem::perms(0604));
    // The link itself survives, and the file it points to now decodes to 4410 frames.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("linked.ogg")));
    EXPECT_EQ(DecodeOgg(dir.File("kept/real.ogg")).pcmTotal, 4410);
    // No temporary or other stray files remain beside the inputs and outputs.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"kept", "linked.ogg", "linked.wav", "new.ogg", "new.wav",
                                                    "old.ogg", "old.wav"}));
}

}  // namespace
