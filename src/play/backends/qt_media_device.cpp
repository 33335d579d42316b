#include "play/backends/qt_media_device.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>

QtMediaDevice::QtMediaDevice() = default;

QtMediaDevice::~QtMediaDevice()
{
    if (m_Player != nullptr)
        m_Player->stop();
}

void QtMediaDevice::Open(const std::string& path)
{
    Close();
    // Without an output device Qt's FFmpeg backend crashes on its first
    // write: a file that cannot be heard is not opened.
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    if (m_Player == nullptr) {
        m_Output = std::make_unique<QAudioOutput>();
        m_Player = std::make_unique<QMediaPlayer>();
        m_Player->setAudioOutput(m_Output.get());
        connect(m_Player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) { OnStatus(status); });
        connect(m_Player.get(), &QMediaPlayer::errorOccurred, this, [this] { OnError(); });
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (name.isEmpty())
        return;
    m_Open = true;
    m_AtEnd = false;
    // An error while opening arrives inside setSource and closes it again.
    m_Player->setSource(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()));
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
    m_Open = false;
    m_AtEnd = false;
    if (m_Player != nullptr && !m_Player->source().isEmpty()) {
        m_Player->stop();
        m_Player->setSource(QUrl());
    }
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

void QtMediaDevice::OnStatus(int status)
{
    if (status == QMediaPlayer::EndOfMedia)
        m_AtEnd = true;
    else if (status == QMediaPlayer::InvalidMedia)
        OnError();
}

void QtMediaDevice::OnError()
{
    // Nothing is reported: the device just plays nothing.
    if (!m_Open)
        return;
    m_Open = false;
    m_AtEnd = false;
    m_Player->stop();
}
