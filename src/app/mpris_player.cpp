/*
 * Exposes the transport, playlist and playback state over the session bus as a media player of the
 * MPRIS interfaces, so that media keys and desktop panels can see and drive playback. Start
 * registers the object and then its name, and hooks the transport's change and seek events; from
 * then on Refresh compares what is playing with what the bus was last told and sends only the
 * differences as one PropertiesChanged signal. FollowCurrentItem keeps a Track for the current
 * playlist item, read from the file's own tags for Ogg Vorbis and from the transport for other
 * players. Commands coming in from the bus are queued with Later, so each runs on the event loop
 * after its call has returned, and Refresh runs after each one.
 */
#include "app/mpris_player.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/command_line.h"
#include "app/instance_window.h"
#include "app/single_instance.h"
#include "play/backends/cover_file.h"
#include "play/media_type.h"
#include "play/ogg_track_info.h"
#include "play/playback_state.h"
#include "play/playlist.h"
#include "play/transport.h"

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// What a player without a current item tells (the interface's own path).
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Stopped, and any value the switch does not list, both end at the final return, so the bus never
// gets an empty status.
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
    // Qt's local file name decoding turns those bytes into text, the reverse of QFile::encodeName
    // used elsewhere.
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

// The two adaptors are children of this object; registerObject with ExportAdaptors publishes both
// of them under one path.
MprisPlayer::MprisPlayer(const QDBusConnection& bus, Transport& transport, const Playlist& playlist,
                         const PlaybackState& playback, InstanceWindow& window)
    : m_Bus(bus), m_Transport(transport), m_Playlist(playlist), m_Playback(playback), m_Window(window)
{
    new MprisRootAdaptor(this);
    m_PlayerAdaptor = new MprisPlayerAdaptor(this);
}

MprisPlayer::~MprisPlayer()
{
    // Clearing the events first stops the transport from calling Refresh or TellSeeked on an
    // object that is being destroyed.
    m_Transport.SetEvents({});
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
        // DontQueueService makes the request fail at once while another process holds the name,
        // and DontAllowReplacement keeps a later process from taking it away.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_Bus.interface()->registerService(
            ServiceName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        m_OwnsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    if (!m_OwnsName) {
        std::fprintf(stderr, "parlando: 세션 버스에 미디어 키용 재생기(MPRIS)를 올리지 못했습니다.\n");
        // The object stays registered only while the name is owned, so a second copy of the
        // program leaves nothing behind on the bus.
        if (m_Registered)
            m_Bus.unregisterObject(ObjectPath());
        m_Registered = false;
        return false;
    }
    // What the bus knows from now on is what later changes are measured against.
    m_ToldStatus = PlaybackStatus();
    FollowCurrentItem();
    m_ToldTrack = m_Track;
    m_ToldCanPlay = CanPlay();
    m_ToldVolume = Volume();
    // The events are connected last, after every told value is set, so no Refresh can run against
    // told values that are not yet filled in.
    TransportEvents events;
    events.changed = [this] { Refresh(); };
    events.seeked = [this](long long positionMs) { TellSeeked(positionMs); };
    m_Transport.SetEvents(std::move(events));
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
    // MPRIS counts time in microseconds; 2500 ms becomes 2,500,000.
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
    // The same file is the same track, also when items before it were
    // deleted and its index moved.
    if (path != m_Track.path) {
        // The counter goes up for each new path, so a file that comes back after another one gets
        // a new track id, and a stale SetPosition aimed at its old id is ignored.
        Track track;
        track.path = path;
        track.number = ++m_TrackCount;
        if (!path.empty()) {
            const std::string name = DisplayName(path);
            track.title = LocalText(name);
            const QString absolute = QFileInfo(LocalText(path)).absoluteFilePath();
            track.url = FileUriFromPath(QFile::encodeName(absolute).toStdString());
            track.oggVorbis = ProbeMediaType(path) == MediaType::Ogg;
            // For Ogg Vorbis every field comes from the file, so the transport's tags are never
            // read for it further down.
            if (track.oggVorbis) {
                const OggTrackInfo info = ReadOggTrackInfo(path);
                if (!info.title.empty())
                    track.title = QString::fromStdString(info.title);
                for (const std::string& artist : info.artists)
                    track.artists << QString::fromStdString(artist);
                track.album = QString::fromStdString(info.album);
                track.lengthUs = info.lengthUs;
                if (const QString cover = CoverFile(QByteArray::fromStdString(info.cover)); !cover.isEmpty())
                    track.artUrl = FileUriFromPath(QFile::encodeName(cover).toStdString());
            }
        }
        m_Track = track;
    }
    // Other players learn length and tags as they load the file; once known they are kept.
    if (m_Track.path.empty() || m_Track.oggVorbis || m_Transport.Status() == PlaybackStatus::Stopped)
        return;
    // The length is filled in only while it is still 0; for example, after 183000 ms has been read
    // once it stays 183,000,000 µs.
    if (m_Track.lengthUs == 0)
        m_Track.lengthUs = m_Transport.Times().lengthMs * 1000;
    const MediaTags tags = m_Transport.CurrentTags();
    if (!tags.title.empty())
        m_Track.title = QString::fromStdString(tags.title);
    if (!tags.artists.empty()) {
        m_Track.artists.clear();
        for (const std::string& artist : tags.artists)
            m_Track.artists << QString::fromStdString(artist);
    }
    if (!tags.album.empty())
        m_Track.album = QString::fromStdString(tags.album);
    if (!tags.coverPath.empty())
        m_Track.artUrl = FileUriFromPath(tags.coverPath);
}

QVariantMap MprisPlayer::MetadataOf(const Track& track) const
{
    QVariantMap metadata;
    // Without a current item the map holds only the NoTrack id and none of the other keys.
    if (track.path.empty()) {
        metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QLatin1String(kNoTrack))));
        return metadata;
    }
    // Title and url are always present; artist, album, art and length appear only when known, the
    // length only when above zero.
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId(track))));
    metadata.insert(QStringLiteral("xesam:title"), track.title);
    if (!track.artists.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), track.artists);
    if (!track.album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), track.album);
    if (!track.artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), track.artUrl);
    metadata.insert(QStringLiteral("xesam:url"), track.url);
    if (track.lengthUs > 0)
        metadata.insert(QStringLiteral("mpris:length"), track.lengthUs);
    return metadata;
}

QString MprisPlayer::TrackId(const Track& track) const
{
    // Track number 3 gives the application's object path followed by "/track/3".
    return SingleInstance::ObjectPath(QString::fromLatin1(DesktopAppId)) +
           QStringLiteral("/track/%1").arg(track.number);
}

QVariantMap MprisPlayer::Metadata()
{
    // Following the current item here means a query made between ticks already sees a newly chosen
    // file.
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
    const bool canPlay = CanPlay();
    if (canPlay != m_ToldCanPlay)
        changed.insert(QStringLiteral("CanPlay"), canPlay);
    if (Volume() != m_ToldVolume)
        changed.insert(QStringLiteral("Volume"), Volume());
    // While the name is not owned nothing is sent and the told values stay as they were, so
    // nothing is marked as told that the bus never got.
    if (changed.isEmpty() || !m_OwnsName)
        return;
    m_ToldStatus = status;
    m_ToldTrack = m_Track;
    m_ToldCanPlay = canPlay;
    m_ToldVolume = Volume();
    // The third argument is an empty list of invalidated properties, because every change goes
    // along with its new value.
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_Bus.send(signal);
}

void MprisPlayer::TellSeeked(long long positionMs)
{
    // Remembering the position here keeps OnStatusTick from reporting the same jump a second time.
    m_LastOggPositionMs = positionMs;
    if (m_OwnsName)
        emit m_PlayerAdaptor->Seeked(positionMs * 1000);
}

// Is meant to be called on the window's regular tick; besides refreshing, it notices when the Ogg
// thread starts its file again, which no transport event reports.
void MprisPlayer::OnStatusTick()
{
    // What the players learn on their own threads (an Ogg file's next cycle,
    // a video's length and tags) is told with the window's own tick.
    Refresh();
    if (m_Playback.PlayerKind.load(std::memory_order_relaxed) != PlayerKinds::Ogg ||
        m_Transport.State().VideoActive == 1 || m_Transport.Status() != PlaybackStatus::Playing) {
        m_LastOggPositionMs = 0;
        return;
    }
    // The decoding thread starts its file again: the position falls back.
    const long long position = m_Transport.Times().positionMs;
    // For example, 180000 ms on the last tick and 200 ms now is reported as a seek to 200,000 µs.
    if (position < m_LastOggPositionMs)
        TellSeeked(position);
    m_LastOggPositionMs = position;
}

bool MprisPlayer::CanPlay() const
{
    if (m_Transport.Status() != PlaybackStatus::Stopped)
        return true;
    const int current = m_Playback.CurrentItem.load(std::memory_order_relaxed);
    // When stopped, play is possible only if the list holds an item and the current index is not
    // past the last one; an empty list has LastItem -1 and gives false.
    return m_Playlist.LastItem() >= 0 && current <= m_Playlist.LastItem();
}

double MprisPlayer::Volume() const
{
    return m_Transport.Volume();
}

void MprisPlayer::SetVolume(double volume)
{
    // Setting the volume runs at once rather than through Later, and Refresh then tells the new
    // value.
    m_Transport.SetVolume(volume);
    Refresh();
}

void MprisPlayer::Later(std::function<void()> command)
{
    // The queued call runs on this object's thread once the event loop gets to it, so a command
    // that shows a box or takes a while does not hold up the bus reply.
    QMetaObject::invokeMethod(
        this,
        [this, command = std::move(command)] {
            command();
            Refresh();
        },
        Qt::QueuedConnection);
}

void MprisPlayer::PlayPause()
{
    // Nothing to play: nothing happens (no "select a file" box).
    if (!CanPlay())
        return;
    Later([this] { m_Transport.PlayPause(); });
}

void MprisPlayer::Play()
{
    // Paused resumes, stopped plays the current item: both are the play command.
    if (!CanPlay() || m_Transport.Status() == PlaybackStatus::Playing)
        return;
    // Status is checked again when the command runs, because it may have changed since the call
    // came in.
    Later([this] {
        if (m_Transport.Status() != PlaybackStatus::Playing)
            m_Transport.PlayPause();
    });
}

void MprisPlayer::Pause()
{
    Later([this] {
        // A paused or stopped player is left as it is; PlayPause would otherwise start it.
        if (m_Transport.Status() == PlaybackStatus::Playing)
            m_Transport.PlayPause();
    });
}

void MprisPlayer::Stop()
{
    Later([this] { m_Transport.Stop(); });
}

void MprisPlayer::Seek(qlonglong offsetUs)
{
    Later([this, offsetUs] {
        if (m_Transport.Status() == PlaybackStatus::Stopped)
            return;
        const PlaybackTimes times = m_Transport.Times();
        // The division truncates toward zero: an offset of -1500 µs moves back by only 1 ms.
        const long long target = times.positionMs + offsetUs / 1000;
        // A target past a known length is ignored, while a negative one becomes 0: at 10000 ms, an
        // offset of -15,000,000 µs seeks to 0.
        if (times.lengthMs > 0 && target > times.lengthMs)
            return;
        m_Transport.SeekToMs(std::max(0LL, target));
    });
}

void MprisPlayer::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    Later([this, id = trackId.path(), positionUs] {
        // The current item is looked up first, so the id is compared with the track playing now
        // and a request for an earlier track is ignored.
        FollowCurrentItem();
        if (m_Track.path.empty() || id != TrackId(m_Track) || positionUs < 0)
            return;
        const long long lengthMs = m_Transport.Times().lengthMs;
        if (lengthMs > 0 && positionUs / 1000 > lengthMs)
            return;
        m_Transport.SeekToMs(positionUs / 1000);
    });
}

bool MprisPlayer::OpenUri(const QString& uri)
{
    std::string path;
    // Missing files and folders stay out, with their line on standard error.
    const std::vector<std::string> files =
        PathFromFileUri(uri, path) ? PlaylistFiles({path}, "/") : std::vector<std::string>();
    // Over the bus, an unusable uri gets an InvalidArgs error reply; a direct call from code only
    // gets false.
    if (files.empty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Not a local file: ") + uri);
        return false;
    }
    // The vector is captured by value, so it outlives this call until the queued command opens the
    // files.
    Later([this, files] { m_Window.OpenFiles(files); });
    return true;
}

void MprisPlayer::Raise()
{
    // An empty UserAction carries no activation token and no startup id.
    m_Window.Raise({});
}

MprisRootAdaptor::MprisRootAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_Player(player) {}

QString MprisRootAdaptor::Identity() const
{
    return QStringLiteral("Parlando");
}

QString MprisRootAdaptor::DesktopEntry() const
{
    // The desktop entry name is the same id that TrackId builds its object path from.
    return QString::fromLatin1(DesktopAppId);
}

void MprisRootAdaptor::Raise()
{
    m_Player->Raise();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_Player(player) {}
