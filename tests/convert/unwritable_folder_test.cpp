// parlando-convert when the output folder stops taking changes while an Ogg
// file is written into it (a folder made read-only, a disk remounted).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "encode/ogg_decode.h"
#include "fixtures/encode/audio_fixtures.h"
#include "support/immutable_folder.h"

extern char** environ;

using namespace fixtures;

namespace {

std::vector<std::filesystem::path> PartFiles(const std::string& folder)
{
    std::vector<std::filesystem::path> parts;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".part")
            parts.push_back(entry.path());
    return parts;
}

std::string Slurp(const std::string& path)
{
    const Bytes bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

bool WriteAll(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The folder turns unwritable after the Ogg file's temporary file was made:
// the conversion fails with the reason, and the temporary file that can no
// longer be removed is emptied (no half-written stream stays, its space comes
// back) and named. Once the folder can be written, the next conversion of the
// same file removes it and succeeds.
TEST(ParlandoConvertFolderFault, AFolderThatTurnsUnwritableMidFileKeepsNoHalfWrittenStream)
{
    TempDir dir;
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    const std::string target = out + "/take.ogg";
    ImmutableFolder folder(out);
    if (!folder.Possible())
        GTEST_SKIP() << "this file system or process cannot make a folder immutable";

    // Fed through a pipe, so that the folder changes while the file is written.
    const long frames = 8 * 44100;
    const Bytes samples = Pcm16Le(Tone(frames, 44100, {440, 550}));
    const std::size_t firstSecond = 44100 * 4;
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 2, dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{PARLANDO_CONVERT_PATH, "-", "-o", target};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    Bytes head = WavHeader16(2, 44100, static_cast<std::uint32_t>(samples.size()));
    head.insert(head.end(), samples.begin(), samples.begin() + static_cast<long>(firstSecond));
    ASSERT_TRUE(WriteAll(input[1], head));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PartFiles(out).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool started = !PartFiles(out).empty();
    const bool turned = started && folder.Set();
    WriteAll(input[1], Bytes(samples.begin() + static_cast<long>(firstSecond), samples.end()));
    ::close(input[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(started) << "the conversion never made its file";
    ASSERT_TRUE(turned);
    folder.Clear();

    const std::string err = Slurp(dir.File("stderr.txt"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_NE(err.find("ERROR: Failed writing output file \"" + target + "\": Operation not permitted"),
              std::string::npos)
        << err;
    const std::vector<std::filesystem::path> left = PartFiles(out);
    ASSERT_EQ(left.size(), 1u) << err;
    EXPECT_EQ(std::filesystem::file_size(left[0]), 0u) << "a half-written stream stayed";
    EXPECT_NE(err.find("ERROR: Cannot remove the unfinished file \"" + left[0].string() +
                       "\": Operation not permitted; it is left empty, and the next conversion to \"" + target +
                       "\" removes it"),
              std::string::npos)
        << err;

    // What the message promises.
    WavSpec spec;
    spec.samples = samples;
    ASSERT_TRUE(WriteFile(dir.File("take.wav"), WavFile(spec)));
    std::vector<std::string> again{PARLANDO_CONVERT_PATH, "-Q", dir.File("take.wav"), "-o", target};
    argv.clear();
    for (std::string& a : again)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(PartFiles(out).empty());
    EXPECT_EQ(DecodeOgg(target).pcmTotal, frames);
}
