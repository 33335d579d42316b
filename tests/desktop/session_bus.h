#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of the test's own: a dbus-daemon started for it and
// stopped with it, so that no desktop's bus and no other test is involved.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Empty when the daemon could not be started.
    QString Address() const { return m_Address; }
    // A new connection of this process to the bus.
    QDBusConnection Connect();

private:
    QTemporaryDir m_Dir;
    QProcess m_Daemon;
    QString m_Address;
    QStringList m_Connections;
};

// The test environment with DBUS_SESSION_BUS_ADDRESS set to `address` and
// Qt on its offscreen platform.
QProcessEnvironment EnvironmentWithBus(const QString& address);
