#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The test sound server as `pactl` sees it, and waiting on the window's
// thread with its events running.

inline QString Pactl(const QStringList& args)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), args);
    pactl.waitForFinished(10000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

// The raw volumes of "get-sink-volume" or "get-source-volume", one per channel.
inline std::vector<long> PactlVolumes(const char* what, const char* which)
{
    const QString out = Pactl({QString::fromUtf8(what), QString::fromUtf8(which)});
    std::vector<long> volumes;
    static const QRegularExpression channel(QStringLiteral("[a-z-]+: (\\d+) /"));
    for (auto it = channel.globalMatch(out); it.hasNext();)
        volumes.push_back(it.next().captured(1).toLong());
    return volumes;
}

inline std::vector<long> SinkVolumes()
{
    return PactlVolumes("get-sink-volume", "@DEFAULT_SINK@");
}

inline std::vector<long> SourceVolumes()
{
    return PactlVolumes("get-source-volume", "@DEFAULT_SOURCE@");
}

inline bool SinkMuted()
{
    return Pactl({QStringLiteral("get-sink-mute"), QStringLiteral("@DEFAULT_SINK@")}).contains(QStringLiteral("yes"));
}

// Full volume, nothing muted: what the other tests on the server expect.
inline void RestoreServerLevels()
{
    Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("100%")});
    Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("0")});
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("@DEFAULT_SOURCE@"), QStringLiteral("100%")});
    Pactl({QStringLiteral("set-source-mute"), QStringLiteral("@DEFAULT_SOURCE@"), QStringLiteral("0")});
}

// Runs the thread's events until `done` holds (asked every 10 ms, the
// thread sleeping in between) or `limitMs` has passed; the milliseconds it
// took, or -1.
inline long PumpUntil(const std::function<bool()>& done, long limitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto until = start + std::chrono::milliseconds(limitMs);
    long took = -1;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (took >= 0 || Clock::now() >= until)
            loop.quit();
    });
    tick.start(10);
    if (done())
        return 0;
    loop.exec();
    return took;
}

inline void Pump(long ms)
{
    PumpUntil([] { return false; }, ms);
}
