#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include <pulse/stream.h>

#include "common/backends/pulse_connection.h"
#include "play/output_port.h"

// The output port over libpulse: a playback stream on the sound server's
// default output, with the Vorbis channel order (aux channels beyond 8).
// A block is reported done once the stream's own clock says it has been
// heard (looked at when the oldest block is due, and every 10 ms for a
// second after a start, an uncork or running dry); Drain starts a short file that never fills the prebuffer and
// reports its end once it has played. What the server says becomes the
// port's codes:
//   server unreachable                              DeviceCount() == 0, Open: NoDriver
//   no default output                               DeviceCount() == 0, Open: BadDeviceId
//   a format the server cannot take                 BadFormat
//   stream refused for another reason               Error
//   stream or server gone while open                blocks dropped; Write, Drain: NoDriver
// A server that comes back is connected again at the next DeviceCount or
// Open. Safe to call from one thread at a time (the decoding thread).
class PulseOutput final : public OutputPort {
public:
    PulseOutput();
    // Drops what has not been played and closes the device.
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    int DeviceCount() override;
    int Open(const PcmFormat& format, BlockDoneFn done) override;
    int Write(OutputBlock* block) override;
    int Drain() override;
    int Hold(bool held) override;
    std::uint64_t BytesAhead() override;
    int Reset() override;
    int Close() override;

private:
    struct Pending {
        OutputBlock* block;
        std::uint64_t end; // the stream's byte index just after the block
    };

    static void OnStreamState(pa_stream* stream, void* self);
    static void OnTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);

    // All with the loop's lock held.
    void ArmTimer(pa_usec_t in);
    pa_usec_t NextReportUsec() const;
    void Settle();
    void RanDry(std::uint64_t index);
    void ReportPlayed();
    void UpdatePlayed();
    void DropAll();
    int StartStream();
    void EndStream();
    bool StreamGone() const;

    PulseConnection m_Connection{"Parlando"};
    bool m_Open = false;         // from Open to Close, whatever the server does
    pa_stream* m_Stream = nullptr; // null once a new one could not be had
    pa_sample_spec m_Spec{};
    pa_channel_map m_Map{};
    BlockDoneFn m_Done;
    std::deque<Pending> m_Pending;
    std::uint64_t m_Written = 0;
    std::uint64_t m_Played = 0;      // by the stream's clock, when last read
    std::uint64_t m_AheadAtLoss = 0; // unheard when the stream went away
    pa_time_event* m_Timer = nullptr;
    bool m_TimerArmed = false;
    unsigned m_Ticks = 0;
    pa_usec_t m_SettleUntil = 0; // the timer ticks often and asks for timing until then
    bool m_Draining = false;
    bool m_Held = false; // corked by Hold
    // When the stream last ran dry (drained, or an underflow), and the byte
    // index up to which it had played then; 0: not dry.
    pa_usec_t m_DryAt = 0;
    std::uint64_t m_DryIndex = 0;
};
