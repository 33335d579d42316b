#pragma once

#include <atomic>

// Which player the transport chose last (PlaybackState::PlayerKind).
namespace PlayerKinds {
inline constexpr int None = 0;         // nothing played yet
inline constexpr int MediaDevice = 1;  // WAV and MP3
inline constexpr int Ogg = 2;          // the decoding thread
}  // namespace PlayerKinds

// What the transport (window's thread), the Ogg decoding thread and the
// status timer share. Each field is one value written and read whole, so a
// relaxed atomic is all it needs; none of them is guarded by a lock.
struct PlaybackState {
    // Playlist index of the item the transport plays; set by item activation,
    // read by the decoding thread once per cycle.
    std::atomic<int> CurrentItem{0};
    // A PlayerKinds value; changed only from the type of the current item.
    std::atomic<int> PlayerKind{PlayerKinds::None};
    // 1 asks the decoding thread to end its file at the next block; the
    // thread clears it at the start of a cycle while PlayerKind is Ogg.
    std::atomic<int> OggStopRequest{0};
    // Pending seek, 1 to 100 per cent of the file; 0 is no request. The
    // decoding thread carries it out and puts it back to 0.
    std::atomic<int> OggSeekPercent{0};
    // Pending seek by time, in milliseconds (the desktop's media controls);
    // -1 is no request. Carried out like OggSeekPercent.
    std::atomic<int> OggSeekMs{-1};
    // The Ogg player's own volume in thousandths, applied to the decoded
    // samples (1000: as decoded).
    std::atomic<int> OggVolume{1000};
    // Published by the decoding thread when a file opens and after each
    // block: the file's length and the heard position, whole seconds (the
    // time box) and milliseconds (the desktop). 0 is a valid length.
    std::atomic<int> OggTotalSeconds{0};
    std::atomic<int> OggElapsedSeconds{0};
    std::atomic<long long> OggTotalMs{0};
    std::atomic<long long> OggElapsedMs{0};
};
