// The job on its detached worker, with the window's side reading the shared
// percentage at the same time (run under ThreadSanitizer in CI).
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "encode/encode_job.h"
#include "common/encode_percent.h"
#include "encode_test_support.h"
#include "ogg_decode.h"
#include "fakes/fake_prompt.h"

using namespace fixtures;

namespace {

TEST(EncodeJobThread, PercentRisesWhileTheWorkerEncodes)
{
    TempDir dir;
    WavSpec spec;
    spec.samples = Pcm16Le(Tone(5 * 44100, 44100, {440, 660}));
    WriteFile(dir.File("take.wav"), WavFile(spec));
    ConsoleCapture console;
    FakePrompt prompt;
    // Start from zero so the poller's first comparison against `last` (also zero) cannot be thrown
    // off by a value left by an earlier test.
    EncodePercent = 0.0f;

    std::atomic<bool> done{false};
    float last = 0.0f;
    bool monotonic = true;
    // The window thread polls with relaxed loads until `done` is set. It records whether any
    // reading fell below the one before or went past 100. `monotonic` and `last` are read only
    // after join(), so they need no atomics.
    std::thread window([&] {
        while (!done.load()) {
            const float now = EncodePercent.load(std::memory_order_relaxed);
            monotonic = monotonic && now >= last && now <= 100.0f;
            last = now;
            std::this_thread::yield();
        }
    });

    EncodeJobRequest request;
    request.inputPath = dir.File("take.wav");
    EXPECT_EQ(StartEncodeJob(request, prompt), EncodeStartResult::Started);
    // `done` is set only after the detached worker has been waited for, so the poller watches the
    // whole encode.
    WaitForEncodeJobs();
    done = true;
    window.join();

    EXPECT_TRUE(monotonic);
    EXPECT_GT(EncodePercent.load(), 90.0f);
    EXPECT_TRUE(prompt.Messages().empty());
    // 5 * 44100 = 220500 frames, the five seconds of tone written above, must come back exactly
    // after decoding.
    EXPECT_EQ(DecodeOgg(dir.File("take.ogg")).pcmTotal, 5 * 44100);
}

TEST(EncodeJobThread, SecondJobOverTheSameOutputIsRefusedWhileTheFirstRuns)
{
    TempDir dir;
    ConsoleCapture console;
    FakePrompt prompt;
    // Held workers block on their first message, so the first job keeps its output claimed while
    // the later starts are tried.
    prompt.HoldWorkers();
    EncodeJobRequest first;
    first.inputPath = dir.File("take.wav");  // missing: the worker waits on its message
    ASSERT_EQ(StartEncodeJob(first, prompt), EncodeStartResult::Started);
    // The first message shows the worker is running and blocked before any duplicate is attempted.
    ASSERT_TRUE(prompt.WaitForMessages(1, std::chrono::seconds(30)));

    EncodeJobRequest same = first;
    EXPECT_EQ(StartEncodeJob(same, prompt), EncodeStartResult::AlreadyRunning);
    // Refusal follows the output that the input would produce: a different extension and a "/./"
    // spelling both lead to the same take.ogg.
    same.inputPath = dir.Path() + "/./take.aiff";  // another spelling of the same take.ogg
    EXPECT_EQ(StartEncodeJob(same, prompt), EncodeStartResult::AlreadyRunning);
    EncodeJobRequest other;
    other.inputPath = dir.File("other.wav");
    // A different output is accepted even while the first job is held; its missing input gives the
    // second message.
    EXPECT_EQ(StartEncodeJob(other, prompt), EncodeStartResult::Started);

    ASSERT_TRUE(prompt.WaitForMessages(2, std::chrono::seconds(30)));
    prompt.Release();
    WaitForEncodeJobs();
    EXPECT_EQ(prompt.Messages().size(), 2u);

    // Over: the same file may be converted again.
    EXPECT_EQ(StartEncodeJob(first, prompt), EncodeStartResult::Started);
    // Once the jobs are waited for, take.ogg is no longer claimed, so the identical request starts
    // and its missing input adds a third message.
    WaitForEncodeJobs();
    EXPECT_EQ(prompt.Messages().size(), 3u);
}

}  // namespace
