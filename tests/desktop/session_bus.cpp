/*
 * Runs a dbus-daemon of the test's own on a socket in a temporary folder, reads the address it
 * prints and gives out uniquely named connections to it. The destructor drops those connections
 * before stopping the daemon. Any failure leaves the address empty.
 */
#include "session_bus.h"

#include <QDeadlineTimer>

#include <atomic>

PrivateSessionBus::PrivateSessionBus()
{
    if (!m_Dir.isValid())
        return;
    m_Daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--address=unix:path=") + m_Dir.filePath(QStringLiteral("bus")),
                    QStringLiteral("--print-address=1")});
    if (!m_Daemon.waitForStarted(10000))
        return;
    // --print-address=1 writes the address as a line on stdout; without a full line within 10 s,
    // readLine yields nothing and the address stays empty.
    QDeadlineTimer deadline(10000);
    while (!m_Daemon.canReadLine() && !deadline.hasExpired())
        m_Daemon.waitForReadyRead(100);
    m_Address = QString::fromUtf8(m_Daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : m_Connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_Daemon.state() != QProcess::NotRunning) {
        m_Daemon.terminate();
        // Ask politely first, kill after 5 s.
        if (!m_Daemon.waitForFinished(5000))
            m_Daemon.kill();
        m_Daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateSessionBus::Connect()
{
    // Static, so names stay unique across all buses of the process.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("test-connection-%1").arg(++counter);
    m_Connections << name;
    return QDBusConnection::connectToBus(m_Address, name);
}

QProcessEnvironment EnvironmentWithBus(const QString& address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}
