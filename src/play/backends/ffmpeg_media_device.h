#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/prompt.h"
#include "play/media_device.h"
#include "play/output_queue.h"

class OutputPort;
struct MediaFile;

// The media device over FFmpeg's libraries and our own output port: the
// file is decoded on a thread of the device's own and its PCM goes through
// an output queue to `port`, as the Ogg player's does. So it shares what
// that output guarantees: a sound server that goes away is told once and
// playing goes on where the sound stopped once it is back; a pause holds
// what is queued; a switch drops it; the position is what the speaker
// plays (decoded less what is still ahead of it).
//
// Open reads the file's header on the window's thread (a regular file only,
// never a pipe), so that length and tags are known when it returns; the
// rest runs on the device's thread. Events come on the window's thread.
class FfmpegMediaDevice final : public QObject, public MediaDevice {
    Q_OBJECT
public:
    // A file that cannot be played is told through `prompt` (none: nobody is
    // told), once per Open, unless `quietOpen` (a video's sound track, whose
    // absence is no fault); what the output says is told either way. `port`
    // and `prompt` must outlive the device, and nothing else may use `port`
    // meanwhile.
    explicit FfmpegMediaDevice(OutputPort& port, Prompt* prompt = nullptr, bool quietOpen = false);
    // Drops what is queued and ends the thread.
    ~FfmpegMediaDevice() override;
    FfmpegMediaDevice(const FfmpegMediaDevice&) = delete;
    FfmpegMediaDevice& operator=(const FfmpegMediaDevice&) = delete;

    void Open(const std::string& path) override;
    void Play() override;
    void Pause() override;
    void Close() override;
    void Seek(std::uint32_t ms) override;
    std::uint32_t PositionMs() const override;
    std::uint32_t LengthMs() const override { return m_Open ? m_LengthMs : 0; }
    bool IsOpen() const override { return m_Open; }
    MediaTags Tags() const override;
    void SetVolume(double volume) override;

    // For a clock that follows the sound (a video's picture).
    // Whether the sound is being heard now: playing, and its output open and
    // taking it (not paused, not at its end, not waiting for the server).
    bool Audible() const { return m_Open && m_Audible.load(std::memory_order_relaxed); }
    // Whether playing waits for the sound server to come back.
    bool ServerAway() const { return m_Open && m_ServerAway.load(std::memory_order_relaxed); }
    // Where the speaker is in the file, in milliseconds: the position, run on
    // by the time since it was last taken while the sound is heard (it is
    // taken at each block, a twentieth of a second apart).
    double HeardMs() const;

private:
    // Tells nobody: the queue's messages when the device has no prompt.
    class QuietPrompt final : public Prompt {
    public:
        void ShowMessage(const std::string&) override {}
    };

    void Run();
    // On the window's thread, for the file of `generation` only: it played
    // to its end; the output refused it (and said why).
    void Finished(unsigned generation);
    void Refused(unsigned generation);
    void Post(void (FfmpegMediaDevice::*handler)(unsigned), unsigned generation);
    void Hand(std::unique_ptr<MediaFile> file);

    void Publish(std::uint32_t ms, bool audible);

    Prompt* m_Prompt;
    bool m_QuietOpen;
    QuietPrompt m_Quiet;
    OutputQueue m_Queue;  // the device thread's, once it runs

    // The window's own view of the file.
    bool m_Open = false;
    bool m_AtEnd = false;  // played to its end; only a seek plays it again
    std::uint32_t m_LengthMs = 0;
    MediaTags m_Tags;
    unsigned m_Generation = 0;  // counts the files opened and closed

    // What the window asks of the device thread, under m_Lock.
    mutable std::mutex m_Lock;
    std::condition_variable m_Poked;
    bool m_Asked = false;                 // something below changed
    bool m_Replace = false;               // m_Incoming takes the place of the file
    std::unique_ptr<MediaFile> m_Incoming;
    unsigned m_IncomingGeneration = 0;
    bool m_Playing = false;
    long long m_SeekMs = -1;  // -1: none
    bool m_Ending = false;

    // Published by the device thread: where the speaker is in the file.
    std::atomic<std::uint32_t> m_PositionMs{0};
    std::atomic<std::int64_t> m_PositionAtNs{0};  // steady clock, when m_PositionMs was taken
    std::atomic<bool> m_Audible{false};
    std::atomic<bool> m_ServerAway{false};
    std::atomic<int> m_VolumePermille{1000};
    std::thread m_Thread;
};
