// A huge list handed to the running program over D-Bus: how long its window
// stops answering and how much its memory grows (on demand, not a test).
//
//   build/bench/open_flood [--uris 2500000]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>

#include "bench_args.h"
#include "desktop/session_bus.h"

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.parlando");

// VmRSS and VmHWM of `pid` in MB.
std::pair<double, double> Memory(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    double rss = 0.0, peak = 0.0;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, peak};
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmRSS:")
            rss = words[1].toDouble() / 1024.0;
        if (words.size() >= 2 && words[0] == "VmHWM:")
            peak = words[1].toDouble() / 1024.0;
    }
    return {rss, peak};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long count = ArgOr(argc, argv, "--uris", 2500000L);
    QTemporaryDir dir;
    PrivateSessionBus bus;
    if (!dir.isValid() || bus.Address().isEmpty()) {
        std::fprintf(stderr, "open_flood: no folder or no dbus-daemon\n");
        return 1;
    }
    // One real file named again and again: the list takes the first hundred.
    const QString file = dir.filePath(QStringLiteral("a.wav"));
    QFile wav(file);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(QByteArray(44, '\0')) != 44)
        return 1;
    wav.close();

    QProcess parlando;
    parlando.setProcessEnvironment(EnvironmentWithBus(bus.Address()));
    parlando.setStandardOutputFile(QProcess::nullDevice());
    parlando.setStandardErrorFile(QProcess::nullDevice());
    parlando.start(QStringLiteral(PARLANDO_PATH), {});
    QDBusConnection client = bus.Connect();
    QElapsedTimer wait;
    wait.start();
    while (!client.interface()->isServiceRegistered(kService).value() && wait.elapsed() < 30000)
        QTest::qWait(100);
    QTest::qWait(1000);
    const auto before = Memory(parlando.processId());

    QStringList uris;
    uris.reserve(count);
    const QString uri = QStringLiteral("file://") + file;
    for (long i = 0; i < count; ++i)
        uris << uri;
    QDBusMessage open = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/example/Parlando"),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << uris << QVariantMap();
    QDBusMessage ping = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    ping << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");

    QElapsedTimer clock;
    clock.start();
    QDBusPendingCall opened = client.asyncCall(open, 120000);
    const QDBusMessage answer = client.call(ping, QDBus::Block, 120000);
    const qint64 pingMs = clock.elapsed();
    opened.waitForFinished();
    const qint64 openMs = clock.elapsed();
    const auto after = Memory(parlando.processId());
    std::printf("open_flood: %ld URIs: next call answered after %lld ms (%s), Open after %lld ms (%s); "
                "memory %.0f MB before, %.0f MB after, peak %.0f MB\n",
                count, static_cast<long long>(pingMs),
                answer.type() == QDBusMessage::ReplyMessage ? "reply" : qPrintable(answer.errorName()),
                static_cast<long long>(openMs), opened.isError() ? qPrintable(opened.error().name()) : "reply",
                before.first, after.first, after.second);
    parlando.terminate();
    parlando.waitForFinished(10000);
    return 0;
}
