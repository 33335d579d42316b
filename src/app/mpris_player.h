#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <string>

class InstanceWindow;
class Playlist;
class Transport;
struct PlaybackState;

// The window's player as the desktop's media keys and sound menu see it: an
// MPRIS 2 player (org.mpris.MediaPlayer2 and its Player interface) at
// /org/mpris/MediaPlayer2 under the name org.mpris.MediaPlayer2.parlando.
// Its methods are the transport's commands, as button 1042 gives them; what
// it tells comes from the transport's state and players, read again every
// quarter second, so that the window's own buttons, double-clicks and the
// Ogg thread's cycles are announced as well. Window's thread only.
// (The bus gives its calls' context to the adaptors' parent: this object.)
class MprisPlayer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr int RefreshMs = 250;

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
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    // A file: URI of a local file goes into the playlist and plays, as files
    // handed over by a later start do; false (and an error to a caller on
    // the bus) for anything else.
    bool OpenUri(const QString& uri);
    void Raise();

    // Tells the bus what changed since it was last told.
    void Refresh();

private:
    // The item the play command would play, or plays: its playlist index
    // and path, and what the bus is told of it.
    struct Track {
        int index = -1;
        std::string path;
        int number = 0;  // changes with the item, for mpris:trackid
        QString title;
        QString url;
        qlonglong lengthUs = 0;  // 0 while unknown
        bool oggVorbis = false;  // read from the file once per change of item
        bool operator==(const Track&) const = default;
    };
    // Follows the transport to its current item; reads an Ogg file's tags
    // once per change of item.
    void FollowCurrentItem();
    QVariantMap MetadataOf(const Track& track) const;

    QDBusConnection m_Bus;
    Transport& m_Transport;
    const Playlist& m_Playlist;
    const PlaybackState& m_Playback;
    InstanceWindow& m_Window;
    QTimer m_Timer;
    bool m_Registered = false;
    bool m_OwnsName = false;

    Track m_Track;
    int m_TrackCount = 0;
    // What the bus was last told.
    QString m_ToldStatus;
    Track m_ToldTrack;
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
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    // The transport seeks in whole per cent (an Ogg file by its bytes, and
    // never to its very start): no honest microsecond seek.
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    explicit MprisPlayerAdaptor(MprisPlayer* player);

    QString PlaybackStatus() const { return m_Player->PlaybackStatus(); }
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return m_Player->Metadata(); }
    qlonglong Position() const { return m_Player->Position(); }
    bool Yes() const { return true; }
    bool No() const { return false; }

public slots:
    void PlayPause() { m_Player->PlayPause(); }
    void Play() { m_Player->Play(); }
    void Pause() { m_Player->Pause(); }
    void Stop() { m_Player->Stop(); }
    // No next or previous item, no seek: they do nothing, as CanGoNext,
    // CanGoPrevious and CanSeek say.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString& uri) { m_Player->OpenUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer* m_Player;
};
