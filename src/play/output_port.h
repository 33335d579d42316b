#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// A PCM format as the output device takes it (the fields of a wave format).
struct PcmFormat {
    int channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 44100 * 4;
    int blockAlign = 4;
    int bitsPerSample = 16;
};

// One block of PCM handed to the device. The writer owns it and its bytes,
// and must not touch or free either until the device has reported it done.
struct OutputBlock {
    const unsigned char* data = nullptr;
    std::size_t bytes = 0;
};

// Results of the output operations: 0 is success, the rest are the
// device's error codes (the numbers of the platform's wave-output API).
namespace OutputResult {
inline constexpr int NoError = 0;
inline constexpr int Error = 1;           // unspecified failure
inline constexpr int BadDeviceId = 2;     // the device named is not there
inline constexpr int Allocated = 4;       // the device is in use elsewhere
inline constexpr int InvalidHandle = 5;   // no device is open
inline constexpr int NoDriver = 6;        // no driver, or the device went away
inline constexpr int NoMem = 7;           // out of memory
inline constexpr int BadFormat = 32;      // the device does not take the format
inline constexpr int StillPlaying = 33;   // blocks are still queued
inline constexpr int Sync = 35;           // a synchronous device
}  // namespace OutputResult

// Called once for every written block, when the device has played it (or
// dropped it in Reset or Close). It may come on any thread, the device's
// own included; it must return at once and must not call the port.
using BlockDoneFn = std::function<void(OutputBlock* block)>;

// The sound output device of the Ogg player: one open device at a time,
// driven by one thread (the decoding thread). Blocks play in the order
// written, back to back.
class OutputPort {
public:
    virtual ~OutputPort() = default;

    // How many output devices there are; 0 when none (or no sound server).
    virtual int DeviceCount() = 0;

    // Opens the default output device for `format`. `done` receives every
    // block written until the device is closed. Returns NoError or a code;
    // on failure nothing is open.
    virtual int Open(const PcmFormat& format, BlockDoneFn done) = 0;

    // Queues `block` to play after the ones before it and returns at once.
    // On failure (InvalidHandle, NoDriver...) the block is not queued and
    // will not be reported done.
    virtual int Write(OutputBlock* block) = 0;

    // Nothing more is written until Reset or Close: everything written
    // plays out, however little it is, and each block is reported done once
    // it has been heard. Returns at once.
    virtual int Drain() = 0;

    // Bytes written and not yet heard: what waits in the device and in the
    // sound server on its way to the speaker. Once the device has gone away,
    // what was unheard when it went. 0 when nothing is open.
    virtual std::uint64_t BytesAhead() = 0;

    // Holds what is written where it is, heard no further (true), and plays
    // it on from there (false), nothing lost or repeated: a pause is heard
    // at once, not after what is queued. No block is reported done while
    // held. A device opens, and stays after Reset, not held. NoError,
    // InvalidHandle when nothing is open, NoDriver once the device has gone.
    virtual int Hold(bool held) = 0;

    // Stops at once and drops what has not been played. Every written block
    // has been reported done when it returns; the device stays open.
    virtual int Reset() = 0;

    // Closes the device. StillPlaying, and nothing closes, while written
    // blocks are not done yet. No report comes after a successful Close.
    virtual int Close() = 0;
};
