// libFuzzer target: recognising a file with the input format table, then
// reading all its samples the way the encoder does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "encode/console.h"
#include "encode/input_format.h"

namespace {

// Headers are small; larger inputs only slow the search down.
constexpr std::size_t MaxInputBytes = 1 << 16;
// The encoder refuses more channels before reading.
constexpr int MaxChannels = 255;
constexpr int BlockFrames = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInputBytes)
        return 0;
    static std::FILE* quiet = std::fopen("/dev/null", "w");
    SetConsoleStream(quiet);

    std::vector<std::uint8_t> copy(data, data + size);
    std::FILE* in = fmemopen(copy.data(), copy.size(), "rb");
    if (!in)
        return 0;
    EncoderSettings settings;
    if (const InputFormat* format = OpenAudioFile(in, &settings)) {
        if (settings.channels <= MaxChannels) {
            const auto channels = static_cast<std::size_t>(settings.channels);
            std::vector<float> storage(channels * BlockFrames);
            std::vector<float*> buffers(channels);
            for (std::size_t c = 0; c < channels; ++c)
                buffers[c] = storage.data() + c * BlockFrames;
            while (settings.read_samples(settings.readerState, buffers.data(), BlockFrames) > 0) {
            }
        }
        format->close(settings.readerState);
    }
    std::fclose(in);
    return 0;
}
