#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

#include "app/bus_door.h"
#include "app/instance_window.h"

#ifndef PARLANDO_APP_ID
#define PARLANDO_APP_ID "org.example.Parlando"
#endif

struct DBusMessage;

// The desktop entry's name (without ".desktop"), the icon's name and the
// bus name that the running window owns.
inline constexpr const char* DesktopAppId = PARLANDO_APP_ID;

enum class InstanceRole {
    Alone,       // no session bus, or the running window did not answer: run as before
    First,       // this process owns the name and answers later starts
    HandedOver,  // the running window took this start's files: exit 0
};

// One Parlando window per user. The first start owns the bus name
// DesktopAppId and answers the desktop's org.freedesktop.Application calls
// at /org/example/Parlando (the name's dots as slashes); a later start
// calls Open with its files as file: URIs (byte for byte, whatever the
// locale) or Activate without files, then exits.
// The name and its object have a connection of their own (a BusDoor), read
// on a thread of its own: any program on the bus may send Open a list of
// millions, of which only what the playlist can take is ever read.
// Other objects of the running window (the media keys' player) belong on
// Connection(), registered once Start has returned First.
class SingleInstance : public QObject {
public:
    // `bus` may be disconnected: then every start runs alone.
    SingleInstance(const QDBusConnection& bus, const QString& appId);
    ~SingleInstance() override;

    // Claims the name, or hands `files` (absolute paths) to the window that
    // owns it. Call once, after the QApplication exists.
    InstanceRole Start(const std::vector<std::string>& files);

    // The window that takes later starts' files; null while there is none
    // (calls then fail, and the later start runs alone).
    void Attach(InstanceWindow* window) { m_Window = window; }

    QDBusConnection Connection() const { return m_Bus; }
    // True once Start has returned First.
    bool OwnsName() const { return m_OwnsName; }

    static QString ObjectPath(const QString& appId);

private:
    bool HandOver(const std::vector<std::string>& files);
    // On the door's thread: reads what a call needs and hands it to the window's thread.
    bool TakeCall(DBusMessage* call);
    // org.freedesktop.Application, on the window's thread.
    void Activate(const BusCaller& caller, const QVariantMap& platformData);
    void Open(const BusCaller& caller, const std::vector<std::string>& uris, bool more, const QVariantMap& platformData);
    bool WindowAttached(const BusCaller& caller);

    QDBusConnection m_Bus;
    QString m_AppId;
    InstanceWindow* m_Window = nullptr;
    std::unique_ptr<BusDoor> m_Door;
    bool m_OwnsName = false;
};

// The session bus named by DBUS_SESSION_BUS_ADDRESS; a connection to
// nothing without the variable (libdbus would launch a bus of its own,
// which outlives the program).
QDBusConnection SessionBusIfAny();

// "file://" and the path's bytes, percent-encoded except for '/'.
QString FileUriFromPath(const std::string& path);
// The local absolute path of a file: URI (no host, or "localhost"); false
// for anything else.
bool PathFromFileUri(const QString& uri, std::string& path);
