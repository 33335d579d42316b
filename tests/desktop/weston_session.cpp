/*
 * Starts a private Weston compositor as a child process, waits until its socket appears, and then
 * serves clients and screenshots against it. The constructor builds Weston's environment around
 * the temporary runtime folder and launches it; `Ready` only reports whether the socket showed up
 * while Weston was still running. `Session` turns any environment into one that points at this
 * compositor, and `Screenshot` uses it to run weston-screenshooter inside the dedicated shots
 * folder, reading back the single PNG left there. The destructor stops Weston, first with
 * terminate and then with kill.
 */
#include "weston_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// The socket's name inside the private runtime folder. Both the `--socket=` argument and
// `WAYLAND_DISPLAY` in `Session` use it, so clients reach this Weston and no other.
constexpr const char* kSocket = "wayland-parlando-test";

}  // namespace

WestonSession::WestonSession(const QString& backend, const QString& x11Display)
{
    // If either temporary folder could not be created, Weston is never started and `m_Ready` stays
    // false, so `Ready()` reports the failure.
    if (!m_Runtime.isValid() || !m_Shots.isValid())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_Runtime.path());
    // An inherited `WAYLAND_DISPLAY` is dropped so that Weston's environment names no display
    // other than its own socket.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!x11Display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), x11Display);
    m_Weston.setProcessEnvironment(env);
    // Weston's stderr is merged into stdout, so `Log()` reads both from the one channel.
    m_Weston.setProcessChannelMode(QProcess::MergedChannels);
    m_Weston.start(QStringLiteral("weston"),
                   QStringList{QStringLiteral("--backend=") + backend, QStringLiteral("--use-pixman"),
                               QStringLiteral("--debug"),  // allows weston-screenshooter
                               QStringLiteral("--idle-time=0"), QStringLiteral("--socket=") + kSocket,
                               // Room around the X11 window for the pointer to enter it from.
                               x11Display.isEmpty() ? QStringLiteral("--width=1280") : QStringLiteral("--width=1200"),
                               x11Display.isEmpty() ? QStringLiteral("--height=1024") : QStringLiteral("--height=960")});
    // If the process does not start, it returns with `m_Ready` false and skips the wait for the
    // socket.
    if (!m_Weston.waitForStarted(10000))
        return;
    const QString socket = QDir(m_Runtime.path()).filePath(QLatin1String(kSocket));
    QDeadlineTimer deadline(10000);
    // Polls every 20 ms for at most 10 s. It stops early if Weston is no longer running, so a
    // compositor that exits at once does not cost the full timeout.
    while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_Weston.state() == QProcess::Running)
        QThread::msleep(20);
    // Both conditions are checked again after the loop, because the loop also ends on timeout or
    // on Weston's exit.
    m_Ready = QFileInfo::exists(socket) && m_Weston.state() == QProcess::Running;
}

WestonSession::~WestonSession()
{
    // Stopping takes up to 5 s after terminate, then kill with another 5 s wait, so Weston does
    // not outlive the session object.
    if (m_Weston.state() != QProcess::NotRunning) {
        m_Weston.terminate();
        if (!m_Weston.waitForFinished(5000)) {
            m_Weston.kill();
            m_Weston.waitForFinished(5000);
        }
    }
}

QString WestonSession::Log()
{
    // `readAll` returns only what was not read before, so a second call gives just the output
    // written since the first.
    return QString::fromLocal8Bit(m_Weston.readAll());
}

QProcessEnvironment WestonSession::Session(QProcessEnvironment env) const
{
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_Runtime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(kSocket));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));  // nothing may reach an X server
    return env;
}

QImage WestonSession::Screenshot()
{
    // Old PNGs are deleted first, so the one file found afterwards must come from this call's
    // shooter, which writes into its working folder.
    QDir shots(m_Shots.path());
    for (const QString& old : shots.entryList({QStringLiteral("*.png")}, QDir::Files))
        shots.remove(old);
    QProcess shooter;
    shooter.setWorkingDirectory(m_Shots.path());
    shooter.setProcessEnvironment(Session(QProcessEnvironment::systemEnvironment()));
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // A timeout, a crash or a nonzero exit code all give a null image.
    if (!shooter.waitForFinished(10000) || shooter.exitStatus() != QProcess::NormalExit || shooter.exitCode() != 0)
        return {};
    const QStringList written = shots.entryList({QStringLiteral("*.png")}, QDir::Files);
    // No file, or more than one, also gives a null image, since the right screenshot cannot be
    // chosen.
    if (written.size() != 1)
        return {};
    // It is converted to RGB32 so callers can read scanlines directly as `QRgb` values.
    return QImage(shots.filePath(written.front())).convertToFormat(QImage::Format_RGB32);
}
