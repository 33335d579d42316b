// parlando-convert as a user runs it: its Ogg files checked by ffprobe or
// decoded with libvorbisfile; its inputs made by the tools users have.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libavcodec/version_major.h>

#include "common/text_convert.h"
#include "encode/ogg_decode.h"
#include "fixtures/encode/audio_fixtures.h"

// Children started with posix_spawnp inherit this environment, so the tools and the converter see
// the test's PATH and locale. StopSignalTest also reads it to build a changed copy for one child.
extern char** environ;

// Where the encode job puts the Ogg file: beside the input.
std::string OggPathFor(const std::string& input)
{
    // Cuts at the last dot anywhere in the path and appends ".ogg", so "/tmp/d/talk.wav" gives
    // "/tmp/d/talk.ogg". With no dot at all, find_last_of gives npos, substr keeps the whole
    // string, and "x" becomes "x.ogg".
    return input.substr(0, input.find_last_of('.')) + ".ogg";
}

using namespace fixtures;

namespace {

// Result of one child process. exitCode stays -1 when the spawn or the wait fails. out and err
// hold what the child wrote to its standard output and standard error.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the file's bytes through the fixtures' ReadFile and copies them unchanged into a string,
// so binary output such as raw floats survives.
std::string Slurp(const std::string& path)
{
    const Bytes bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// Searching again from at + 1 counts overlapping matches: Count("aaa", "aa") is 2. Tests use it to
// count report and summary lines in stderr.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Lists only the names directly inside the temporary folder that end in ".part". Tests treat any
// such name as an output still being written, and most expect none once the converter has exited.
std::vector<std::string> PartFiles(const TempDir& dir)
{
    std::vector<std::string> parts;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".part")
            parts.push_back(entry.path().filename().string());
    return parts;
}

// Runs `args` (args[0] is the program) with stdout and stderr in files.
ProgramRun RunProgram(const TempDir& dir, std::vector<std::string> args)
{
    // Both capture files sit in the test's own folder. PartFiles ignores them because it looks
    // only for ".part".
    const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child with O_TRUNC, so each run starts from empty files and the Slurp calls
    // below read only this run's output.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv points into the strings of `args`, which is taken by value and outlives the spawn. exec
    // needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid;
    // posix_spawnp searches PATH for argv[0], so names like "ffprobe", "sox" or "bash" resolve as
    // they would in a shell.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Follows the shell's convention for a death by signal: SIGTERM (15) gives 143. Tests
        // compare exit codes against 0, 1, 2 or 128 + signal.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid, so the child has finished writing both files.
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

// Puts the converter's path, a build-time macro, in front of the options, so callers pass only
// what a user would type.
ProgramRun Convert(const TempDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), PARLANDO_CONVERT_PATH);
    return RunProgram(dir, std::move(args));
}

// ffprobe's view of the first stream, one "key=value" per line.
std::string Probe(const TempDir& dir, const std::string& file)
{
    // -show_entries limits output to codec_name, channels, sample_rate, the stream's tags and the
    // format name. noprint_wrappers drops the [STREAM]/[FORMAT] brackets, leaving bare key=value
    // lines that the tests compare as whole strings.
    const ProgramRun run = RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries",
                                     "stream=codec_name,channels,sample_rate:stream_tags:format=format_name",
                                     "-of", "default=noprint_wrappers=1", file});
    // EXPECT rather than ASSERT, so a failing ffprobe still returns its output and the caller's
    // comparison shows what was printed.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// Two inputs of different container, rate and channel count in one run must each carry all four
// command-line tags.
TEST(ParlandoConvert, ConvertsWavAndAiffWithTheTags)
{
    TempDir dir;
    WavSpec wav;
    // One second at 44100 Hz: Tone gives interleaved frames with one frequency per channel, 440 Hz
    // left and 660 Hz right. WavSpec's default stereo layout is what the probe line "channels=2"
    // checks.
    wav.samples = Pcm16Le(Tone(44100, 44100, {440, 660}));
    WriteFile(dir.File("talk.wav"), WavFile(wav));
    AiffSpec aiff;
    aiff.channels = 1;
    aiff.rate = 22050;
    // One second of 300 Hz in mono at 22050 Hz, big-endian as AIFF stores its samples.
    aiff.samples = Pcm16Be(Tone(22050, 22050, {300}));
    WriteFile(dir.File("song.aiff"), AiffFile(aiff));

    // One job at a time: each file's full reports.
    const ProgramRun run = Convert(dir, {"-j", "1", "-q", "5.5", "--title", "안녕", "--date", "2024", "--maker", "김 기자",
                                  "--genre", "speech", dir.File("talk.wav"), dir.File("song.aiff")});
    // ASSERT, because the probes below are meaningless if the conversion failed.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The encoder's own report prints the quality with two decimals, so "-q 5.5" must appear as
    // 5.50.
    EXPECT_NE(run.err.find("at quality level 5.50 using constrained VBR (no min or max)\n"), std::string::npos);
    // The finish report starts with a space before the output path. Matching it for song.ogg shows
    // the second file also ran to its end.
    EXPECT_NE(run.err.find(" " + dir.File("song.ogg") + "의 인코딩이 끝났습니다.\n"), std::string::npos);

    // Expected order of ffprobe's tag lines for both files. --maker is stored under the upper-case
    // key ENCODED_BY, while the other three keys are lower case.
    const std::string tags = "TAG:genre=speech\nTAG:title=안녕\nTAG:date=2024\nTAG:ENCODED_BY=김 기자\n";
    EXPECT_EQ(Probe(dir, dir.File("talk.ogg")),
              "codec_name=vorbis\nsample_rate=44100\nchannels=2\n" + tags + "format_name=ogg\n");
    EXPECT_EQ(Probe(dir, dir.File("song.ogg")),
              "codec_name=vorbis\nsample_rate=22050\nchannels=1\n" + tags + "format_name=ogg\n");
}

// A batch keeps converting after inputs that fail. Any failed file makes the exit status 1.
TEST(ParlandoConvert, GoesOnAfterAFailedFileAndExitsNonZero)
{
    TempDir dir;
    // Forty 'x' bytes with no header any reader knows, so the converter must refuse it as an
    // unsupported format.
    WriteFile(dir.File("notes.txt"), Bytes(40, 'x'));
    WriteFile(dir.File("ok.wav"), WavFile(WavSpec{}));
    // Both bad files come before the good one in the list, so the good file's Ogg proves that work
    // went on after two failures.
    const ProgramRun run = Convert(dir, {"-j", "1", dir.File("missing.wav"), dir.File("notes.txt"), dir.File("ok.wav")});
    // 1 marks a file that failed while converting. UsageTest expects 2 for a command line that is
    // refused.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.\n"), std::string::npos) << run.err;
    // The unsupported-format message is two lines, the second quoting the input path.
    EXPECT_NE(run.err.find("에러, 지원하지 않는 포맷입니다.\n에러 : 입력한 \"" + dir.File("notes.txt") +
                           "\" 지원되지 않는 포맷입니다.....\n"),
              std::string::npos)
        << run.err;
    // No Ogg file may be left behind for either failed input.
    EXPECT_TRUE(ReadFile(dir.File("missing.ogg")).empty());
    EXPECT_TRUE(ReadFile(dir.File("notes.ogg")).empty());
    EXPECT_NE(Probe(dir, dir.File("ok.ogg")).find("codec_name=vorbis\n"), std::string::npos);
}

// One row of UsageTest. name becomes the test's name. In args, "A" is replaced by a real WAV file.
// errStart must be the start of stderr.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string errStart;
};

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, RefusesBadCommandLinesBeforeConvertingAnything)
{
    TempDir dir;
    // A valid input exists, so any refusal comes from checking the command line, not from reading
    // a file.
    WriteFile(dir.File("a.wav"), WavFile(WavSpec{}));
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "A")
            a = dir.File("a.wav");
    const ProgramRun run = Convert(dir, args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    // substr(0, n) never throws at position 0. A shorter stderr is simply returned whole and fails
    // the comparison.
    EXPECT_EQ(run.err.substr(0, GetParam().errStart.size()), GetParam().errStart) << run.err;
    // No a.ogg may exist, which proves the refusal happened before any conversion.
    EXPECT_TRUE(ReadFile(dir.File("a.ogg")).empty());
}

// The lambda names each instance after its row, e.g.
// CommandLine/UsageTest.RefusesBadCommandLinesBeforeConvertingAnything/NoFiles. Rows cover: an
// option with attached text ("-x.wav") reported as just "-x"; the first unknown letter of a group
// ("-zn" gives "-z"); jobs outside 1 to 1024; and the limits on "-o -", "-" and a ".ogg" name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageTest,
    ::testing::Values(UsageCase{"NoFiles", {"-q", "3"}, 2, "parlando-convert: 변환할 파일이 없습니다.\n"},
                      UsageCase{"QualityAboveTen", {"-q", "11", "A"}, 2,
                                "parlando-convert: 품질은 0부터 10까지의 수입니다: 11\n"},
                      UsageCase{"QualityNotANumber", {"--quality", "3x", "A"}, 2,
                                "parlando-convert: 품질은 0부터 10까지의 수입니다: 3x\n"},
                      UsageCase{"UnknownOption", {"--bitrate", "128", "A"}, 2,
                                "parlando-convert: 모르는 옵션입니다: --bitrate\n"},
                      UsageCase{"MissingValue", {"A", "--title"}, 2,
                                "parlando-convert: 값이 필요한 옵션입니다: --title\n"},
                      UsageCase{"UnknownOptionWithAValue", {"-x.wav", "A"}, 2,
                                "parlando-convert: 모르는 옵션입니다: -x\n"},
                      UsageCase{"UnknownOptionInAGroup", {"-zn", "A"}, 2,
                                "parlando-convert: 모르는 옵션입니다: -z\n"},
                      UsageCase{"MissingShortValue", {"A", "-q"}, 2,
                                "parlando-convert: 값이 필요한 옵션입니다: -q\n"},
                      UsageCase{"NoJobs", {"-j", "0", "A"}, 2,
                                "parlando-convert: 작업 수는 1부터 1024까지의 정수입니다: 0\n"},
                      UsageCase{"JobsNotANumber", {"--jobs", "two", "A"}, 2,
                                "parlando-convert: 작업 수는 1부터 1024까지의 정수입니다: two\n"},
                      UsageCase{"StdoutForTwoFiles", {"-o", "-", "A", "A"}, 2,
                                "parlando-convert: 표준 출력(-o -)으로는 파일 하나만 변환할 수 있습니다.\n"},
                      UsageCase{"StdinWithoutAnOutput", {"-"}, 2,
                                "parlando-convert: 표준 입력(-)은 -o -(표준 출력)나 -o 이름.ogg와 함께만 변환할 수 "
                                "있습니다.\n"},
                      UsageCase{"OggNameForTwoFiles", {"-o", "out.ogg", "A", "A"}, 2,
                                "parlando-convert: -o \"out.ogg\": .ogg로 끝나는 출력 파일 이름에는 파일 하나만 변환할 "
                                "수 있습니다. 여러 파일은 폴더를 주세요.\n"},
                      UsageCase{"EmptyOutputDir", {"-o", "", "A"}, 2,
                                "parlando-convert: 출력 폴더의 이름이 비어 있습니다.\n"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

// What a failed file says: its name and the real reason, and never that it finished.
struct MessageCase {
    // Test names are built from this field, so it must be unique and usable as a gtest name.
    const char* name;
    // Receives the temporary folder so the files it makes and the paths it returns lie inside it.
    // A first element of "--ulimit-f" tells the test to run through bash with a file size limit.
    std::function<std::vector<std::string>(const TempDir&)> prepare;  // the files and options
    // Each entry must appear somewhere in stderr after every "%s" has been replaced with the
    // folder's path.
    std::vector<std::string> said;  // "%s" stands for the folder
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, NamesTheFileAndTheReason)
{
    TempDir dir;
    // Written for every row. Rows such as OutputIsAFolder pass it as their input.
    WriteFile(dir.File("a.wav"), WavFile(WavSpec{}));
    std::vector<std::string> args = GetParam().prepare(dir);
    ProgramRun run;
    // The marker is not passed to the converter. Under `bash -c` the first word after the script
    // becomes $0, so the converter's path is $0 and the WAV path is $1. `exec` replaces the shell,
    // so the exit status is the converter's own.
    if (args.front() == "--ulimit-f")
        run = RunProgram(dir, {"bash", "-c", "ulimit -f 8; exec \"$0\" \"$1\"", PARLANDO_CONVERT_PATH, args[1]});
    else
        run = Convert(dir, args);
    // Every row fails one file, which gives status 1, not a usage error's 2.
    EXPECT_EQ(run.exitCode, 1);
    // The loop variable is a copy, so replacing "%s" (all occurrences, one at a time) leaves the
    // row's data intact for other runs.
    for (std::string text : GetParam().said) {
        for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
            text.replace(at, 2, dir.Path());
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n---\n" << run.err;
    }
    // The finish report must never appear for a file that failed.
    EXPECT_EQ(run.err.find("인코딩이 끝났습니다"), std::string::npos) << run.err;
    // A failure must not leave its ".part" output behind.
    EXPECT_TRUE(PartFiles(dir).empty());
}

// Instances are named Failures/MessageTest.NamesTheFileAndTheReason/<row name>.
INSTANTIATE_TEST_SUITE_P(
    Failures, MessageTest,
    ::testing::Values(
        MessageCase{"MissingInput", [](const TempDir& d) { return std::vector<std::string>{d.File("gone.wav")}; },
                    {"ERROR: Cannot open input file \"%s/gone.wav\": No such file or directory\n"}},
        MessageCase{"FolderAsInput",
                    [](const TempDir& d) {
                        // A folder named like a WAV file. Opening it as input is expected to give
                        // "Is a directory".
                        std::filesystem::create_directory(d.File("takes.wav"));
                        return std::vector<std::string>{d.File("takes.wav")};
                    },
                    {"ERROR: Cannot open input file \"%s/takes.wav\": Is a directory\n"}},
        MessageCase{"OutputIsAFolder",
                    [](const TempDir& d) {
                        // A folder takes the Ogg file's name, so creating the output fails with
                        // "Is a directory" and the converter adds its own explanation line.
                        std::filesystem::create_directory(d.File("a.ogg"));
                        return std::vector<std::string>{d.File("a.wav")};
                    },
                    {"Ogg 파일을 저장할 수 없습니다. 같은 이름의 폴더가 있습니다.\n",
                     "ERROR: Cannot open output file \"%s/a.ogg\": Is a directory\n"}},
        MessageCase{"OutputNameTooLong",
                    [](const TempDir& d) {
                        // 253 bytes without an extension: the Ogg file's name would be 257.
                        const std::string name = d.File(std::string(253, 'n'));
                        // The input's own name of 253 bytes fits under the 255-byte limit common
                        // to Linux file systems, while the Ogg name does not.
                        WriteFile(name, WavFile(WavSpec{}));
                        return std::vector<std::string>{name};
                    },
                    {"Ogg 파일을 저장할 수 없습니다. 파일 이름이 너무 깁니다.\n", ": File name too long\n"}},
        MessageCase{"DiskFull",
                    [](const TempDir& d) {
                        // Ten seconds of stereo is more than the bash file size limit of 8 blocks
                        // allows, so the write fails partway through the encoding.
                        WavSpec spec;
                        spec.samples = Pcm16Le(Tone(10 * 44100, 44100, {440, 660}));
                        WriteFile(d.File("long.wav"), WavFile(spec));
                        // The file size limit stands for a full disk: the write fails the same way.
                        return std::vector<std::string>{"--ulimit-f", d.File("long.wav")};
                    },
                    {"Failed writing data to output stream\n",
                     "ERROR: Failed writing output file \"%s/long.ogg\": File too large\n"}}),
    [](const ::testing::TestParamInfo<MessageCase>& row) { return std::string(row.param.name); });

// Every option is explained by --help and by the manual page.
TEST(ParlandoConvert, HelpAndManualPageExplainEveryOption)
{
    TempDir dir;
    // --help prints to standard output and exits 0.
    const ProgramRun run = Convert(dir, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // rfind(prefix, 0) == 0 is a starts-with test. The usage line must open the help text.
    EXPECT_EQ(run.out.rfind("사용법: parlando-convert [-q 품질]", 0), 0u) << run.out;
    // The source folder macro and the literal join at compile time into the manual page's path.
    const Bytes page = ReadFile(PARLANDO_SOURCE_DIR "/doc/parlando-convert.1");
    const std::string manual(page.begin(), page.end());
    // Stops at once with one clear failure if the manual page could not be read, instead of one
    // failure per option.
    ASSERT_FALSE(manual.empty());
    for (const char* option : {"-q", "--quality", "-j", "--jobs", "-o", "--output-dir", "-n", "--no-clobber", "-v",
                               "--verbose", "-Q", "--quiet", "--title", "--date", "--maker", "--genre", "-h", "--help",
                               "-V", "--version"}) {
        // Long options are expected followed by a space and short ones by a comma, e.g. "-q," and
        // "--quality ". option[1] == '-' tells the two kinds apart.
        EXPECT_NE(run.out.find(std::string(option) + (option[1] == '-' ? " " : ",")), std::string::npos) << option;
        // troff writes a minus sign as \-.
        std::string troff;
        // Each '-' becomes "\-", so "--jobs" is searched as "\-\-jobs".
        for (const char* c = option; *c; ++c)
            troff += *c == '-' ? std::string("\\-") : std::string(1, *c);
        // "\fB" switches troff to bold, so each option must appear in bold in the page.
        EXPECT_NE(manual.find("\\fB" + troff), std::string::npos) << option;
    }
}

TEST(ParlandoConvert, VersionAndQuiet)
{
    TempDir dir;
    // Both spellings must print a line starting with the program's name to standard output and
    // exit 0.
    for (const char* option : {"-V", "--version"}) {
        const ProgramRun version = Convert(dir, {option});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out.rfind("parlando-convert ", 0), 0u) << version.out;
    }
    // -Q: no progress, no statistics; only what failed, in one view whatever the jobs.
    WriteFile(dir.File("ok.wav"), WavFile(WavSpec{}));
    // Runs once with one job and once with two: -Q must give the same stderr whatever the number
    // of jobs.
    for (const char* jobs : {"1", "2"}) {
        const ProgramRun run = Convert(dir, {"-Q", "-j", jobs, dir.File("ok.wav"), dir.File("gone.wav")});
        EXPECT_EQ(run.exitCode, 1);
        // An exact comparison: the whole of stderr is the failed file's block, and the successful
        // file prints nothing at all.
        EXPECT_EQ(run.err, "실패  " + dir.File("gone.wav") + "\n      녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.\n" +
                               "      ERROR: Cannot open input file \"" + dir.File("gone.wav") +
                               "\": No such file or directory\n")
            << jobs;
        // ok.wav converts in both rounds. The second round writes over the first round's ok.ogg.
        EXPECT_TRUE(DecodeOgg(dir.File("ok.ogg")).opened);
    }
}

// Under a locale of another code page the texts are printed in it; bytes
// that are no UTF-8 (a file name in that code page) go out as they are.
struct LocaleCase {
    // Also names the gtest instance.
    const char* name;
    std::vector<std::string> args;  // "A": a WAV file; "%s" in any text: the folder
    // Chooses which stream is searched: standard output for --help, standard error otherwise.
    bool toStdout;
    std::string said;  // UTF-8, expected in EUC-KR
    // Left empty, find("") matches at position 0, so rows without raw bytes check nothing there.
    std::string raw = {};  // expected as it is
};

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, PrintsInTheLocalesCodePage)
{
    // A function-local static, so the lambda runs once per process, not once per row. It looks for
    // the locale and tries to create it with localedef if missing.
    static const bool available = [] {
        TempDir dir;
        return RunProgram(dir, {"sh", "-c", "locale -a | grep -qx ko_KR.euckr || localedef -i ko_KR -f EUC-KR ko_KR.eucKR"})
                   .exitCode == 0;
    }();
    // Without the locale the converter could not print EUC-KR, so each row is skipped rather than
    // failed.
    if (!available)
        GTEST_SKIP() << "no ko_KR.eucKR locale, and localedef could not make it";
    TempDir dir;
    WriteFile(dir.File("a.wav"), WavFile(WavSpec{}));
    // Puts the folder in place of every "%s", and turns a bare "A" into the WAV file's path.
    auto place = [&dir](std::string text) {
        for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
            text.replace(at, 2, dir.Path());
        return text == "A" ? dir.File("a.wav") : text;
    };
    // env sets LC_ALL only for the converter. The test process keeps its own locale, so its UTF-8
    // strings are unaffected.
    std::vector<std::string> args{"env", "LC_ALL=ko_KR.eucKR", PARLANDO_CONVERT_PATH};
    for (const std::string& a : GetParam().args)
        args.push_back(place(a));
    const ProgramRun run = RunProgram(dir, args);
    const std::string& shown = GetParam().toStdout ? run.out : run.err;
    std::string expected;
    int error = 0;
    // Converts the expected UTF-8 text to EUC-KR so it can be searched for byte by byte in the
    // converter's output.
    ASSERT_TRUE(ConvertText(place(GetParam().said), "UTF-8", "EUC-KR", &expected, &error));
    EXPECT_NE(shown.find(expected), std::string::npos) << shown;
    // Every row's text holds Hangul, whose UTF-8 and EUC-KR bytes differ. Finding the UTF-8 form
    // would mean the text was not converted.
    EXPECT_EQ(shown.find(GetParam().said), std::string::npos) << "printed in UTF-8";
    // The raw text must appear unchanged. In LocalFileName, a file name's EUC-KR bytes are not
    // valid UTF-8 and must pass through untouched.
    EXPECT_NE(shown.find(place(GetParam().raw)), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    EucKr, LocaleTest,
    ::testing::Values(LocaleCase{"Help", {"--help"}, true, "사용법: parlando-convert [-q 품질]"},
                      LocaleCase{"UsageError", {"-q", "11", "A"}, false, "품질은 0부터 10까지의 수입니다: 11\n"},
                      LocaleCase{"Reports", {"-j", "1", "A"}, false, "a.ogg의 인코딩이 끝났습니다.\n"},
                      LocaleCase{"Summary", {"-j", "2", "A", "%s/gone.wav"}, false,
                                 "실패  %s/gone.wav\n      녹음된 파일이 없습니다."},
                      // 녹음 in EUC-KR.
                      LocaleCase{"LocalFileName", {"-j", "1", "%s/\xB3\xEC\xC0\xBD.wav"}, false,
                                 "녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.\n",
                                 "Cannot open input file \"%s/\xB3\xEC\xC0\xBD.wav\""}),
    [](const ::testing::TestParamInfo<LocaleCase>& row) { return std::string(row.param.name); });

// ---- Files written by other tools ----

constexpr long ToolFrames = 30011;  // not a whole number of 1024-frame blocks

// resize truncates the list to the channel count: 1 gives {440}, 2 gives {440, 660}. A count above
// three would add value-initialised entries of 0.
std::vector<double> Tones(int channels)
{
    std::vector<double> tones{440, 660, 1000};
    tones.resize(static_cast<std::size_t>(channels));
    return tones;
}

// The 16-bit source every tool converts from, and its samples per channel.
std::vector<std::vector<float>> WriteSource(const std::string& path, int channels)
{
    // ToolFrames frames at 44100 Hz, interleaved with one tone per channel.
    const std::vector<std::int16_t> tone = Tone(ToolFrames, 44100, Tones(channels));
    WavSpec spec;
    spec.channels = channels;
    spec.samples = Pcm16Le(tone);
    WriteFile(path, WavFile(spec));
    // Splits the interleaved samples, with sample i going to channel i % channels. Dividing by
    // 32768 gives the float scale a decoder yields, so 16384 becomes 0.5.
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < tone.size(); ++i)
        samples[i % samples.size()].push_back(static_cast<float>(tone[i]) / 32768.0f);
    return samples;
}

// The Ogg file holds the source's frames, channels and rate, each channel
// the tone of its own source channel; `vorbisOrder[c]`, when given, is the
// source channel of Vorbis channel c.
void ExpectSameSignal(const std::string& ogg, std::vector<std::vector<float>> source,
                      const std::vector<int>& vorbisOrder = {})
{
    // After this, source[c] is what Vorbis channel c should hold. With {0, 2, 1}, Vorbis channel 1
    // must carry source channel 2.
    if (!vorbisOrder.empty()) {
        std::vector<std::vector<float>> ordered;
        for (const int c : vorbisOrder)
            ordered.push_back(source[static_cast<std::size_t>(c)]);
        source = std::move(ordered);
    }
    const DecodedOgg decoded = DecodeOgg(ogg);
    ASSERT_TRUE(decoded.opened) << ogg;
    EXPECT_EQ(decoded.rate, 44100);
    ASSERT_EQ(decoded.channels, static_cast<int>(source.size()));
    // The frame count must match exactly: no padding or trimming by the converter is allowed.
    EXPECT_EQ(decoded.pcmTotal, static_cast<long>(source[0].size()));
    for (std::size_t c = 0; c < source.size(); ++c) {
        ASSERT_EQ(decoded.samples[c].size(), source[c].size());
        // Lossy coding keeps a channel strongly correlated (above 0.95) with its own source.
        EXPECT_GT(Correlation(decoded.samples[c], source[c]), 0.95) << "channel " << c;
        if (source.size() > 1) {
            // Compares each channel with its next neighbour, wrapping at the end. A low
            // correlation there shows no two channels were swapped or mixed. Mono has no other
            // channel to check.
            EXPECT_LT(std::abs(Correlation(decoded.samples[c], source[(c + 1) % source.size()])), 0.2)
                << "channel " << c << " holds another channel";
        }
    }
}

// Python script: argv[1] is the 16-bit input, argv[2] the output, and argv[3] the sample width in
// bytes. Each 2-byte little-endian sample gets width - 2 zero bytes in front, which become its low
// bytes. A 16-bit value thus becomes the same signal at 24 or 32 bits.
const char* const PythonWave =
    "import sys, wave\n"
    "src = wave.open(sys.argv[1]); width = int(sys.argv[3])\n"
    "data = src.readframes(src.getnframes())\n"
    "pad = bytes(width - 2)\n"
    "wide = b''.join(pad + data[i:i + 2] for i in range(0, len(data), 2))\n"
    "dst = wave.open(sys.argv[2], 'wb')\n"
    "dst.setnchannels(src.getnchannels()); dst.setsampwidth(width); dst.setframerate(src.getframerate())\n"
    "dst.writeframes(wide); dst.close()\n";

struct ToolCase {
    const char* name;
    int channels;
    // Its extension decides how the converter reads it. OggPathFor derives the expected output
    // from it.
    const char* output;              // file name the tool writes
    std::vector<std::string> command;  // {in} and {out} stand for the paths
    // Empty means Vorbis channel c holds source channel c.
    std::vector<int> vorbisOrder = {};  // the source channel of each Vorbis channel; empty: the same
};

class ToolFileTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolFileTest, ConvertsToTheExactFramesWithTheSignalIntact)
{
    const ToolCase& c = GetParam();
    TempDir dir;
    // The tone samples per channel, kept for comparison after the conversion.
    const auto source = WriteSource(dir.File("source.wav"), c.channels);
    std::vector<std::string> command = c.command;
    // Replaces the first "{in}" and "{out}" inside each argument, even inside a shell command
    // string such as the streaming AIFF row's.
    for (std::string& a : command) {
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{in}", dir.File("source.wav")},
                                         std::pair<std::string, std::string>{"{out}", dir.File(c.output)}})
            if (const std::size_t at = a.find(mark); at != std::string::npos)
                a.replace(at, mark.size(), path);
    }
    const ProgramRun tool = RunProgram(dir, command);
    // A missing tool fails the test with a pointer to the dependency script rather than being
    // skipped.
    ASSERT_EQ(tool.exitCode, 0) << command[0] << " is missing or failed (scripts/install-deps.sh installs it): "
                                << tool.err;

    // No -o, so the Ogg file is written beside the tool's output, where OggPathFor looks.
    const ProgramRun run = Convert(dir, {dir.File(c.output)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectSameSignal(OggPathFor(dir.File(c.output)), source, c.vorbisOrder);
}

// GStreamer pipeline: read the source, parse the WAV, convert to the requested raw sample format,
// and write it out as WAV. -q keeps gst-launch quiet.
std::vector<std::string> Gst(const char* format)
{
    return {"gst-launch-1.0", "-q", "filesrc", "location={in}", "!", "wavparse", "!", "audioconvert", "!",
            std::string("audio/x-raw,format=") + format, "!", "wavenc", "!", "filesink", "location={out}"};
}

// The same tone file is rewritten by sox, ffmpeg, GStreamer, libsndfile's converter and Python in
// many sample formats and containers. Each must decode back to the same frames.
// FfmpegStreamingAiff writes through ffmpeg's standard output instead of to a named file.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolFileTest,
    ::testing::Values(
        ToolCase{"SoxWav24Extensible", 2, "t.wav", {"sox", "{in}", "-b", "24", "{out}"}},
        ToolCase{"SoxWav32Integer", 2, "t.wav", {"sox", "{in}", "-b", "32", "-e", "signed-integer", "{out}"}},
        ToolCase{"SoxWavFloat", 2, "t.wav", {"sox", "{in}", "-b", "32", "-e", "floating-point", "{out}"}},
        // No speaker mask: WAV's left, right, centre, in Vorbis as left, centre, right.
        ToolCase{"SoxWav3ChannelsExtensible", 3, "t.wav", {"sox", "{in}", "{out}"}, {0, 2, 1}},
        ToolCase{"SoxAiff24", 2, "t.aiff", {"sox", "{in}", "-b", "24", "{out}"}},
        ToolCase{"SoxAiff32", 1, "t.aiff", {"sox", "{in}", "-b", "32", "{out}"}},
        ToolCase{"SoxAifcFl32", 2, "t.aifc", {"sox", "{in}", "-b", "32", "-e", "floating-point", "{out}"}},
        ToolCase{"FfmpegWav24Extensible", 2, "t.wav", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_s24le", "{out}"}},
        ToolCase{"FfmpegWav32Extensible", 1, "t.wav", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_s32le", "{out}"}},
        // ffmpeg's 2.1 (left, right, LFE): no Vorbis order, kept as it is.
        ToolCase{"FfmpegWavFloat3Channels", 3, "t.wav", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_f32le", "{out}"}},
        ToolCase{"FfmpegWavFloat64", 2, "t.wav", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_f64le", "{out}"}},
        ToolCase{"FfmpegAiff24", 2, "t.aiff", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_s24be", "{out}"}},
        ToolCase{"FfmpegAiff32", 2, "t.aiff", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_s32be", "{out}"}},
        ToolCase{"FfmpegAifcSowt", 2, "t.aiff", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_s16le", "{out}"}},
        ToolCase{"FfmpegAifcFl32", 2, "t.aiff", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_f32be", "{out}"}},
        ToolCase{"FfmpegAifcFl64", 2, "t.aiff", {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_f64be", "{out}"}},
        ToolCase{"FfmpegRf64", 2, "t.wav", {"ffmpeg", "-v", "error", "-i", "{in}", "-rf64", "always", "{out}"}},
        ToolCase{"FfmpegStreamingAiff", 2, "t.aiff", {"sh", "-c", "ffmpeg -v error -i '{in}' -f aiff - > '{out}'"}},
        ToolCase{"GstreamerWav24", 2, "t.wav", Gst("S24LE")},
        ToolCase{"GstreamerWav32", 2, "t.wav", Gst("S32LE")},
        ToolCase{"GstreamerWavFloat", 2, "t.wav", Gst("F32LE")},
        ToolCase{"SndfileWav24", 2, "t.wav", {"sndfile-convert", "-pcm24", "{in}", "{out}"}},
        ToolCase{"SndfileWav32", 2, "t.wav", {"sndfile-convert", "-pcm32", "{in}", "{out}"}},
        ToolCase{"SndfileAiff24", 2, "t.aiff", {"sndfile-convert", "-pcm24", "{in}", "{out}"}},
        ToolCase{"SndfileAifcSowt", 2, "t.aiff", {"sndfile-convert", "-pcm16", "-endian=little", "{in}", "{out}"}},
        ToolCase{"SndfileAifcFloat32", 2, "t.aiff", {"sndfile-convert", "-float32", "{in}", "{out}"}},
        ToolCase{"SndfileAifcFloat64", 2, "t.aiff", {"sndfile-convert", "-float64", "{in}", "{out}"}},
        ToolCase{"SndfileRf64", 2, "t.rf64", {"sndfile-convert", "-pcm24", "{in}", "{out}"}},
        ToolCase{"PythonWave24", 2, "t.wav", {"python3", "-c", PythonWave, "{in}", "{out}", "3"}},
        ToolCase{"PythonWave32", 2, "t.wav", {"python3", "-c", PythonWave, "{in}", "{out}", "4"}}),
    [](const ::testing::TestParamInfo<ToolCase>& row) { return std::string(row.param.name); });

// ---- Files of more than two channels ----

// Samples as ffmpeg decodes a file, one vector per channel, in the order
// of the layout it reads from the file.
std::vector<std::vector<float>> FfmpegDecode(const TempDir& dir, const std::string& file, int channels)
{
    // Raw 32-bit little-endian floats go to standard output. RunProgram captures them in a file,
    // so the bytes arrive intact.
    const ProgramRun run = RunProgram(dir, {"ffmpeg", "-v", "error", "-i", file, "-f", "f32le", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The channel count comes from the caller, not from ffmpeg. Samples are split by i % channels,
    // and a trailing partial frame would land in the first channels.
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(channels));
    const std::size_t count = run.out.size() / sizeof(float);
    for (std::size_t i = 0; i < count; ++i) {
        float value;
        // memcpy reads each float from the string's bytes without relying on their alignment.
        std::memcpy(&value, run.out.data() + i * sizeof(float), sizeof value);
        samples[i % samples.size()].push_back(value);
    }
    return samples;
}

struct LayoutCase {
    const char* name;
    int channels;
    const char* output;
    // Its "{in}" and "{out}" must be whole arguments: they are replaced by exact match only.
    std::vector<std::string> tool;  // makes {out} from the sox source {in}; empty: the source itself
};

class ChannelLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// One tone per channel (the fourth, an LFE in 5.1 and 7.1, low): after the
// conversion ffmpeg finds every tone in the channel it was in.
TEST_P(ChannelLayoutTest, EachToneStaysInItsChannel)
{
    const LayoutCase& c = GetParam();
    TempDir dir;
    // sox's null input "-n" with "synth 1" makes one second of 16-bit audio. One "sine FREQ" pair
    // per channel follows below.
    std::vector<std::string> sox{"sox", "-n", "-r", "44100", "-b", "16", "-c", std::to_string(c.channels),
                                 dir.File("source.wav"), "synth", "1"};
    // One frequency per channel, at most eight channels. The fourth, 55 Hz, is the low tone meant
    // for an LFE position.
    const double tones[] = {440, 550, 660, 55, 880, 990, 1100, 1210};
    for (int i = 0; i < c.channels; ++i)
        sox.insert(sox.end(), {"sine", std::to_string(tones[i])});
    ASSERT_EQ(RunProgram(dir, sox).exitCode, 0);
    std::string input = dir.File("source.wav");
    if (!c.tool.empty()) {
        input = dir.File(c.output);
        std::vector<std::string> tool = c.tool;
        for (std::string& a : tool)
            a = a == "{in}" ? dir.File("source.wav") : a == "{out}" ? input : a;
        const ProgramRun made = RunProgram(dir, tool);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    // Converts either the sox file itself or the tool's relabelled copy.
    const ProgramRun run = Convert(dir, {input});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The layout warning of the test below begins with this word. None of these layouts may
    // trigger it.
    EXPECT_EQ(run.err.find("경고"), std::string::npos) << run.err;
    // Both files are decoded by ffmpeg in the layout it reads from each file. Matching channel
    // order then means the Ogg file's layout maps back to the same positions.
    const auto source = FfmpegDecode(dir, input, c.channels);
    const auto decoded = FfmpegDecode(dir, OggPathFor(input), c.channels);
    // Checks every pair of channels. For 5.1 that is 6 by 6 = 36 correlations: the diagonal above
    // 0.9, every other one below 0.2 in size.
    for (std::size_t ch = 0; ch < source.size(); ++ch) {
        ASSERT_EQ(decoded[ch].size(), source[ch].size());
        for (std::size_t other = 0; other < source.size(); ++other) {
            const double r = Correlation(decoded[ch], source[other]);
            if (other == ch)
                EXPECT_GT(r, 0.9) << "channel " << ch << " lost its tone";
            else
                EXPECT_LT(std::abs(r), 0.2) << "channel " << ch << " holds the tone of channel " << other;
        }
    }
}

// The source's channels as they are, labelled with `layout` (never remixed).
std::vector<std::string> FfmpegLayout(const char* layout)
{
    // channelmap with only channel_layout changes the label that ffmpeg writes to the file.
    return {"ffmpeg", "-v", "error", "-i", "{in}", "-af", std::string("channelmap=channel_layout=") + layout, "{out}"};
}

// Sox rows have no tool, so their empty output name is never used.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelLayoutTest,
    ::testing::Values(LayoutCase{"Sox3", 3, "", {}}, LayoutCase{"Sox4", 4, "", {}}, LayoutCase{"Sox51", 6, "", {}},
                      LayoutCase{"Sox71", 8, "", {}},
                      LayoutCase{"Ffmpeg30", 3, "t.wav", FfmpegLayout("3.0")},
                      LayoutCase{"FfmpegQuad", 4, "t.wav", FfmpegLayout("quad")},
                      LayoutCase{"Ffmpeg51", 6, "t.wav", FfmpegLayout("5.1")},
                      LayoutCase{"Ffmpeg51Side", 6, "t.wav", FfmpegLayout("5.1(side)")},
                      LayoutCase{"Ffmpeg61", 7, "t.wav", FfmpegLayout("6.1")},
                      LayoutCase{"Ffmpeg71", 8, "t.wav", FfmpegLayout("7.1")},
                      LayoutCase{"Ffmpeg51Float", 6, "t.wav",
                                 {"ffmpeg", "-v", "error", "-i", "{in}", "-c:a", "pcm_f32le", "{out}"}},
                      LayoutCase{"Sndfile51", 6, "t.wav", {"sndfile-convert", "-pcm24", "{in}", "{out}"}},
                      LayoutCase{"Aiff3", 3, "t.aiff", {"sox", "{in}", "{out}"}},
                      // Through FFmpeg's libraries: FLAC carries its layout.
                      LayoutCase{"Flac51", 6, "t.flac", {"ffmpeg", "-v", "error", "-i", "{in}", "{out}"}},
                      LayoutCase{"Flac71", 8, "t.flac", {"ffmpeg", "-v", "error", "-i", "{in}", "{out}"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

// ffmpeg's 2.1 (left, right, LFE) has no Vorbis order: kept as it is, with a
// warning, which the summary lines of a batch show too.
TEST(ParlandoConvert, ALayoutVorbisCannotExpressIsKeptWithAWarning)
{
    TempDir dir;
    // Half a second of three tones in three channels, made by sox.
    ASSERT_EQ(RunProgram(dir, {"sox", "-n", "-r", "44100", "-c", "3", dir.File("s.wav"), "synth", "0.5", "sine", "440",
                               "sine", "550", "sine", "660"})
                  .exitCode,
              0);
    // The same samples relabelled by ffmpeg as 2.1, a layout the converter cannot put in Vorbis
    // order.
    ASSERT_EQ(RunProgram(dir, {"ffmpeg", "-v", "error", "-i", dir.File("s.wav"), "-af", "channelmap=channel_layout=2.1",
                               dir.File("t.wav")})
                  .exitCode,
              0);
    const std::string warning = "경고: 3채널 WAV(마스크 0xB)의 채널 배치는 Vorbis의 채널 순서로 나타낼 수 없어 입력의 "
                                "순서대로 인코딩합니다.\n";
    // With one job the full reports carry the warning. With two, the summary lines must carry it
    // instead.
    for (const char* jobs : {"1", "2"}) {
        const ProgramRun run = Convert(dir, {"-j", jobs, dir.File("t.wav"), dir.File("s.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Exactly once per run: s.wav, also three channels, must not warn, and the warning must
        // not be printed twice.
        EXPECT_EQ(Count(run.err, warning), 1u) << run.err;
        const DecodedOgg ogg = DecodeOgg(dir.File("t.ogg"));
        ASSERT_EQ(ogg.channels, 3);
        const auto source = FfmpegDecode(dir, dir.File("t.wav"), 3);
        // The third channel, the LFE in ffmpeg's 2.1, must still be third in the Ogg file, showing
        // the input order was kept.
        EXPECT_GT(Correlation(ogg.samples[2], source[2]), 0.9) << "the third channel moved";
    }
}

// ---- Several files ----

// Three 2-second files of different tones in `dir`.
std::vector<std::string> WriteBatch(const TempDir& dir, long frames = 2 * 44100)
{
    // Files are named take0.wav to take2.wav. Tones rise with i (300/500, 400/550 and 500/600 Hz),
    // so each file's content differs.
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        WavSpec spec;
        spec.samples = Pcm16Le(Tone(frames, 44100, {300.0 + 100 * i, 500.0 + 50 * i}));
        names.push_back(dir.File("take" + std::to_string(i) + ".wav"));
        WriteFile(names.back(), WavFile(spec));
    }
    return names;
}

// Options first, then the files, in the order given.
std::vector<std::string> Args(std::vector<std::string> options, const std::vector<std::string>& files)
{
    options.insert(options.end(), files.begin(), files.end());
    return options;
}

TEST(ParlandoConvertBatch, TwoJobsGiveTheSameAudioAsOne)
{
    TempDir dir;
    const std::vector<std::string> files = WriteBatch(dir);
    // Separate output folders, so both runs write the same file names without meeting.
    const ProgramRun one = Convert(dir, Args({"-j", "1", "-o", dir.File("one")}, files));
    const ProgramRun two = Convert(dir, Args({"-j", "2", "-o", dir.File("two")}, files));
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    // One job: the full reports as always. Two, not on a terminal: a summary line per file, no animation.
    EXPECT_EQ(Count(one.err, "의 인코딩이 끝났습니다."), 3u) << one.err;
    EXPECT_EQ(Count(two.err, "완료  "), 3u) << two.err;
    // stderr is a file here, so no carriage return from a redrawn live line may appear.
    EXPECT_EQ(two.err.find('\r'), std::string::npos) << two.err;
    // The summary shows the length: 88200 frames / 44100 Hz = 2.0 s.
    EXPECT_NE(two.err.find("완료  " + files[1] + " -> " + dir.File("two/take1.ogg") + "  (길이 0분 02.0초, 걸린 시간 "),
              std::string::npos)
        << two.err;

    // Two jobs must give the same audio as one. The maximum sample difference must stay under 1e-5
    // on every channel.
    for (const char* name : {"take0.ogg", "take1.ogg", "take2.ogg"}) {
        const DecodedOgg a = DecodeOgg(dir.File(std::string("one/") + name));
        const DecodedOgg b = DecodeOgg(dir.File(std::string("two/") + name));
        ASSERT_TRUE(a.opened && b.opened) << name;
        EXPECT_EQ(a.pcmTotal, 2 * 44100);
        EXPECT_EQ(b.pcmTotal, a.pcmTotal);
        for (int c = 0; c < 2; ++c) {
            const auto& x = a.samples[static_cast<std::size_t>(c)];
            const auto& y = b.samples[static_cast<std::size_t>(c)];
            ASSERT_EQ(x.size(), y.size());
            double worst = 0;
            for (std::size_t i = 0; i < x.size(); ++i)
                worst = std::max(worst, static_cast<double>(std::abs(x[i] - y[i])));
            EXPECT_LT(worst, 1e-5) << name << " channel " << c;
        }
    }
}

// Each stream has a serial of its own, so that files of one batch joined
// into one chained Ogg file keep their streams apart.
TEST(ParlandoConvertBatch, FilesOfOneBatchJoinedWithCatDecodeToTheirSummedLength)
{
    TempDir dir;
    const std::vector<std::string> files = WriteBatch(dir, 44100);
    // Each file must get its own stream serial, which this run makes in parallel.
    const ProgramRun run = Convert(dir, Args({"-j", "2"}, {files[0], files[1]}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // cat puts the two Ogg files end to end, making one chained Ogg file.
    const ProgramRun cat = RunProgram(
        dir, {"sh", "-c", "cat '" + dir.File("take0.ogg") + "' '" + dir.File("take1.ogg") + "' > '" + dir.File("both.ogg") + "'"});
    ASSERT_EQ(cat.exitCode, 0);
    // ffmpeg decodes the chain to 16-bit stereo on standard output.
    const ProgramRun ffmpeg =
        RunProgram(dir, {"ffmpeg", "-v", "error", "-i", dir.File("both.ogg"), "-f", "s16le", "-ac", "2", "-"});
    EXPECT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    // Its stderr must be empty, with nothing reported about the join. The byte count below divided
    // by 4 (2 bytes × 2 channels) gives frames, compared to 88200 with 256 frames of slack.
    EXPECT_EQ(ffmpeg.err, "");
    // Both seconds (ffmpeg's decoder drops a short block at the start, 128 frames here).
    EXPECT_NEAR(static_cast<double>(ffmpeg.out.size() / 4), 2 * 44100, 256);
}

// A tag that cannot be converted is left out with a warning, which every
// view shows; a long one is stored whole, never cut inside a character.
TEST(ParlandoConvertBatch, TagWarningsShowInEveryViewAndLongTagsStayWhole)
{
    TempDir dir;
    // 4410 frames, a tenth of a second per file, keeps both rounds quick.
    const std::vector<std::string> files = WriteBatch(dir, 4410);
    // "가" is three bytes in UTF-8, so the title is 100 characters and 300 bytes.
    std::string title;
    for (int i = 0; i < 100; ++i)
        title += "가";
    for (const char* jobs : {"1", "2"}) {
        // The genre's bytes 0xFF and 0xFE can never occur in UTF-8, so that tag cannot be
        // converted.
        const ProgramRun run = Convert(dir, Args({"-j", jobs, "--title", title, "--genre", "\xff\xfe"}, files));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // One warning per file, three in total, in both the one-job and the two-job view.
        EXPECT_EQ(Count(run.err, "Couldn't convert comment to UTF-8, cannot add\n"), 3u) << jobs << run.err;
        // Only the title survives, all 100 characters of it. The genre is left out.
        EXPECT_EQ(DecodeOgg(dir.File("take2.ogg")).comments, std::vector<std::string>{"title=" + title}) << jobs;
    }
}

TEST(ParlandoConvertBatch, AFailingFileAmongGoodOnesGivesStatusOneAndTheOthersConvert)
{
    TempDir dir;
    std::vector<std::string> files = WriteBatch(dir);
    WriteFile(dir.File("notes.txt"), Bytes(40, 'x'));
    // notes.txt goes second and missing.wav last, so failures sit before, between and after good
    // files.
    files.insert(files.begin() + 1, dir.File("notes.txt"));
    files.push_back(dir.File("missing.wav"));
    const ProgramRun run = Convert(dir, Args({"-j", "2"}, files));
    EXPECT_EQ(run.exitCode, 1);
    // The summary block of notes.txt shows FFmpeg's reason before the unsupported-format line, so
    // an unknown file reaches FFmpeg's reader before being refused.
    EXPECT_NE(run.err.find("실패  " + dir.File("notes.txt") + "\n      ERROR: FFmpeg cannot read \"" +
                               dir.File("notes.txt") + "\": Invalid data found when processing input\n" +
                               "      에러, 지원하지 않는 포맷입니다.\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("실패  " + dir.File("missing.wav") + "\n      녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.\n"),
              std::string::npos)
        << run.err;
    // All three WAV files still convert to their full two seconds.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DecodeOgg(dir.File("take" + std::to_string(i) + ".ogg")).pcmTotal, 2 * 44100) << i;
    EXPECT_FALSE(std::filesystem::exists(dir.File("notes.ogg")));
}

TEST(ParlandoConvertBatch, TwoInputsOfOneOggFileAreRefusedBeforeAnythingStarts)
{
    TempDir dir;
    WriteFile(dir.File("a.wav"), WavFile(WavSpec{}));
    WriteFile(dir.File("a.aiff"), AiffFile(AiffSpec{}));
    WriteFile(dir.File("b.wav"), WavFile(WavSpec{}));
    // a.wav and a.aiff both map to a.ogg. The second is written with "/./", so its spelling
    // differs from the first's.
    const ProgramRun run = Convert(dir, {dir.File("b.wav"), dir.File("a.wav"), dir.Path() + "/./a.aiff"});
    // Refused with status 2, the same as a bad command line.
    EXPECT_EQ(run.exitCode, 2);
    // The message quotes both inputs as they were typed, in their command-line order.
    EXPECT_EQ(run.err.rfind("parlando-convert: 두 파일이 같은 Ogg 파일을 쓰게 됩니다: \"" + dir.File("a.wav") + "\", \"" +
                                dir.Path() + "/./a.aiff\"",
                            0),
              0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.ogg")));
    // Even b.ogg, whose name is free, is not written: the check comes before any job starts.
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.ogg")));
}

TEST(ParlandoConvertBatch, OutputFolderIsMadeAndTakesTheOggFiles)
{
    TempDir dir;
    const std::vector<std::string> files = WriteBatch(dir, 4410);
    // "out/deeper" does not exist yet. The converter must create both levels.
    const ProgramRun run = Convert(dir, Args({"--output-dir", dir.File("out/deeper")}, files));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DecodeOgg(dir.File("out/deeper/take" + std::to_string(i) + ".ogg")).pcmTotal, 4410);
        // Nothing is written beside the inputs when an output folder is given.
        EXPECT_FALSE(std::filesystem::exists(dir.File("take" + std::to_string(i) + ".ogg")));
    }
}

TEST(ParlandoConvertBatch, NoClobberSkipsFilesWhoseOggFileExists)
{
    TempDir dir;
    const std::vector<std::string> files = WriteBatch(dir, 4410);
    WriteFile(dir.File("take1.ogg"), Bytes(100, 'x'));
    for (const char* jobs : {"1", "2"}) {
        const ProgramRun run = Convert(dir, Args({"-n", "-j", jobs}, files));
        // A skipped file is not a failure, so the status stays 0.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("건너뜀  " + files[1] + "  (\"" + dir.File("take1.ogg") + "\" 파일이 이미 있습니다)\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(dir.File("take1.ogg")), Bytes(100, 'x'));
        EXPECT_EQ(DecodeOgg(dir.File("take0.ogg")).pcmTotal, 4410);
        EXPECT_EQ(DecodeOgg(dir.File("take2.ogg")).pcmTotal, 4410);
        // Removing the new files makes the second round, with two jobs, write them again instead
        // of skipping them too.
        std::filesystem::remove(dir.File("take0.ogg"));
        std::filesystem::remove(dir.File("take2.ogg"));
    }
}

// sox writes the lengths it knows into the pipe; ffmpeg all ones, for "unknown".
TEST(ParlandoConvertBatch, StandardInputToStandardOutputThroughAPipe)
{
    TempDir dir;
    const auto source = WriteSource(dir.File("source.wav"), 2);
    // "-" reads the WAV from standard input and "-o -" writes the Ogg file to standard output,
    // which the shell sends to a file.
    const std::string convert = std::string(PARLANDO_CONVERT_PATH) + " --title piped - -o - > ";
    // sox writes WAV into the pipe with "-t wav -".
    const ProgramRun sox = RunProgram(
        dir, {"sh", "-c", "sox '" + dir.File("source.wav") + "' -t wav - | " + convert + "'" + dir.File("sox.ogg") + "'"});
    ASSERT_EQ(sox.exitCode, 0) << sox.err;
    ExpectSameSignal(dir.File("sox.ogg"), source);
    // Only the command-line title is stored. The WAV from the pipe carries no tags.
    EXPECT_EQ(DecodeOgg(dir.File("sox.ogg")).comments, std::vector<std::string>{"title=piped"});
    // Standard output carries the Ogg data, so the reports must still reach standard error.
    EXPECT_NE(sox.err.find("의 인코딩이 끝났습니다."), std::string::npos) << "reports go to standard error";

    // The same through ffmpeg, whose WAV header in a pipe does not give the real lengths.
    const ProgramRun ffmpeg = RunProgram(dir, {"sh", "-c", "ffmpeg -v error -i '" + dir.File("source.wav") +
                                                               "' -f wav - | " + convert + "'" + dir.File("ffmpeg.ogg") + "'"});
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    ExpectSameSignal(dir.File("ffmpeg.ogg"), source);
}

// As with sox and ffmpeg: -o NAME.ogg names the one output file, from a
// file or from standard input.
TEST(ParlandoConvertBatch, AnOggNameAfterDashONamesTheOutputFile)
{
    TempDir dir;
    const auto source = WriteSource(dir.File("source.wav"), 2);
    // -o comes after the input and names a file, not a folder.
    const ProgramRun named = Convert(dir, {dir.File("source.wav"), "-o", dir.File("named.ogg")});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // The name ends in ".ogg", so no folder of that name may be created.
    ASSERT_FALSE(std::filesystem::is_directory(dir.File("named.ogg")));
    ExpectSameSignal(dir.File("named.ogg"), source);

    // Standard input with a named output file.
    const ProgramRun piped = RunProgram(dir, {"sh", "-c", "ffmpeg -v error -i '" + dir.File("source.wav") + "' -f wav - | " +
                                                              PARLANDO_CONVERT_PATH + " - -o '" + dir.File("piped.ogg") + "'"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    ExpectSameSignal(dir.File("piped.ogg"), source);
    // The input's own default name is not used when -o names the file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("source.ogg")));
}

struct StopCase {
    const char* name;
    int signal;
};

class StopSignalTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignalTest, StopMidBatchLeavesNoPartialOggFile)
{
    // The signal for this row, sent to the converter mid-batch.
    const int stop = GetParam().signal;
    TempDir dir;
    // An absolute path: posix_spawn, unlike posix_spawnp, does not search PATH.
    std::vector<std::string> args{PARLANDO_CONVERT_PATH, "-j", "2"};
    // Four 60-second stereo files keep the jobs running long enough to be caught mid-write.
    for (int i = 0; i < 4; ++i) {
        WavSpec spec;
        spec.samples = Pcm16Le(Tone(60 * 44100, 44100, {300.0 + 100 * i, 500}));
        WriteFile(dir.File("long" + std::to_string(i) + ".wav"), WavFile(spec));
        args.push_back(dir.File("long" + std::to_string(i) + ".wav"));
    }
    // Without -n this file would normally be replaced. It must survive the stop because the new
    // data goes to a ".part" file until it is complete.
    WriteFile(dir.File("long0.ogg"), Bytes(100, 'x'));  // an earlier conversion, to be kept

    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard error is captured. Standard output stays the test's own.
    posix_spawn_file_actions_addopen(&actions, 2, dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The stop ends the process at once, its workers unjoined, some of them
    // already finished: ThreadSanitizer would report those as leaked threads
    // and change the exit status.
    std::vector<std::string> env;
    // Keeps any TSAN_OPTIONS already set and adds to it. "TSAN_OPTIONS=" is 13 characters, so
    // "TSAN_OPTIONS=halt_on_error=1" becomes "TSAN_OPTIONS=report_thread_leaks=0:halt_on_error=1".
    // Every other variable is copied unchanged.
    std::string tsan = "TSAN_OPTIONS=report_thread_leaks=0";
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("TSAN_OPTIONS=", 0) == 0)
            tsan += ":" + entry.substr(13);
        else
            env.push_back(entry);
    }
    env.push_back(tsan);
    // Pointers into `env`, which must outlive the spawn, ended by a null pointer as exec needs.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Mid-batch: two outputs being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms for up to 60 s until two ".part" files exist, i.e. both jobs have opened
    // their outputs.
    while (PartFiles(dir).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(PartFiles(dir).size(), 2u) << "the jobs never started";
    // A short wait so that both encodings are under way when the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, stop);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The converter must catch the signal and exit itself. Dying by the signal fails here.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    // For example, SIGINT (2) must give 130, as a shell reports an interrupted command.
    EXPECT_EQ(WEXITSTATUS(status), 128 + stop) << Slurp(dir.File("stderr.txt"));

    // The cleanup on the stop must remove every ".part" file.
    EXPECT_TRUE(PartFiles(dir).empty());
    EXPECT_EQ(ReadFile(dir.File("long0.ogg")), Bytes(100, 'x'));
    // Files that did finish before the stop must be whole: any Ogg file under its final name
    // decodes to all 60 s.
    for (int i = 1; i < 4; ++i) {
        const std::string ogg = dir.File("long" + std::to_string(i) + ".ogg");
        if (std::filesystem::exists(ogg)) {
            EXPECT_EQ(DecodeOgg(ogg).pcmTotal, 60 * 44100) << "a partial file under the final name: " << ogg;
        }
    }
    const Bytes err = ReadFile(dir.File("stderr.txt"));
    // The converter's own message that it stopped.
    EXPECT_NE(std::string(err.begin(), err.end()).find("parlando-convert: 중단했습니다."), std::string::npos);
}

// Five signals, each of which must end the batch cleanly.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(StopCase{"Interrupt", SIGINT}, StopCase{"Terminate", SIGTERM},
                                           StopCase{"HangUp", SIGHUP}, StopCase{"Quit", SIGQUIT},
                                           StopCase{"User1", SIGUSR1}),
                         [](const ::testing::TestParamInfo<StopCase>& row) { return std::string(row.param.name); });

// Standard error closed by the reader (`| head`): the jobs end as a
// failure, not by SIGPIPE, and leave no unfinished file.
TEST(ParlandoConvertBatch, AClosedStandardErrorEndsTheJobsWithoutLeavingFiles)
{
    TempDir dir;
    std::string files;
    // Two 30-second files. `files` collects their quoted paths, each with a leading space, for the
    // shell command.
    for (int i = 0; i < 2; ++i) {
        WavSpec spec;
        spec.samples = Pcm16Le(Tone(30 * 44100, 44100, {300.0 + 100 * i, 500}));
        WriteFile(dir.File("long" + std::to_string(i) + ".wav"), WavFile(spec));
        files += " '" + dir.File("long" + std::to_string(i) + ".wav") + "'";
    }
    // Reports as they come, closed mid-file (in the opening lines: a log gets no
    // progress lines); summary lines only, a reader gone at once.
    for (const char* pipeline : {" -j 1 @ 2>&1 | head -c 100 > /dev/null", " -v -j 2 @ 2>&1 | head -c 100 > /dev/null",
                                 " -j 2 @ 2>&1 | true"}) {
        // PIPESTATUS is a bash array, hence `bash -c`. Element 0 is the converter's status, not
        // that of head or true.
        std::string command = std::string(PARLANDO_CONVERT_PATH) + pipeline + "; echo ${PIPESTATUS[0]}";
        // "@" in each pipeline marks where the file list goes.
        command.replace(command.find('@'), 1, files);
        const ProgramRun run = RunProgram(dir, {"bash", "-c", command});
        // Status 1 reports a failure. Dying from SIGPIPE would print 141 (128 + 13).
        EXPECT_EQ(run.out, "1\n") << pipeline;
        EXPECT_TRUE(PartFiles(dir).empty()) << pipeline;
        // The second file never finished, so no Ogg file of it may exist.
        EXPECT_FALSE(std::filesystem::exists(dir.File("long1.ogg"))) << pipeline;
    }
}

// What `args` (args[0] is the program) writes to a terminal of `columns` columns, and its exit status.
ProgramRun RunOnTerminal(std::vector<std::string> args, int columns)
{
    // Pointers into the strings of `args`, ended by a null pointer for execv.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The terminal gets `columns` columns and 30 rows. The program reads its width from the
    // terminal to fit its lines.
    int master = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 30;
    ProgramRun run;
    // forkpty makes the child's standard input, output and error the new terminal. Both output
    // streams land in run.err.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    // If no terminal could be made, exitCode stays -1 and the output is empty.
    if (pid < 0)
        return run;
    if (pid == 0) {
        // execv does not search PATH, so args[0] must be a path. _exit skips the parent's exit
        // handlers inside the child if exec fails.
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buf[4096];
    // Reads until read gives 0 or an error, which it does once the child's side of the terminal is
    // closed. The terminal turns each "\n" into "\r\n".
    for (ssize_t got; (got = read(master, buf, sizeof buf)) > 0;)
        run.err.append(buf, static_cast<std::size_t>(got));
    close(master);
    int status = 0;
    // A child ended by a signal leaves exitCode at -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// On a terminal: a live line per running file, redrawn in place, and the summaries.
TEST(ParlandoConvertBatch, TerminalShowsLiveLinesAndSummaries)
{
    TempDir dir;
    // Twenty-second files give the two jobs time to draw their live lines.
    const std::vector<std::string> files = WriteBatch(dir, 20 * 44100);
    const ProgramRun run = RunOnTerminal(Args({PARLANDO_CONVERT_PATH, "-j", "2"}, files), 100);
    const std::string& screen = run.err;
    EXPECT_EQ(run.exitCode, 0) << screen;

    EXPECT_EQ(Count(screen, "완료  "), 3u) << screen;
    // Live lines show the percentage as "[ 10.0%]  ", so "%]  " appears only if one was drawn.
    EXPECT_NE(screen.find("%]  "), std::string::npos) << "no live line: " << screen;
    // Cursor up two rows: with two live lines, each redraw climbs back over both before writing.
    EXPECT_NE(screen.find("\033[2A"), std::string::npos) << "live lines not redrawn in place: " << screen;
    EXPECT_NE(screen.find(files[0]), std::string::npos);
}

// One job's progress lines: redrawn in place on a terminal, within its
// width, up to 100 %; none in a log. Times to the tenth of a second.
struct ConsoleCase {
    const char* name;
    // Also chooses how the test runs: 0 runs Convert with stderr in a file, any other value runs
    // on a terminal that wide.
    int columns;  // 0: standard error is a file
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
};

class ConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleTest, ProgressLinesFitWhereTheyGo)
{
    TempDir dir;
    WavSpec spec;
    // 3 s plus 4410 frames is 3.1 s, as the expected file length shows.
    spec.samples = Pcm16Le(Tone(3 * 44100 + 4410, 44100, {440, 660}));
    WriteFile(dir.File("take.wav"), WavFile(spec));
    // The terminal run passes the program's path itself, since RunOnTerminal does not prepend it.
    const ProgramRun run = GetParam().columns == 0
                               ? Convert(dir, {"-j", "1", dir.File("take.wav")})
                               : RunOnTerminal({PARLANDO_CONVERT_PATH, "-j", "1", dir.File("take.wav")}, GetParam().columns);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& text : GetParam().shown)
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n---\n" << run.err;
    for (const std::string& text : GetParam().notShown)
        EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n---\n" << run.err;
}

// In the log case neither a carriage return, a remaining-time text nor a one-second time may
// appear. On 22 columns the line is cut before "분", and the terminal's "\r\n" follows at once.
INSTANTIATE_TEST_SUITE_P(
    Progress, ConsoleTest,
    ::testing::Values(
        // A short file takes well under a second, which shows as a fraction.
        ConsoleCase{"Log", 0, {"파일 길이:  0분 03.1초\n", "걸린 시간: 0분 00."}, {"\r", "남았습니다", "분 01.0초"}},
        ConsoleCase{"Terminal", 100, {"\r\t[100.0%] [ 0분00초 남았습니다.] ", "파일 길이:  0분 03.1초"}, {}},
        // 21 columns end just before a two-column character.
        ConsoleCase{"NarrowTerminal", 22, {"\r\t[100.0%] [ 0\r\n"}, {"[ 0분"}}),
    [](const ::testing::TestParamInfo<ConsoleCase>& row) { return std::string(row.param.name); });

// -v: each file's full reports, one file after the other, though two run at once.
TEST(ParlandoConvertBatch, VerboseKeepsTheFullReportsOfOneFileTogether)
{
    TempDir dir;
    const std::vector<std::string> files = WriteBatch(dir, 10 * 44100);
    // Two jobs run at once, yet -v must print each file's reports as one block.
    const ProgramRun run = Convert(dir, Args({"-v", "-j", "2"}, files));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Where the search for the next file's block starts: the end of the previous one.
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string ogg = dir.File("take" + std::to_string(i) + ".ogg");
        // Each file's reports begin with "Encoding" and its quoted input path.
        const std::size_t start = run.err.find("Encoding \"" + files[static_cast<std::size_t>(i)] + "\"", from);
        const std::size_t end = run.err.find(" " + ogg + "의 인코딩이 끝났습니다.", from);
        ASSERT_NE(start, std::string::npos) << run.err;
        ASSERT_NE(end, std::string::npos) << run.err;
        EXPECT_LT(start, end);
        // The next "Encoding" after this block's start must be the one after its end, so no other
        // file's block began inside it. After the last file there is none.
        EXPECT_EQ(run.err.find("Encoding \"", start + 1), i < 2 ? run.err.find("Encoding \"", end) : std::string::npos)
            << "another file's reports came in between";
        from = end;
    }
}

// ---- Files that FFmpeg's libraries read ----

// What `ffmpeg -i IN -f wav -` decodes from IN (as 32-bit floats, the same
// frames); `piped`: from IN given to ffmpeg through a pipe.
struct FfmpegDecoded {
    // Set only once a data chunk is read after a fmt chunk.
    bool ok = false;
    int channels = 0;
    // Read from the fmt chunk's sample rate field.
    long rate = 0;
    std::vector<std::vector<float>> samples;
};

// Runs through sh so that the piped form can feed the file with "< file". -y lets every call write
// over reference.wav.
FfmpegDecoded DecodeWithFfmpeg(const TempDir& dir, const std::string& input, bool piped = false)
{
    FfmpegDecoded result;
    const std::string wav = dir.File("reference.wav");
    const std::string decode = "ffmpeg -v error -y -i " + (piped ? "- < '" + input + "'" : "'" + input + "'") +
                               " -c:a pcm_f32le -f wav '" + wav + "'";
    const ProgramRun run = RunProgram(dir, {"sh", "-c", decode});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Bytes bytes = ReadFile(wav);
    // Assembles four bytes at `at` as a little-endian 32-bit number, the byte order of RIFF
    // fields.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    // Chunks start at 12, after "RIFF", the size and "WAVE". Each one is a 4-byte id, a 4-byte
    // length and its body.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t length = u32(at + 4);
        if (type == "fmt ") {
            // The channel count is at body offset 2 and the sample rate at body offset 4, i.e. 10
            // and 12 from the chunk's id.
            result.channels = bytes[at + 10] | bytes[at + 11] << 8;
            result.rate = static_cast<long>(u32(at + 12));
        } else if (type == "data" && result.channels > 0) {
            // The length read from the header is limited to the bytes actually in the file.
            const std::size_t end = std::min(bytes.size(), at + 8 + length);
            result.samples.resize(static_cast<std::size_t>(result.channels));
            // One frame is 4 bytes per channel: 8 bytes in stereo.
            const std::size_t frame = 4 * result.samples.size();
            // Only whole frames are read. Samples are split into one vector per channel.
            for (std::size_t i = at + 8; i + frame <= end; i += frame)
                for (std::size_t c = 0; c < result.samples.size(); ++c) {
                    float value;
                    std::memcpy(&value, &bytes[i + 4 * c], 4);
                    result.samples[c].push_back(value);
                }
            result.ok = true;
            break;
        }
        // RIFF pads odd-length chunks with one byte: a chunk of length 25 is followed by the next
        // at +8+25+1.
        at += 8 + length + (length & 1);
    }
    return result;
}

// Signal-to-noise ratio in dB of `decoded` against `reference`, all channels.
double Snr(const DecodedOgg& decoded, const FfmpegDecoded& reference)
{
    // Signal energy comes from the reference and noise energy from the difference. Both sum over
    // the reference's length, so `decoded` must hold at least as many samples per channel.
    double signal = 0, noise = 0;
    for (std::size_t c = 0; c < reference.samples.size(); ++c)
        for (std::size_t i = 0; i < reference.samples[c].size(); ++i) {
            const double x = reference.samples[c][i];
            signal += x * x;
            noise += (decoded.samples[c][i] - x) * (decoded.samples[c][i] - x);
        }
    // The floor of 1e-20 avoids dividing by zero when the two are identical. A noise energy a
    // tenth of the signal's gives 10 dB.
    return 10 * std::log10(signal / std::max(noise, 1e-20));
}

// ffmpeg "-metadata key=value" pairs, including Hangul, given to each tagged tool command.
const std::vector<std::string> kFfmpegTags = {"-metadata", "title=한글 제목", "-metadata", "artist=가수",
                                              "-metadata", "album=앨범",     "-metadata", "date=2024",
                                              "-metadata", "genre=Jazz",     "-metadata", "track=3",
                                              "-metadata", "comment=메모"};
// The Vorbis comments expected from those tags, in this order. ffmpeg's "track" comes out as
// "tracknumber".
const std::vector<std::string> kCarriedTags = {"title=한글 제목", "artist=가수", "album=앨범",  "date=2024",
                                               "genre=Jazz",      "tracknumber=3", "comment=메모"};

// "{in}" sits at index 5 and "{out}" is always last. CommandLineTagsReplaceTheSourcesOnly relies
// on both positions.
std::vector<std::string> FfmpegMakes(std::vector<std::string> codec, bool tagged = true)
{
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-y", "-i", "{in}"};
    command.insert(command.end(), codec.begin(), codec.end());
    if (tagged)
        command.insert(command.end(), kFfmpegTags.begin(), kFfmpegTags.end());
    command.push_back("{out}");
    return command;
}

// Writes the 2-channel source and makes `output` from it with `command`
// ({in} and {out} stand for their paths).
void MakeFromSource(const TempDir& dir, std::vector<std::string> command, const char* output)
{
    // Every row starts from the same 2-channel tone file.
    WriteSource(dir.File("source.wav"), 2);
    for (std::string& a : command) {
        if (a == "{in}")
            a = dir.File("source.wav");
        else if (a == "{out}")
            a = dir.File(output);
    }
    const ProgramRun tool = RunProgram(dir, command);
    // An ASSERT inside a helper only ends this function. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_EQ(tool.exitCode, 0) << command[0] << " failed: " << tool.err;
}

struct FfmpegCase {
    const char* name;
    const char* output;
    std::vector<std::string> command;  // {in} and {out} stand for the paths
    // The exact list, in order, that the Ogg file must hold.
    std::vector<std::string> tags;     // the Ogg file's comments
};

class FfmpegInputTest : public ::testing::TestWithParam<FfmpegCase> {};

// The Ogg file holds what FFmpeg decodes from the file: the same frames,
// channels and rate, close in signal, and the source's tags.
TEST_P(FfmpegInputTest, ConvertsWhatFfmpegDecodesWithTheTags)
{
    const FfmpegCase& c = GetParam();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeFromSource(dir, c.command, c.output));

    // ffmpeg's own decode of the file is the reference for rate, channels, frame count and signal.
    const FfmpegDecoded reference = DecodeWithFfmpeg(dir, dir.File(c.output));
    ASSERT_TRUE(reference.ok);
    const ProgramRun run = Convert(dir, {dir.File(c.output)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedOgg decoded = DecodeOgg(OggPathFor(dir.File(c.output)));
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.rate, reference.rate);
    ASSERT_EQ(decoded.channels, reference.channels);
    // Same frame count as ffmpeg gives: no extra priming or padding frames on either side.
    EXPECT_EQ(decoded.pcmTotal, static_cast<long>(reference.samples[0].size()));
    ASSERT_EQ(decoded.samples[0].size(), reference.samples[0].size());
    const double snr = Snr(decoded, reference);
    // Prints each format's frame count and SNR for whoever reads the log.
    std::printf("%s: %ld frames, SNR %.1f dB\n", c.name, decoded.pcmTotal, snr);
    // Lossy inputs are encoded again, so only a loose bound of 15 dB is required.
    EXPECT_GT(snr, 15.0);
    EXPECT_EQ(decoded.comments, c.tags);
}

// Each container and codec is read through FFmpeg's libraries, with its tags carried over. The
// ADPCM WAV is made untagged, so no comments are expected. sox's tag keys "TITLE" and "Artist"
// come out lower case.
INSTANTIATE_TEST_SUITE_P(
    Formats, FfmpegInputTest,
    ::testing::Values(
        FfmpegCase{"FfmpegFlac", "t.flac", FfmpegMakes({}), kCarriedTags},
        FfmpegCase{"FfmpegMp3", "t.mp3", FfmpegMakes({"-c:a", "libmp3lame", "-b:a", "192k"}), kCarriedTags},
        // ID3v2.3 holds Hangul as UTF-16.
        FfmpegCase{"FfmpegMp3Id3v23", "t.mp3", FfmpegMakes({"-c:a", "libmp3lame", "-id3v2_version", "3"}), kCarriedTags},
        FfmpegCase{"FfmpegM4a", "t.m4a", FfmpegMakes({"-c:a", "aac", "-b:a", "192k"}), kCarriedTags},
        FfmpegCase{"FfmpegOpus", "t.opus", FfmpegMakes({"-c:a", "libopus", "-b:a", "128k"}), kCarriedTags},
        FfmpegCase{"FfmpegWma", "t.wma", FfmpegMakes({"-c:a", "wmav2", "-b:a", "192k"}), kCarriedTags},
        FfmpegCase{"FfmpegVorbis", "t.oga", FfmpegMakes({"-c:a", "libvorbis"}), kCarriedTags},
        FfmpegCase{"FfmpegMp4Sound", "t.mp4",
                   FfmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=25", "-map", "1:v", "-map",
                                "0:a", "-c:v", "mpeg4", "-c:a", "aac", "-b:a", "192k", "-shortest"}),
                   kCarriedTags},
        // A WAV kind the own reader refuses.
        FfmpegCase{"FfmpegAdpcmWav", "t.wav", FfmpegMakes({"-c:a", "adpcm_ima_wav"}, false), {}},
        FfmpegCase{"SoxFlac", "t.flac", {"sox", "{in}", "--comment", "TITLE=소리", "{out}"}, {"title=소리"}},
        FfmpegCase{"SoxVorbis", "t.oga", {"sox", "{in}", "--comment", "Artist=가수", "-t", "vorbis", "{out}"},
                   {"artist=가수"}}),
    [](const ::testing::TestParamInfo<FfmpegCase>& row) { return std::string(row.param.name); });

// A chained Ogg file (as `cat` joins them) is read whole: a link of another
// rate or other channels comes resampled and remixed to the first link's,
// as ffmpeg's own tool gives it, and nothing after the first link is lost.
struct ChainLink {
    const char* rate;
    const char* channels;
    const char* hz;
    // Formatted by std::to_string, so 2.0 goes to ffmpeg as "2.000000".
    double seconds;
};

struct ChainCase {
    const char* name;
    ChainLink first, second;
};

class ChainedOggInputTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainedOggInputTest, ReadsEveryLink)
{
    const ChainCase& c = GetParam();
    TempDir dir;
    const std::string chained = dir.File("chained.ogg");
    std::string cat = "cat";
    int n = 0;
    // Each link is a sine made by ffmpeg's lavfi source at its own rate and channel count, encoded
    // with libvorbis.
    for (const ChainLink& link : {c.first, c.second}) {
        const std::string out = dir.File("link" + std::to_string(n++) + ".ogg");
        const ProgramRun made = RunProgram(
            dir, {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  std::string("sine=f=") + link.hz + ":r=" + link.rate + ":d=" + std::to_string(link.seconds), "-ac",
                  link.channels, "-c:a", "libvorbis", out});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        cat += " '" + out + "'";
    }
    // The links are joined into one chained file.
    ASSERT_EQ(RunProgram(dir, {"sh", "-c", cat + " > '" + chained + "'"}).exitCode, 0);

    const FfmpegDecoded reference = DecodeWithFfmpeg(dir, chained);
    ASSERT_TRUE(reference.ok);
    // -o with a ".ogg" name, so the output does not collide with chained.ogg's default name.
    const ProgramRun run = Convert(dir, {chained, "-o", dir.File("out.ogg")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Reading the second link must not produce any warning.
    EXPECT_EQ(run.err.find("Warning"), std::string::npos) << run.err;
    const DecodedOgg decoded = DecodeOgg(dir.File("out.ogg"));
    ASSERT_TRUE(decoded.opened);
    // The output takes the first link's rate. For StereoThenMonoAtALowerRate that is 44100, so
    // about (2 + 3) × 44100 = 220500 frames are expected, give or take 4410.
    EXPECT_EQ(decoded.rate, std::stol(c.first.rate));
    EXPECT_EQ(decoded.rate, reference.rate);
    ASSERT_EQ(decoded.channels, reference.channels);
    const double rate = static_cast<double>(decoded.rate);
    // Both links (ffmpeg's encoder makes each a few hundredths of a second longer).
    EXPECT_NEAR(static_cast<double>(decoded.pcmTotal), (c.first.seconds + c.second.seconds) * rate, 0.1 * rate);
    // Within 64 frames of ffmpeg's own decode of the chain.
    EXPECT_NEAR(static_cast<double>(decoded.pcmTotal), static_cast<double>(reference.samples[0].size()), 64);
    // Cuts the reference to the converter's length, since the two may differ by a few frames and
    // Snr indexes `decoded` along the reference.
    FfmpegDecoded same = reference;
    for (auto& channel : same.samples)
        channel.resize(std::min(channel.size(), decoded.samples[0].size()));
    const double snr = Snr(decoded, same);
    std::printf("%s: %ld frames, SNR %.1f dB\n", c.name, decoded.pcmTotal, snr);
    EXPECT_GT(snr, 15.0);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainedOggInputTest,
    ::testing::Values(ChainCase{"StereoThenMonoAtALowerRate", {"44100", "2", "440", 2.0}, {"8000", "1", "1000", 3.0}},
                      ChainCase{"MonoThenStereoAtAHigherRate", {"22050", "1", "330", 1.5}, {"48000", "2", "660", 1.0}}),
    [](const ::testing::TestParamInfo<ChainCase>& row) { return std::string(row.param.name); });

// Tags given on the command line win over the source's; the rest carry over.
TEST(ParlandoConvertFfmpeg, CommandLineTagsReplaceTheSourcesOnly)
{
    TempDir dir;
    WriteSource(dir.File("source.wav"), 2);
    // Slot 5 is "{in}" and the last is "{out}". They are filled directly here instead of with
    // MakeFromSource.
    std::vector<std::string> make = FfmpegMakes({});
    make[5] = dir.File("source.wav");
    make.back() = dir.File("t.flac");
    ASSERT_EQ(RunProgram(dir, make).exitCode, 0);
    // --title and --genre replace the source's values for those keys.
    const ProgramRun run = Convert(dir, {"--title", "새 제목", "--genre", "Rock", dir.File("t.flac")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The command-line tags come first, then the source's other tags in their order. The source's
    // own title and genre are gone.
    EXPECT_EQ(DecodeOgg(dir.File("t.ogg")).comments,
              (std::vector<std::string>{"genre=Rock", "title=새 제목", "artist=가수", "album=앨범", "date=2024",
                                        "tracknumber=3", "comment=메모"}));
}

// A video without sound, and bytes FFmpeg cannot make sense of: refused with
// the file's name and FFmpeg's reason, no Ogg file left, the others converted.
TEST(ParlandoConvertFfmpeg, FilesWithoutSoundAreRefusedWithTheReason)
{
    TempDir dir;
    // Mono, so good.ogg below must have exactly ToolFrames frames.
    WriteSource(dir.File("source.wav"), 1);
    // A video stream with no audio stream.
    ASSERT_EQ(RunProgram(dir, {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=160x120", "-c:v",
                               "mpeg4", dir.File("silent.mp4")})
                  .exitCode,
              0);
    // 5000 bytes of '<', which no reader can take as audio.
    WriteFile(dir.File("noise.mp3"), Bytes(5000, '\x3c'));
    ASSERT_EQ(RunProgram(dir, {"ffmpeg", "-v", "error", "-i", dir.File("source.wav"), dir.File("good.flac")}).exitCode, 0);
    // Its first bytes name FLAC, but it ends inside the header.
    const Bytes good = ReadFile(dir.File("good.flac"));
    // The first 100 bytes of a valid FLAC file.
    WriteFile(dir.File("cut.flac"), Bytes(good.begin(), good.begin() + 100));

    const ProgramRun run =
        Convert(dir, {dir.File("silent.mp4"), dir.File("noise.mp3"), dir.File("cut.flac"), dir.File("good.flac")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ERROR: FFmpeg cannot read \"" + dir.File("silent.mp4") + "\": no sound in it: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ERROR: FFmpeg cannot read \"" + dir.File("noise.mp3") + "\": Invalid data found"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ERROR: FFmpeg cannot read \"" + dir.File("cut.flac") + "\": End of file"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("silent.ogg")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("noise.ogg")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("cut.ogg")));
    // The valid file still converts whole after three refusals.
    EXPECT_EQ(DecodeOgg(dir.File("good.ogg")).pcmTotal, ToolFrames);
}

// A FLAC file whose header is whole but whose frames are junk claims sound
// and gives none: refused with FFmpeg's reason, not an empty Ogg file
// reported as converted. Files cut in the middle keep what decodes, as ffmpeg does.
TEST(ParlandoConvertFfmpeg, NothingDecodableIsRefusedACutFileKeepsWhatDecodes)
{
    TempDir dir;
    WriteSource(dir.File("source.wav"), 2);
    // ffmpeg chooses each encoder from the file's extension.
    for (const char* name : {"good.flac", "good.mp3"})
        ASSERT_EQ(RunProgram(dir, {"ffmpeg", "-v", "error", "-i", dir.File("source.wav"), dir.File(name)}).exitCode, 0);
    Bytes flac = ReadFile(dir.File("good.flac"));
    // FLAC metadata block headers are 4 bytes: a top bit marking the last block, then a 24-bit
    // big-endian length. The loop steps from block to block, so a first block of length 34 at
    // offset 4 moves it to 42.
    std::size_t frames = 4;  // after "fLaC": metadata blocks up to the one marked last
    for (bool last = false; !last && frames + 4 <= flac.size();) {
        last = (static_cast<unsigned char>(flac[frames]) & 0x80) != 0;
        frames += 4 + (static_cast<std::size_t>(static_cast<unsigned char>(flac[frames + 1])) << 16 |
                       static_cast<std::size_t>(static_cast<unsigned char>(flac[frames + 2])) << 8 |
                       static_cast<unsigned char>(flac[frames + 3]));
    }
    // Audio frames must follow the metadata, or there would be nothing to overwrite.
    ASSERT_LT(frames, flac.size());
    const Bytes good = flac;
    std::fill(flac.begin() + static_cast<std::ptrdiff_t>(frames), flac.end(), '\x3c');  // no frame sync in it
    WriteFile(dir.File("junk.flac"), flac);
    // Cut halfway, so the header is whole and part of the audio is left.
    WriteFile(dir.File("cutflac.flac"), Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    const Bytes mp3 = ReadFile(dir.File("good.mp3"));
    WriteFile(dir.File("cutmp3.mp3"), Bytes(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 2)));

    const ProgramRun run = Convert(dir, {dir.File("junk.flac"), dir.File("cutflac.flac"), dir.File("cutmp3.mp3")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ERROR: FFmpeg cannot read \"" + dir.File("junk.flac") + "\": Invalid data found"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("junk.ogg")));
    EXPECT_TRUE(PartFiles(dir).empty());
    for (const char* name : {"cutflac.flac", "cutmp3.mp3"}) {
        // ffmpeg's own decode of the cut file gives the expected length, which must lie between
        // none and the full ToolFrames.
        const long expected = static_cast<long>(DecodeWithFfmpeg(dir, dir.File(name)).samples[0].size());
        EXPECT_GT(expected, 0) << name;
        EXPECT_LT(expected, ToolFrames) << name;
        // The converter must keep exactly as many frames as ffmpeg decodes.
        EXPECT_EQ(DecodeOgg(OggPathFor(dir.File(name))).pcmTotal, expected) << name;
    }
}

// Two at a time into a folder, -n keeping what is there, and a pipe in and out.
TEST(ParlandoConvertFfmpeg, JobsOutputFolderNoClobberAndPipes)
{
    TempDir dir;
    WriteSource(dir.File("source.wav"), 2);
    std::vector<std::string> files;
    // FLAC, MP3 and AAC in M4A, each encoded by ffmpeg from the same source.
    for (const char* name : {"a.flac", "b.mp3", "c.m4a"}) {
        files.push_back(dir.File(name));
        ASSERT_EQ(RunProgram(dir, {"ffmpeg", "-v", "error", "-i", dir.File("source.wav"), files.back()}).exitCode, 0);
    }
    std::filesystem::create_directory(dir.File("out"));
    // An existing b.ogg in the output folder that -n must not touch.
    WriteFile(dir.File("out/b.ogg"), Bytes(10, 'x'));
    const ProgramRun run = Convert(dir, Args({"-j", "2", "-n", "-o", dir.File("out")}, files));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.File("out/b.ogg")), Bytes(10, 'x'));
    for (const char* name : {"a", "c"}) {
        // "a" was written as FLAC and "c" as M4A, so each result is compared with ffmpeg's decode
        // of its own input.
        const long expected = static_cast<long>(DecodeWithFfmpeg(dir, dir.File(std::string(name) + (*name == 'a' ? ".flac" : ".m4a"))).samples[0].size());
        EXPECT_EQ(DecodeOgg(dir.File(std::string("out/") + name + ".ogg")).pcmTotal, expected) << name;
    }
    EXPECT_TRUE(PartFiles(dir).empty());

    // A pipe cannot go back: FFmpeg reads it from its first bytes, and gives
    // what it gives for a pipe (an MP3's end padding, told at its start, stays).
    for (const char* name : {"a.flac", "b.mp3"}) {
        // cat makes the input a pipe, which cannot be read from its end. piped.ogg is overwritten
        // in each round.
        const ProgramRun piped = RunProgram(dir, {"sh", "-c", "cat '" + dir.File(name) + "' | " + PARLANDO_CONVERT_PATH +
                                                                  " - -o - > '" + dir.File("piped.ogg") + "'"});
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        // Compared with what ffmpeg decodes when it is also given the file through a pipe.
        EXPECT_EQ(DecodeOgg(dir.File("piped.ogg")).pcmTotal,
                  static_cast<long>(DecodeWithFfmpeg(dir, dir.File(name), true).samples[0].size()))
            << name;
    }
}

// The dynamic loader's trace of one run of the converter on `file`.
std::string LoaderTrace(const TempDir& dir, const std::string& file, ProgramRun* run)
{
    const std::string trace = dir.File("loader");
    *run = RunProgram(dir, {"env", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + trace, PARLANDO_CONVERT_PATH, "-Q", file});
    std::string text;
    // Gathers every "loader." file in the folder, for env's process and the converter's alike.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("loader.", 0) == 0)
            text += Slurp(entry.path().string());
    return text;
}

struct LoadCase {
    const char* name;
    const char* output;
    std::vector<std::string> command;  // {in} and {out} stand for the paths
    // Whether the trace must show FFmpeg's libraries for this input.
    bool loadsFfmpeg;
};

class FfmpegLoadTest : public ::testing::TestWithParam<LoadCase> {};

// FFmpeg's libraries (most of a job's memory) are mapped only when a file
// reaches them; the files they read still convert whole.
TEST_P(FfmpegLoadTest, MapsFfmpegOnlyForAFileThatNeedsIt)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeFromSource(dir, c.command, c.output));

    ProgramRun run;
    const std::string trace = LoaderTrace(dir, dir.File(c.output), &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The conversion is whole whichever reader handled the file.
    EXPECT_EQ(DecodeOgg(OggPathFor(dir.File(c.output))).pcmTotal, ToolFrames);
    // libvorbisenc is needed by every conversion, so its absence means the trace itself is
    // missing.
    ASSERT_NE(trace.find("file=libvorbisenc.so"), std::string::npos) << "no trace of the loader: " << trace;
    // Each of the three FFmpeg libraries must appear exactly when the row expects FFmpeg.
    for (const char* library : {"file=libavformat.so.", "file=libavcodec.so.", "file=libswresample.so."})
        EXPECT_EQ(trace.find(library) != std::string::npos, c.loadsFfmpeg) << library;
}

// WAV, AIFF, FLAC and MP3, including VBR MP3, must convert without FFmpeg. Only the Sun AU file
// needs it.
INSTANTIATE_TEST_SUITE_P(
    Readers, FfmpegLoadTest,
    ::testing::Values(LoadCase{"OwnWav", "t.wav", {"sox", "{in}", "-b", "24", "{out}"}, false},
                      LoadCase{"OwnAiff", "t.aiff", {"sox", "{in}", "{out}"}, false},
                      // FLAC and MP3 have readers of their own (libFLAC, libmpg123).
                      LoadCase{"Flac", "t.flac", {"ffmpeg", "-v", "error", "-i", "{in}", "{out}"}, false},
                      LoadCase{"Mp3", "t.mp3", {"ffmpeg", "-v", "error", "-i", "{in}", "{out}"}, false},
                      LoadCase{"Mp3Vbr", "t.mp3", {"ffmpeg", "-v", "error", "-i", "{in}", "-q:a", "4", "{out}"}, false},
                      LoadCase{"SunAu", "t.au", {"ffmpeg", "-v", "error", "-i", "{in}", "{out}"}, true}),
    [](const ::testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.name); });

// A library that cannot be loaded refuses the file with its name, in Korean,
// and leaves no Ogg file; a WAV file in the same batch does not need it.
TEST(ParlandoConvertFfmpeg, ALibraryThatCannotBeLoadedIsNamed)
{
    TempDir dir;
    WriteSource(dir.File("source.wav"), 2);
    ASSERT_EQ(RunProgram(dir, {"ffmpeg", "-v", "error", "-i", dir.File("source.wav"), dir.File("t.m4a")}).exitCode, 0);
    std::filesystem::create_directory(dir.File("lib"));
    // The file name carries the major version from the headers the test was built with, the name
    // the converter asks the loader for.
    const std::string codec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    // Ten bytes that are not a library, placed in a folder put first on the loader's search path
    // through LD_LIBRARY_PATH below.
    WriteFile(dir.File("lib/" + codec), Bytes(10, 'x'));  // not a library at all

    const ProgramRun run = RunProgram(dir, {"env", "LD_LIBRARY_PATH=" + dir.File("lib"), PARLANDO_CONVERT_PATH,
                                            dir.File("t.m4a"), dir.File("source.wav")});
    // The M4A file fails, so the batch's status is 1.
    EXPECT_EQ(run.exitCode, 1);
    // The message names the library file and the input that needed it.
    EXPECT_NE(run.err.find("에러 : FFmpeg 라이브러리(" + codec + ")를 불러올 수 없어 \"" + dir.File("t.m4a") +
                           "\" 파일을 읽을 수 없습니다. ("),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.ogg")));
    EXPECT_TRUE(PartFiles(dir).empty());
    // The WAV file in the same batch converts whole, since its reader does not need the library.
    EXPECT_EQ(DecodeOgg(dir.File("source.ogg")).pcmTotal, ToolFrames);
}

}  // namespace
