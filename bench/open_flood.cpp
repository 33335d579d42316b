// A huge list handed to the running program over D-Bus: how long the
// program stops answering and how much its memory grows (on demand, not a
// test).
//
//   build/bench/open_flood [--uris 2500000] [--rounds 3] [--before OTHER_PARLANDO]
//
// Each round starts the real parlando (offscreen) on a bus of its own and
// sends it one Open naming a file N times, built and sent with libdbus (so
// that the bench's own marshalling stays out of the way). While the call is
// under way an MPRIS Get is sent every 50 ms from another connection: the
// longest of their answer times is how long the program's D-Bus handling
// (which the window's MPRIS calls go through) stood still. Memory is the
// program's VmRSS before and 2 s after the answer, and its VmHWM. With
// --before, rounds alternate between that build of parlando and this one.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <dbus/dbus.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

struct Round {
    double openMs = 0;      // until Open was answered
    double longestMs = 0;   // the longest answer time of an MPRIS Get meanwhile
    double rssBefore = 0, rssAfter = 0, peak = 0;
    std::string answer;     // of Open
    bool ok = false;
};

DBusMessage* OpenCall(const std::string& uri, long count)
{
    DBusMessage* call = dbus_message_new_method_call("org.example.Parlando", "/org/example/Parlando",
                                                     "org.freedesktop.Application", "Open");
    DBusMessageIter args, list, data;
    dbus_message_iter_init_append(call, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
    const char* chars = uri.c_str();
    for (long i = 0; i < count; ++i)
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &chars);
    dbus_message_iter_close_container(&args, &list);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &data);
    dbus_message_iter_close_container(&args, &data);
    return call;
}

Round RunRound(const QString& program, const std::string& uri, long count)
{
    Round round;
    PrivateSessionBus bus;
    if (bus.Address().isEmpty())
        return round;
    QProcess parlando;
    parlando.setProcessEnvironment(EnvironmentWithBus(bus.Address()));
    parlando.setStandardOutputFile(QProcess::nullDevice());
    parlando.setStandardErrorFile(QProcess::nullDevice());
    parlando.start(program, {});
    QDBusConnection client = bus.Connect();
    QElapsedTimer wait;
    wait.start();
    while (!client.interface()->isServiceRegistered(kService).value() && wait.elapsed() < 30000)
        QTest::qWait(100);
    QTest::qWait(1000);
    round.rssBefore = Memory(parlando.processId()).first;

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* sender = dbus_connection_open_private(bus.Address().toUtf8().constData(), &error);
    if (sender == nullptr || !dbus_bus_register(sender, &error)) {
        std::fprintf(stderr, "open_flood: %s\n", error.message);
        return round;
    }
    DBusMessage* call = OpenCall(uri, count);
    QDBusMessage ping = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    ping << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");

    std::atomic<bool> answered{false};
    QElapsedTimer clock;
    clock.start();
    std::thread open([&] {
        DBusError callError;
        dbus_error_init(&callError);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(sender, call, 300000, &callError);
        round.openMs = static_cast<double>(clock.elapsed());
        if (reply != nullptr) {
            round.answer = "reply";
            dbus_message_unref(reply);
        } else {
            round.answer = callError.name != nullptr ? callError.name : "no answer";
        }
        dbus_error_free(&callError);
        answered.store(true);
    });
    qint64 answeredAt = -1;
    bool allAnswered = true;
    while (answeredAt < 0 || clock.elapsed() < answeredAt + 1000) {
        QElapsedTimer one;
        one.start();
        const QDBusMessage answer = client.call(ping, QDBus::Block, 120000);
        allAnswered = allAnswered && answer.type() == QDBusMessage::ReplyMessage;
        round.longestMs = std::max(round.longestMs, static_cast<double>(one.elapsed()));
        if (answeredAt < 0 && answered.load())
            answeredAt = clock.elapsed();
        QTest::qWait(50);
    }
    open.join();
    dbus_message_unref(call);
    dbus_connection_close(sender);
    dbus_connection_unref(sender);
    QTest::qWait(2000);
    const auto after = Memory(parlando.processId());
    round.rssAfter = after.first;
    round.peak = after.second;
    round.ok = allAnswered && parlando.state() == QProcess::Running;
    parlando.terminate();
    parlando.waitForFinished(10000);
    return round;
}

void Report(const char* side, const std::vector<Round>& rounds)
{
    std::vector<double> open, longest, before, after, peak;
    for (const Round& r : rounds) {
        open.push_back(r.openMs);
        longest.push_back(r.longestMs);
        before.push_back(r.rssBefore);
        after.push_back(r.rssAfter);
        peak.push_back(r.peak);
    }
    std::printf("open_flood %s, medians of %zu: Open answered after %.0f ms, longest MPRIS answer %.0f ms, "
                "memory %.0f MB before, %.0f MB after, peak %.0f MB\n",
                side, rounds.size(), Median(open), Median(longest), Median(before), Median(after), Median(peak));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long count = ArgOr(argc, argv, "--uris", 2500000L);
    const int rounds = ArgOr(argc, argv, "--rounds", 3);
    QString before;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--before")
            before = QString::fromLocal8Bit(argv[i + 1]);

    // A short name: an array is limited to 64 MiB, and 2.5 million URIs of
    // "file:///tmp/XXXXXX" (24 bytes each in the message) fit in it.
    char name[] = "/tmp/XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, std::string(44, '\0').data(), 44) != 44) {
        std::perror("open_flood: mkstemp");
        return 1;
    }
    close(fd);
    const std::string uri = std::string("file://") + name;

    std::vector<Round> mine, theirs;
    for (int i = 0; i < rounds; ++i) {
        for (int side = 0; side < (before.isEmpty() ? 1 : 2); ++side) {
            const bool isBefore = side == 1;
            const Round r = RunRound(isBefore ? before : QStringLiteral(PARLANDO_PATH), uri, count);
            std::printf("open_flood: %s round %d, %ld URIs: Open %s after %.0f ms; longest MPRIS answer %.0f ms%s; "
                        "memory %.0f MB before, %.0f MB after, peak %.0f MB\n",
                        isBefore ? "before" : "this build", i + 1, count, r.answer.c_str(), r.openMs, r.longestMs,
                        r.ok ? "" : " (a call failed or the program ended)", r.rssBefore, r.rssAfter, r.peak);
            std::fflush(stdout);
            (isBefore ? theirs : mine).push_back(r);
        }
    }
    Report("this build", mine);
    if (!theirs.empty()) {
        Report("before", theirs);
        std::vector<double> a, b;
        for (const Round& r : mine)
            a.push_back(r.longestMs);
        for (const Round& r : theirs)
            b.push_back(r.longestMs);
        std::printf("open_flood: longest MPRIS answer, before / this build = %.1f\n",
                    Median(b) / std::max(1.0, Median(a)));
    }
    unlink(name);
    return 0;
}
