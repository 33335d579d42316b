#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "play/media_device.h"

class Prompt;
class QAudioOutput;
class QFile;
class QMediaPlayer;

// The media device over QMediaPlayer and QAudioOutput (Qt's FFmpeg backend:
// the app chooses it before Qt Multimedia starts). Lives on the window's
// thread; decoding and output run on Qt's own threads. The player is made
// on the first Open, so a window that never plays loads no media plugin.
// It reads the file through a QFile of its own: Qt 6.4's FFmpeg backend
// cannot open a file by URL whose name has non-ASCII characters, and a
// stream leaves no part of a name to be taken for a protocol.
class QtMediaDevice final : public QObject, public MediaDevice {
    Q_OBJECT
public:
    // A file that cannot be played is told through `prompt` (none: nobody is
    // told), once per Open; `prompt` must outlive the device.
    explicit QtMediaDevice(Prompt* prompt = nullptr);
    ~QtMediaDevice() override;

    void Open(const std::string& path) override;
    void Play() override;
    void Pause() override;
    void Close() override;
    void Seek(std::uint32_t ms) override;
    std::uint32_t PositionMs() const override;
    std::uint32_t LengthMs() const override;
    bool IsOpen() const override { return m_Open; }
    void SetVolume(double volume) override;
    MediaTags Tags() const override;

private:
    void OnStatus(int status);
    void OnError();

    Prompt* m_Prompt;
    std::unique_ptr<QAudioOutput> m_Output;
    std::unique_ptr<QMediaPlayer> m_Player;
    std::unique_ptr<QFile> m_File;  // what the player reads, while open
    QString m_Path;                 // its absolute name
    bool m_Open = false;   // a file is open and has not failed
    bool m_AtEnd = false;  // played to its end; only a seek plays it again
    double m_Volume = 1.0;
    MediaTags m_Tags;  // of the open file, once loaded
};
