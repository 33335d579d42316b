#include "app/mpris_player.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "app/command_line.h"
#include "app/instance_window.h"
#include "app/single_instance.h"
#include "play/media_type.h"
#include "play/ogg_track_info.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "play/transport.h"

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// What a player without a current item tells (the interface's own path).
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

QString StatusText(PlaybackStatus status)
{
    switch (status) {
    case PlaybackStatus::Playing: return QStringLiteral("Playing");
    case PlaybackStatus::Paused: return QStringLiteral("Paused");
    case PlaybackStatus::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

// Playlist paths keep the bytes of the file's name.
QString LocalText(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

MprisPlayer::MprisPlayer(const QDBusConnection& bus, Transport& transport, const Playlist& playlist,
                         const PlaybackState& playback, InstanceWindow& window)
    : m_Bus(bus), m_Transport(transport), m_Playlist(playlist), m_Playback(playback), m_Window(window)
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    m_Timer.setInterval(RefreshMs);
    connect(&m_Timer, &QTimer::timeout, this, &MprisPlayer::Refresh);
}

MprisPlayer::~MprisPlayer()
{
    if (m_OwnsName)
        m_Bus.interface()->unregisterService(ServiceName());
    if (m_Registered)
        m_Bus.unregisterObject(ObjectPath());
}

QString MprisPlayer::ServiceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.parlando");
}

QString MprisPlayer::ObjectPath()
{
    return QStringLiteral("/org/mpris/MediaPlayer2");
}

QStringList MprisPlayer::SupportedMimeTypes()
{
    return {QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/ogg"),       QStringLiteral("audio/x-wav"),
            QStringLiteral("audio/wav"),          QStringLiteral("audio/vnd.wave"),  QStringLiteral("audio/mpeg"),
            QStringLiteral("video/mpeg"),         QStringLiteral("video/x-msvideo"), QStringLiteral("video/x-ms-wmv"),
            QStringLiteral("application/vnd.ms-asf"), QStringLiteral("video/x-ms-asf"),
            QStringLiteral("video/mp4"),          QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
            QStringLiteral("video/quicktime"),    QStringLiteral("video/ogg"),       QStringLiteral("audio/flac"),
            QStringLiteral("audio/x-opus+ogg"),   QStringLiteral("audio/x-flac+ogg"), QStringLiteral("audio/mp4"),
            QStringLiteral("audio/aac"),          QStringLiteral("audio/x-ms-wma"),  QStringLiteral("audio/x-aiff")};
}

bool MprisPlayer::Start()
{
    if (!m_Bus.isConnected())
        return false;
    // The object is there before the name, so whoever sees the name can call it.
    m_Registered = m_Bus.registerObject(ObjectPath(), this, QDBusConnection::ExportAdaptors);
    if (m_Registered) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_Bus.interface()->registerService(
            ServiceName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        m_OwnsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    if (!m_OwnsName) {
        std::fprintf(stderr, "parlando: 세션 버스에 미디어 키용 재생기(MPRIS)를 올리지 못했습니다.\n");
        if (m_Registered)
            m_Bus.unregisterObject(ObjectPath());
        m_Registered = false;
        return false;
    }
    // What the bus knows from now on is what later changes are measured against.
    m_ToldStatus = PlaybackStatus();
    FollowCurrentItem();
    m_ToldTrack = m_Track;
    m_Timer.start();
    return true;
}

QString MprisPlayer::PlaybackStatus() const
{
    return StatusText(m_Transport.Status());
}

qlonglong MprisPlayer::Position() const
{
    if (m_Transport.Status() == PlaybackStatus::Stopped)
        return 0;
    return m_Transport.Times().positionMs * 1000;
}

void MprisPlayer::FollowCurrentItem()
{
    const int index = m_Playback.CurrentItem.load(std::memory_order_relaxed);
    std::string path = m_Playlist.PathAt(index);
    // An emptied list keeps its paths: what still plays is shown, what would
    // only play again from an old entry is not.
    if (index > m_Playlist.LastItem() && m_Transport.Status() == PlaybackStatus::Stopped)
        path.clear();
    if (index != m_Track.index || path != m_Track.path) {
        Track track;
        track.index = index;
        track.path = path;
        track.number = ++m_TrackCount;
        if (!path.empty()) {
            const std::string name = DisplayName(path);
            track.title = LocalText(name);
            const QString absolute = QFileInfo(LocalText(path)).absoluteFilePath();
            track.url = FileUriFromPath(QFile::encodeName(absolute).toStdString());
            track.oggVorbis = ProbeMediaType(path) == MediaType::Ogg;
            if (track.oggVorbis) {
                const OggTrackInfo info = ReadOggTrackInfo(path);
                if (!info.title.empty())
                    track.title = QString::fromStdString(info.title);
                track.lengthUs = info.lengthUs;
            }
        }
        m_Track = track;
    }
    // Other players learn their length as they load the file; once known it is kept.
    if (!m_Track.path.empty() && m_Track.lengthUs == 0 && !m_Track.oggVorbis &&
        m_Transport.Status() != PlaybackStatus::Stopped)
        m_Track.lengthUs = m_Transport.Times().lengthMs * 1000;
}

QVariantMap MprisPlayer::MetadataOf(const Track& track) const
{
    QVariantMap metadata;
    if (track.path.empty()) {
        metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QLatin1String(kNoTrack))));
        return metadata;
    }
    const QString id = SingleInstance::ObjectPath(QString::fromLatin1(DesktopAppId)) +
                       QStringLiteral("/track/%1").arg(track.number);
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id)));
    metadata.insert(QStringLiteral("xesam:title"), track.title);
    metadata.insert(QStringLiteral("xesam:url"), track.url);
    if (track.lengthUs > 0)
        metadata.insert(QStringLiteral("mpris:length"), track.lengthUs);
    return metadata;
}

QVariantMap MprisPlayer::Metadata()
{
    FollowCurrentItem();
    return MetadataOf(m_Track);
}

void MprisPlayer::Refresh()
{
    FollowCurrentItem();
    QVariantMap changed;
    const QString status = PlaybackStatus();
    if (status != m_ToldStatus)
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    if (!(m_Track == m_ToldTrack))
        changed.insert(QStringLiteral("Metadata"), MetadataOf(m_Track));
    if (changed.isEmpty() || !m_OwnsName)
        return;
    m_ToldStatus = status;
    m_ToldTrack = m_Track;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_Bus.send(signal);
}

void MprisPlayer::PlayPause()
{
    m_Transport.PlayPause();
    Refresh();
}

void MprisPlayer::Play()
{
    // Paused resumes, stopped plays the current item: both are the play command.
    if (m_Transport.Status() != PlaybackStatus::Playing)
        m_Transport.PlayPause();
    Refresh();
}

void MprisPlayer::Pause()
{
    if (m_Transport.Status() == PlaybackStatus::Playing)
        m_Transport.PlayPause();
    Refresh();
}

void MprisPlayer::Stop()
{
    m_Transport.Stop();
    Refresh();
}

bool MprisPlayer::OpenUri(const QString& uri)
{
    std::string path;
    // Missing files and folders stay out, with their line on standard error.
    const std::vector<std::string> files =
        PathFromFileUri(uri, path) ? PlaylistFiles({path}, "/") : std::vector<std::string>();
    if (files.empty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Not a local file: ") + uri);
        return false;
    }
    m_Window.OpenFiles(files);
    Refresh();
    return true;
}

void MprisPlayer::Raise()
{
    m_Window.Raise();
}

MprisRootAdaptor::MprisRootAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_Player(player) {}

QString MprisRootAdaptor::Identity() const
{
    return QStringLiteral("Parlando");
}

QString MprisRootAdaptor::DesktopEntry() const
{
    return QString::fromLatin1(DesktopAppId);
}

void MprisRootAdaptor::Raise()
{
    m_Player->Raise();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_Player(player) {}
