#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Weston of the test's own on a private runtime folder, drawing in
// software (pixman: no EGL), with screenshots allowed; stopped with the
// object. `backend` is Weston's backend module: "headless-backend.so" (no
// input devices, 1280 x 1024) or "x11-backend.so" (a window of 1200 x 960
// at the top left corner of the X display `x11Display`, whose pointer
// becomes the session's once it has entered the window).
class WestonSession {
public:
    explicit WestonSession(const QString& backend, const QString& x11Display = {});
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // True once its socket is there.
    bool Ready() const { return m_Ready; }
    // What Weston wrote, for failure messages.
    QString Log();

    // `env` with this session as its display and Qt on its Wayland plugin.
    QProcessEnvironment Session(QProcessEnvironment env) const;

    // What the compositor shows, read back with weston-screenshooter; a null
    // image on failure.
    QImage Screenshot();

private:
    QTemporaryDir m_Runtime;  // 0700, as Wayland wants it
    QTemporaryDir m_Shots;
    QProcess m_Weston;
    bool m_Ready = false;
};
