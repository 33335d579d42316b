#pragma once

// The transport's handle on the Ogg decoding thread. The thread itself takes
// its requests (stop, seek) and publishes its position through
// PlaybackState. All three calls come from the window's thread and return at
// once.
class OggThreadControl {
public:
    virtual ~OggThreadControl() = default;

    // Creates the decoding thread; called once. The thread starts its first
    // cycle at once with the item at PlaybackState::CurrentItem.
    virtual void StartThread() = 0;

    // The thread stops at its next safe point (before its next read of the
    // decoder; never while holding the output queue's lock or inside a
    // libvorbisfile call), and the audio handed to the device stops there
    // with it, to be heard after the resume.
    virtual void Pause() = 0;

    // A paused thread goes on exactly where it stopped.
    virtual void Resume() = 0;
};
