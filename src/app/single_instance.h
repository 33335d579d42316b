#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

#include "app/instance_window.h"

#ifndef PARLANDO_APP_ID
#define PARLANDO_APP_ID "org.example.Parlando"
#endif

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
// Other objects of the running window (the media keys' player) belong on
// Connection() as well, registered once Start has returned First.
class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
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

public slots:
    // org.freedesktop.Application, for later starts and the desktop.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    // The window has no actions: every name is answered with an error naming it.
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    bool HandOver(const std::vector<std::string>& files);
    bool WindowAttached();

    QDBusConnection m_Bus;
    QString m_AppId;
    InstanceWindow* m_Window = nullptr;
    bool m_Registered = false;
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
