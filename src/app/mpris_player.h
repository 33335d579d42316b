#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <string>

class InstanceWindow;
class Playlist;
class Transport;
struct PlaybackState;

// The window's player as the desktop's media keys and sound menu see it: an
// MPRIS 2 player (org.mpris.MediaPlayer2 and its Player interface) at
// /org/mpris/MediaPlayer2 under the name org.mpris.MediaPlayer2.parlando.
// Its methods are the transport's commands, as button 1042 gives them, run
// after the call has been answered: a message box of the window never
// stands inside a call. What it tells comes from the transport's state and
// players; the transport's own changes (from the bus or the window), the
// playlist's and the status timer's tick (an Ogg file starting again) are
// announced. Window's thread only.
// (The bus gives its calls' context to the adaptors' parent: this object.)
class MprisPlayerAdaptor;

class MprisPlayer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // Everything must outlive the player.
    MprisPlayer(const QDBusConnection& bus, Transport& transport, const Playlist& playlist,
                const PlaybackState& playback, InstanceWindow& window);
    ~MprisPlayer() override;

    // Puts the object on the bus and takes the name; false when the bus
    // refuses either (then there is no MPRIS, and nothing else changes).
    bool Start();

    static QString ServiceName();
    static QString ObjectPath();
    // The MIME types of the desktop entry.
    static QStringList SupportedMimeTypes();

    // org.mpris.MediaPlayer2.Player, as the adaptor hands it on.
    QString PlaybackStatus() const;
    QVariantMap Metadata();
    qlonglong Position() const;
    // Something to play or resume: without it, Play and PlayPause do nothing.
    bool CanPlay() const;
    double Volume() const;
    void SetVolume(double volume);
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    // By `offsetUs` from the position; past the end nothing happens (there
    // is no next item).
    void Seek(qlonglong offsetUs);
    // To `positionUs` of the item `trackId` names, if it is the current one.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    // A file: URI of a local file goes into the playlist and plays, as files
    // handed over by a later start do; false (and an error to a caller on
    // the bus) for anything else.
    bool OpenUri(const QString& uri);
    void Raise();

    // Tells the bus what changed since it was last told.
    void Refresh();
    // The status timer's tick: an Ogg file that started again has jumped.
    void OnStatusTick();

private:
    // The item the play command would play, or plays: its path, and what
    // the bus is told of it.
    struct Track {
        std::string path;
        int number = 0;  // changes with the item, for mpris:trackid
        QString title;
        QStringList artists;
        QString album;
        QString artUrl;
        QString url;
        qlonglong lengthUs = 0;  // 0 while unknown
        bool oggVorbis = false;  // read from the file once per change of item
        bool operator==(const Track&) const = default;
    };
    // Follows the transport to its current item; reads an Ogg file's tags
    // once per change of item.
    void FollowCurrentItem();
    QVariantMap MetadataOf(const Track& track) const;
    QString TrackId(const Track& track) const;
    // Runs `command` once the call being answered has returned.
    void Later(std::function<void()> command);
    void TellSeeked(long long positionMs);

    QDBusConnection m_Bus;
    Transport& m_Transport;
    const Playlist& m_Playlist;
    const PlaybackState& m_Playback;
    InstanceWindow& m_Window;
    MprisPlayerAdaptor* m_PlayerAdaptor = nullptr;
    bool m_Registered = false;
    bool m_OwnsName = false;

    Track m_Track;
    int m_TrackCount = 0;
    // What the bus was last told.
    QString m_ToldStatus;
    Track m_ToldTrack;
    bool m_ToldCanPlay = false;
    double m_ToldVolume = 1.0;
    long long m_LastOggPositionMs = 0;
};

// org.mpris.MediaPlayer2: the application itself.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisPlayer* player);

    // Closing the window from the sound menu would end a recording unasked.
    bool CanQuit() const { return false; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return MprisPlayer::SupportedMimeTypes(); }

public slots:
    void Raise();
    void Quit() {}

private:
    MprisPlayer* m_Player;
};

// org.mpris.MediaPlayer2.Player: the transport.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ Yes)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    explicit MprisPlayerAdaptor(MprisPlayer* player);

    QString PlaybackStatus() const { return m_Player->PlaybackStatus(); }
    // One speed only: a new rate is taken and changes nothing.
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    QVariantMap Metadata() const { return m_Player->Metadata(); }
    double Volume() const { return m_Player->Volume(); }
    void SetVolume(double volume) { m_Player->SetVolume(volume); }
    qlonglong Position() const { return m_Player->Position(); }
    bool CanPlay() const { return m_Player->CanPlay(); }
    bool Yes() const { return true; }
    bool No() const { return false; }

public slots:
    void PlayPause() { m_Player->PlayPause(); }
    void Play() { m_Player->Play(); }
    void Pause() { m_Player->Pause(); }
    void Stop() { m_Player->Stop(); }
    // No next or previous item: they do nothing, as CanGoNext and
    // CanGoPrevious say.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong offset) { m_Player->Seek(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) { m_Player->SetPosition(trackId, position); }
    void OpenUri(const QString& uri) { m_Player->OpenUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer* m_Player;
};
