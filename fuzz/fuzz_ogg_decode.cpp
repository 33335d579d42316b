// libFuzzer target: the Ogg player's decode loop (DecodeStream) on a file in
// memory, with an output device that plays each block at once. The first
// byte is a seek request (0 to 100 per cent), the second the block after
// which it comes; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "play/ogg_decode.h"
#include "play/output_queue.h"
#include "play/playback_state.h"

namespace {

// Larger inputs only slow the search down.
constexpr std::size_t MaxInputBytes = 1 << 16;
// Ends a file that decodes for long (32 MB of sound at most).
constexpr int MaxBlocks = 4000;

class InstantPort final : public OutputPort {
public:
    int DeviceCount() override { return 1; }
    int Open(const PcmFormat&, BlockDoneFn done) override
    {
        m_Done = std::move(done);
        return OutputResult::NoError;
    }
    int Write(OutputBlock* block) override
    {
        m_Done(block);
        return OutputResult::NoError;
    }
    int Drain() override { return OutputResult::NoError; }
    std::uint64_t BytesAhead() override { return 0; }
    int Reset() override { return OutputResult::NoError; }
    int Hold(bool) override { return OutputResult::NoError; }
    int Close() override { return OutputResult::NoError; }

private:
    BlockDoneFn m_Done;
};

class QuietPrompt final : public Prompt {
public:
    void ShowMessage(const std::string&) override {}
};

}  // namespace

// libvorbisfile 1.3.7 loses a few bytes on every failed open of an Ogg file
// that is not Vorbis; only that library's leaks are let through.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || size > MaxInputBytes)
        return 0;
    static std::FILE* quiet = std::fopen("/dev/null", "w");

    const int seekPercent = data[0] % 101;
    const int seekAfter = data[1];
    PlaybackState state;
    InstantPort port;
    QuietPrompt prompt;
    OutputQueue queue(port, prompt);
    int reads = 0;
    DecodeContext context{state, queue, quiet, [&] {
                              if (reads++ == seekAfter)
                                  state.OggSeekPercent = seekPercent;
                              return reads < MaxBlocks;
                          }};

    std::vector<std::uint8_t> file(data + 2, data + size);
    std::FILE* in = fmemopen(file.data(), file.size(), "rb");
    if (in != nullptr)
        DecodeStream(in, context);
    return 0;
}
