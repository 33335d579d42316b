#include "play/backends/qt_media_device.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

#include "common/prompt.h"
#include "play/backends/qt_media_tags.h"
#include "play/regular_file.h"

namespace {

constexpr const char* kCannotHear = "소리 파일을 들을 수 없습니다. ";

}  // namespace

QtMediaDevice::QtMediaDevice(Prompt* prompt) : m_Prompt(prompt) {}

QtMediaDevice::~QtMediaDevice()
{
    Close();
}

void QtMediaDevice::Open(const std::string& path)
{
    Close();
    // Without an output device Qt's FFmpeg backend crashes on its first
    // write: a file that cannot be heard is not opened.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        Report(MediaEvent::Failed);
        return;
    }
    if (m_Player == nullptr) {
        m_Output = std::make_unique<QAudioOutput>();
        m_Output->setVolume(static_cast<float>(m_Volume));
        m_Player = std::make_unique<QMediaPlayer>();
        m_Player->setAudioOutput(m_Output.get());
        connect(m_Player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) { OnStatus(status); });
        connect(m_Player.get(), &QMediaPlayer::errorOccurred, this, [this] { OnError(); });
        // A file without tags may never change the metadata: its length
        // brings its cover too.
        const auto loaded = [this] {
            if (!m_Open || m_File == nullptr)
                return;
            m_Tags = TagsOf(m_Player->metaData(), m_Path);
            Report(MediaEvent::Loaded);
        };
        connect(m_Player.get(), &QMediaPlayer::durationChanged, this, loaded);
        connect(m_Player.get(), &QMediaPlayer::metaDataChanged, this, loaded);
    }
    // Opened on the window's thread: never a pipe or a device, which could
    // wait there for a writer.
    m_Open = true;
    const int fd = OpenRegularFile(path);
    auto file = std::make_unique<QFile>(QFile::decodeName(QByteArray::fromStdString(path)));
    if (fd < 0 || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        OnError();
        return;
    }
    m_File = std::move(file);
    // A file opened by its descriptor has no name of its own.
    m_Path = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    m_AtEnd = false;
    // An error while opening arrives inside setSourceDevice and closes it
    // again. The URL only names the file.
    m_Player->setSourceDevice(m_File.get(), QUrl::fromLocalFile(QFileInfo(*m_File).absoluteFilePath()));
}

void QtMediaDevice::Play()
{
    if (m_Open && !m_AtEnd)
        m_Player->play();
}

void QtMediaDevice::Pause()
{
    if (m_Open && m_Player->playbackState() == QMediaPlayer::PlayingState)
        m_Player->pause();
}

void QtMediaDevice::Close()
{
    m_Tags = {};
    m_Open = false;
    m_AtEnd = false;
    if (m_Player != nullptr && m_File != nullptr) {
        m_Player->stop();
        // The player lets go of the file before it is closed.
        m_Player->setSource(QUrl());
    }
    m_File.reset();
}

void QtMediaDevice::Seek(std::uint32_t ms)
{
    if (!m_Open)
        return;
    const qint64 length = m_Player->duration();
    m_AtEnd = false;
    m_Player->setPosition(std::min<qint64>(ms, std::max<qint64>(length, 0)));
}

std::uint32_t QtMediaDevice::PositionMs() const
{
    if (!m_Open)
        return 0;
    if (m_AtEnd)
        return LengthMs();
    return static_cast<std::uint32_t>(std::clamp<qint64>(m_Player->position(), 0, LengthMs()));
}

std::uint32_t QtMediaDevice::LengthMs() const
{
    if (!m_Open)
        return 0;
    return static_cast<std::uint32_t>(std::clamp<qint64>(m_Player->duration(), 0, UINT32_MAX));
}

MediaTags QtMediaDevice::Tags() const
{
    return m_Open ? m_Tags : MediaTags();
}

void QtMediaDevice::SetVolume(double volume)
{
    m_Volume = volume;
    if (m_Output)
        m_Output->setVolume(static_cast<float>(volume));
}

void QtMediaDevice::OnStatus(int status)
{
    if (status == QMediaPlayer::EndOfMedia && m_Open && !m_AtEnd) {
        m_AtEnd = true;
        Report(MediaEvent::Finished);
    } else if (status == QMediaPlayer::InvalidMedia) {
        OnError();
    }
}

void QtMediaDevice::OnError()
{
    // Once per file: the player may report one failure both as an error and
    // as a status.
    if (!m_Open)
        return;
    m_Open = false;
    m_AtEnd = false;
    if (m_File != nullptr)
        m_Player->stop();
    if (m_Prompt != nullptr) {
        // Not inside the player's own call: the message box runs an event loop.
        QMetaObject::invokeMethod(this, [this] { m_Prompt->ShowMessage(kCannotHear); }, Qt::QueuedConnection);
    }
    Report(MediaEvent::Failed);
}
