// parlando-convert as a user runs it; its Ogg files checked by ffprobe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/encode/audio_fixtures.h"

extern char** environ;

using namespace fixtures;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    const Bytes bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// Runs `args` (args[0] is the program) with stdout and stderr in files.
ProgramRun RunProgram(const TempDir& dir, std::vector<std::string> args)
{
    const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

ProgramRun Convert(const TempDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), PARLANDO_CONVERT_PATH);
    return RunProgram(dir, std::move(args));
}

// ffprobe's view of the first stream, one "key=value" per line.
std::string Probe(const TempDir& dir, const std::string& file)
{
    const ProgramRun run = RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries",
                                     "stream=codec_name,channels,sample_rate:stream_tags:format=format_name",
                                     "-of", "default=noprint_wrappers=1", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

TEST(ParlandoConvert, ConvertsWavAndAiffWithTheTags)
{
    TempDir dir;
    WavSpec wav;
    wav.samples = Pcm16Le(Tone(44100, 44100, {440, 660}));
    WriteFile(dir.File("talk.wav"), WavFile(wav));
    AiffSpec aiff;
    aiff.channels = 1;
    aiff.rate = 22050;
    aiff.samples = Pcm16Be(Tone(22050, 22050, {300}));
    WriteFile(dir.File("song.aiff"), AiffFile(aiff));

    const ProgramRun run = Convert(dir, {"-q", "5.5", "--title", "안녕", "--date", "2024", "--maker", "김 기자",
                                  "--genre", "speech", dir.File("talk.wav"), dir.File("song.aiff")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("at quality level 5.50 using constrained VBR (no min or max)\n"), std::string::npos);
    EXPECT_NE(run.err.find(" " + dir.File("song.ogg") + "의 인코딩이 끝났습니다.\n"), std::string::npos);

    const std::string tags = "TAG:genre=speech\nTAG:title=안녕\nTAG:date=2024\nTAG:ENCODED_BY=김 기자\n";
    EXPECT_EQ(Probe(dir, dir.File("talk.ogg")),
              "codec_name=vorbis\nsample_rate=44100\nchannels=2\n" + tags + "format_name=ogg\n");
    EXPECT_EQ(Probe(dir, dir.File("song.ogg")),
              "codec_name=vorbis\nsample_rate=22050\nchannels=1\n" + tags + "format_name=ogg\n");
}

TEST(ParlandoConvert, GoesOnAfterAFailedFileAndExitsNonZero)
{
    TempDir dir;
    WriteFile(dir.File("notes.txt"), Bytes(40, 'x'));
    WriteFile(dir.File("ok.wav"), WavFile(WavSpec{}));
    const ProgramRun run = Convert(dir, {dir.File("missing.wav"), dir.File("notes.txt"), dir.File("ok.wav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("에러, 지원하지 않는 포맷입니다.\n에러 : 입력한 \"" + dir.File("notes.txt") +
                           "\" 지원되지 않는 포맷입니다.....\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(ReadFile(dir.File("missing.ogg")).empty());
    EXPECT_TRUE(ReadFile(dir.File("notes.ogg")).empty());
    EXPECT_NE(Probe(dir, dir.File("ok.ogg")).find("codec_name=vorbis\n"), std::string::npos);
}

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
    WriteFile(dir.File("a.wav"), WavFile(WavSpec{}));
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "A")
            a = dir.File("a.wav");
    const ProgramRun run = Convert(dir, args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.err.substr(0, GetParam().errStart.size()), GetParam().errStart) << run.err;
    EXPECT_TRUE(ReadFile(dir.File("a.ogg")).empty());
}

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
                                "parlando-convert: 값이 필요한 옵션입니다: --title\n"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

TEST(ParlandoConvert, HelpExplainsTheOptions)
{
    TempDir dir;
    const ProgramRun run = Convert(dir, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("사용법: parlando-convert [-q 품질]", 0), 0u) << run.out;
    for (const char* option : {"--quality", "--title", "--date", "--maker", "--genre"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
