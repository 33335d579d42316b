// With no sound server to reach, a recording does not start, and says so.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>

#include "child_process.h"
#include "temp_folder.h"

namespace {

TEST(UnreachableServer, RecordingDoesNotStart)
{
    TempFolder folder("unreachable_server");
    const std::string config = folder.File("client.conf");
    // With autospawn off, the client does not start a sound server of its own, so the unreachable
    // one stays unreachable.
    std::ofstream(config) << "autospawn = no\n";
    ChildProcess probe;
    // The server address is a socket that does not exist; the runtime folder and home point into
    // the temporary folder, so no other server or configuration can be found.
    ASSERT_TRUE(probe.Start({RECORD_PROBE_PATH, folder.File("kestrune_record.wav"), "1"},
                            {"PULSE_SERVER=unix:" + folder.File("no-such-socket"),
                             "XDG_RUNTIME_DIR=" + folder.Path(), "HOME=" + folder.Path(),
                             "PULSE_CLIENTCONFIG=" + config}));
    std::string line;
    ASSERT_TRUE(probe.ReadLine(line, 60000));
    EXPECT_EQ(line, "message: 녹음 시작이 되지 않습니다.");
    const int status = probe.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    // 1 is what record_probe returns when the recording did not become active.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Only the configuration file remains: the failed start left no recording and no temporary
    // file.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"client.conf"});
}

} // namespace
