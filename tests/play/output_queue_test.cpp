// The output queue over a scripted device: the messages of a failed open,
// the format it asks for, the wait for room at 32 blocks, the drain before
// the device closes, and giving up both waits when the thread must end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_prompt.h"
#include "fakes/scripted_output_port.h"
#include "play/output_queue.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

class OutputQueueTest : public ::testing::Test {
protected:
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : port.Calls())
            names.push_back(call.what);
        return names;
    }

    ScriptedOutputPort port;
    FakePrompt prompt;
    OutputQueue queue{port, prompt};
    const char block[4096] = {};
    // 32 of them are well under half a second at 44.1 kHz stereo.
    static constexpr long SmallBlock = 1024;
};

struct OpenFailureRow {
    const char* name;
    int devices;
    int result;
    const char* message;
};

class OpenFailureTest : public OutputQueueTest, public ::testing::WithParamInterface<OpenFailureRow> {};

TEST_P(OpenFailureTest, ShowsTheMessageOfTheResultAndLeavesNothingOpen)
{
    port.SetDeviceCount(GetParam().devices);
    port.FailOpenWith(GetParam().result);

    EXPECT_EQ(queue.OpenOutput(44100.0, 16, 2), -1);

    ASSERT_TRUE(prompt.WaitForMessages(1, 5s));
    EXPECT_EQ(prompt.Messages(), Texts{GetParam().message});
    EXPECT_FALSE(port.IsOpen());
    // Without a device the open is not even tried.
    EXPECT_EQ(port.Count("open"), GetParam().devices > 0 ? 1 : 0);
    EXPECT_EQ(queue.WriteBlock(block, sizeof block), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Results, OpenFailureTest,
    ::testing::Values(
        OpenFailureRow{"NoDevice", 0, OutputResult::NoError, "오디오 디바이스가 없군요."},
        OpenFailureRow{"BadDeviceId", 1, OutputResult::BadDeviceId, "오디오 디바이스가 잘못되었군요."},
        OpenFailureRow{"Allocated", 1, OutputResult::Allocated, "다른 곳에서 오디오 디바이스를 사용하군요."},
        OpenFailureRow{"NoDriver", 1, OutputResult::NoDriver, "시스템에 오디오 디바이스가 없군요."},
        OpenFailureRow{"NoMem", 1, OutputResult::NoMem, "오디오 메모리 할당이 안되네요."},
        OpenFailureRow{"BadFormat", 1, OutputResult::BadFormat, "지원되지 않는 오디오 포맷입니다."},
        OpenFailureRow{"Sync", 1, OutputResult::Sync, "뭔가 잘못 되었군요."},
        OpenFailureRow{"Error", 1, OutputResult::Error, "알 수 없는 미디오 장치입니다."},
        OpenFailureRow{"InvalidHandle", 1, OutputResult::InvalidHandle, "알 수 없는 미디오 장치입니다."}),
    [](const ::testing::TestParamInfo<OpenFailureRow>& row) { return std::string(row.param.name); });

TEST_F(OutputQueueTest, OpensWithTheRoundedRateThenResetsTheNewDevice)
{
    ASSERT_EQ(queue.OpenOutput(22050.5, 16, 1), 0);

    const PcmFormat format = port.LastFormat();
    EXPECT_EQ(format.samplesPerSec, 22051u);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.avgBytesPerSec, 44102u);
    EXPECT_EQ(CallNames(), (Texts{"open", "reset"}));
    EXPECT_TRUE(prompt.Messages().empty());
    queue.CloseOutput();
}

TEST_F(OutputQueueTest, WaitsForRoomWhileThirtyTwoBlocksAreUnplayed)
{
    ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
    port.HoldDone(true);
    std::atomic<int> returned{0};
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(queue.WriteBlock(block, SmallBlock), SmallBlock);
            ++returned;
        }
    });

    ASSERT_TRUE(port.WaitFor([&] { return port.Written() == 32; }, 5s));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(port.Written(), 32);
    EXPECT_EQ(returned.load(), 32);
    EXPECT_EQ(queue.Queued(), 32);

    // One block played makes room for exactly one more.
    port.ReleaseBlocks(1);
    ASSERT_TRUE(port.WaitFor([&] { return port.Written() == 33; }, 5s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port.Written(), 33);
    EXPECT_EQ(port.Outstanding(), 32);

    port.HoldDone(false);
    writer.join();
    EXPECT_EQ(port.Written(), 40);
    queue.CloseOutput();
}

TEST_F(OutputQueueTest, CloseWaitsUntilEveryBlockHasPlayed)
{
    ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
    port.HoldDone(true);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(queue.WriteBlock(block, sizeof block), static_cast<long>(sizeof block));

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        queue.CloseOutput();
        closed = true;
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(closed.load());
    EXPECT_EQ(port.Count("close"), 0);

    port.ReleaseBlocks(4);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(closed.load());
    port.ReleaseBlocks(1);
    closer.join();

    const auto calls = port.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].what, "reset");
    EXPECT_EQ(calls[calls.size() - 2].outstanding, 0);  // nothing left to cut off
    EXPECT_EQ(calls.back().what, "close");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(queue.Queued(), 0);
}

TEST_F(OutputQueueTest, AbandonEndsBothWaitsAndResetsWithoutADrain)
{
    ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
    port.HoldDone(true);
    std::atomic<long> last{0};
    std::thread writer([&] {
        for (int i = 0; i < 33; ++i)
            last = queue.WriteBlock(block, SmallBlock);
    });
    ASSERT_TRUE(port.WaitFor([&] { return port.Written() == 32; }, 5s));

    const auto before = std::chrono::steady_clock::now();
    queue.Abandon();
    writer.join();
    EXPECT_EQ(last.load(), -1);  // the 33rd is dropped, not queued
    queue.CloseOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);

    const auto calls = port.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].what, "reset");
    EXPECT_EQ(calls[calls.size() - 2].outstanding, 32);
    EXPECT_EQ(calls.back().what, "close");
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(OutputQueueTest, ARefusedBlockIsDroppedAndTheNextGoesOn)
{
    ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
    port.FailWritesWith(OutputResult::Error);
    EXPECT_EQ(queue.WriteBlock(block, sizeof block), -1);
    EXPECT_EQ(queue.Queued(), 0);

    port.FailWritesWith(OutputResult::NoError);
    EXPECT_EQ(queue.WriteBlock(block, 100), 100);
    queue.CloseOutput();
    EXPECT_EQ(port.Blocks(), (std::vector<std::vector<unsigned char>>{std::vector<unsigned char>(100, 0)}));
    EXPECT_TRUE(prompt.Messages().empty());
}

// At 2 kHz mono half a second is 2000 bytes: four blocks of 500, and a
// fifth waits; a block bigger than that still goes alone.
TEST_F(OutputQueueTest, HoldsHalfASecondWhateverTheRate)
{
    ASSERT_EQ(queue.OpenOutput(2000.0, 16, 1), 0);
    EXPECT_EQ(queue.ReadBytes(), 200);
    port.HoldDone(true);
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(queue.WriteBlock(block, 500), 500);
    });
    ASSERT_TRUE(port.WaitFor([&] { return port.Written() == 4; }, 5s));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(port.Written(), 4);
    EXPECT_EQ(queue.QueuedBytes(), 2000u);
    port.ReleaseBlocks(1);
    ASSERT_TRUE(port.WaitFor([&] { return port.Written() == 5; }, 5s));
    writer.join();
    port.HoldDone(false);
    ASSERT_TRUE(port.WaitFor([&] { return port.Outstanding() == 0; }, 5s));
    EXPECT_EQ(queue.WriteBlock(block, sizeof block), static_cast<long>(sizeof block));
    queue.CloseOutput();
    EXPECT_EQ(queue.QueuedBytes(), 0u);
}

// The end of a file is played out (a drain, then the close once all is
// heard); a file ended by a request drops what is queued at once.
TEST_F(OutputQueueTest, CloseDrainsAtTheEndAndDropsOnRequest)
{
    for (const bool playOut : {true, false}) {
        ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
        port.HoldDone(true);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(queue.WriteBlock(block, sizeof block), static_cast<long>(sizeof block));
        const int drainsBefore = port.Count("drain");
        std::thread releaser([&] {
            if (playOut && port.WaitFor([&] { return port.Count("drain") > drainsBefore; }, 5s))
                port.ReleaseBlocks(3);
        });
        queue.CloseOutput(playOut);
        releaser.join();
        port.HoldDone(false);

        const auto calls = port.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].what, "reset");
        EXPECT_EQ(calls[calls.size() - 2].outstanding, playOut ? 0 : 3) << playOut;
        EXPECT_EQ(port.Count("drain") - drainsBefore, playOut ? 1 : 0);
        EXPECT_FALSE(port.IsOpen());
    }
}

// The sound server dies: the block is dropped, the message comes once, and
// opening again stays quiet until the device is back; a later loss is
// told again. The user leaves the message on screen meanwhile: the device
// is back without waiting for it.
TEST_F(OutputQueueTest, ALostDeviceIsToldOnceUntilItIsBack)
{
    prompt.HoldWorkers();
    ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
    port.HoldDone(true);
    ASSERT_EQ(queue.WriteBlock(block, sizeof block), static_cast<long>(sizeof block));
    port.LoseDevice();
    EXPECT_EQ(queue.BytesAhead(), sizeof block);  // unheard when it went
    EXPECT_EQ(queue.WriteBlock(block, sizeof block), -1);
    EXPECT_TRUE(queue.DeviceLost());
    EXPECT_EQ(queue.WriteBlock(block, sizeof block), -1);
    queue.CloseOutput(false);
    EXPECT_FALSE(port.IsOpen());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.OpenOutput(44100.0, 16, 2), -1);
    ASSERT_TRUE(prompt.WaitForHeldWorkers(1, 5s));
    EXPECT_EQ(prompt.Messages(), Texts{"시스템에 오디오 디바이스가 없군요."});

    port.RestoreDevice();
    port.HoldDone(false);
    ASSERT_EQ(queue.OpenOutput(44100.0, 16, 2), 0);
    EXPECT_FALSE(queue.DeviceLost());
    queue.CloseOutput();
    port.LoseDevice();
    EXPECT_EQ(queue.OpenOutput(44100.0, 16, 2), -1);
    // Shown once the first is closed.
    EXPECT_EQ(prompt.Messages().size(), 1u);
    prompt.Release();
    ASSERT_TRUE(prompt.WaitForMessages(2, 5s));
    EXPECT_EQ(prompt.Messages(), (Texts{"시스템에 오디오 디바이스가 없군요.", "오디오 디바이스가 없군요."}));
}

}  // namespace
