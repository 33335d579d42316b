#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A headless Weston of the test's own on a private runtime folder, drawing
// in software (pixman: no EGL), with screenshots allowed and no input
// devices; stopped with the object.
class WestonSession {
public:
    WestonSession();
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
