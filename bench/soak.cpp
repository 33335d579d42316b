// Soak run of the real program (on demand, not a test): random item changes,
// slider clicks, pauses and MPRIS calls over short and long Ogg, WAV, MP3 and
// video files, with the sound server restarted on the way. It ends early,
// with the program's last words, when the program dies or stops answering.
//
//   scripts/sound-server.sh start DIR; export what it prints; PARLANDO_SOUND_DIR=DIR
//   build/bench/soak [--minutes 60] [--restarts 2] [--seed N] [--no-video]
//
// --no-video leaves the video files out (to tell a fault of the videos'
// picture from one of the sound players).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dialog_template.h"
#include "app/single_instance.h"
#include "bench_args.h"
#include "bench_process.h"
#include "desktop/session_bus.h"
#include "fixtures/play/ogg_fixtures.h"

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.parlando");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Used both as the D-Bus call timeout and as the limit on a call's measured time, and also bounds
// how long each xdotool run is waited for.
constexpr int kCallMs = 5000;  // a call that takes longer counts as a hang

// True only when the program exits normally with code 0 within `ms`; failing to start or still
// running at the deadline both give false.
bool Run(const QString& program, const QStringList& args, int ms = 120000)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(ms) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// For 4 s and 90 s it writes an Ogg through the fixtures, then has ffmpeg make a 550 Hz sine as
// WAV and MP3 and an AVI with a test picture and that sine as PCM sound. It stops at the first
// failure, with the files made so far already in `files`. With videos the list gets 8 files,
// without them 6.
bool MakeFiles(const std::string& dir, bool videos, std::vector<std::string>& files)
{
    for (int seconds : {4, 90}) {
        oggfix::OggSpec spec;
        // 44100 frames a second: 4 s gives 176400 frames, 90 s gives 3969000.
        spec.frames = 44100L * seconds;
        const std::string ogg = dir + "/tone" + std::to_string(seconds) + ".ogg";
        if (!oggfix::WriteFile(ogg, oggfix::EncodeOgg(spec)))
            return false;
        files.push_back(ogg);
        const QString length = QString::number(seconds);
        const QString base = QString::fromStdString(dir + "/tone" + std::to_string(seconds));
        // The lavfi sine source at 44.1 kHz, lasting `length` seconds, shared by all three ffmpeg
        // runs.
        const QStringList lavfiSine = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("sine=frequency=550:sample_rate=44100:duration=") + length};
        // -y overwrites earlier files and -nostdin keeps ffmpeg from reading the terminal.
        const QStringList quiet = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-nostdin"), QStringLiteral("-y")};
        if (!Run(QStringLiteral("ffmpeg"), quiet + lavfiSine + QStringList{base + QStringLiteral(".wav")}) ||
            !Run(QStringLiteral("ffmpeg"), quiet + lavfiSine + QStringList{base + QStringLiteral(".mp3")}) ||
            !Run(QStringLiteral("ffmpeg"),
                 quiet +
                     QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=s=320x240:r=25:d=") + length} +
                     lavfiSine +
                     QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                                 QStringLiteral("pcm_s16le"), base + QStringLiteral(".avi")}))
            return false;
        // Without videos the AVI is still made, only left out of the list.
        for (const char* ending : {".wav", ".mp3", ".avi"})
            if (videos || std::string(ending) != ".avi")
                files.push_back(base.toStdString() + ending);
    }
    return true;
}

// Looks the id up in the main dialog's template and turns its dialog units into pixels, so clicks
// land where the window lays that control out; an unknown id gives an empty rectangle.
QRect Rect(int id)
{
    for (const ControlSpec& spec : MainDialogTemplate().controls)
        if (spec.id == id)
            return DialogUnitsToPixels(spec.x, spec.y, spec.cx, spec.cy);
    return {};
}

QPoint Centre(int id)
{
    return Rect(id).center();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double minutes = ArgOr(argc, argv, "--minutes", 60.0);
    const int restarts = ArgOr(argc, argv, "--restarts", 2);
    // The seed is printed at the start, so a run can be repeated with --seed.
    const unsigned seed = ArgOr(argc, argv, "--seed", static_cast<unsigned>(std::random_device{}()));
    const bool videos = !HasFlag(argc, argv, "--no-video");
    const QByteArray soundDir = qgetenv("PARLANDO_SOUND_DIR");
    // The sound server's folder and PULSE_SERVER are both needed: the restarts go through
    // scripts/sound-server.sh with that folder.
    if (minutes <= 0 || soundDir.isEmpty() || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "usage: soak [--minutes 60] [--restarts 2] [--seed N] [--no-video], with the sound server of "
                             "scripts/sound-server.sh (its exports, and PARLANDO_SOUND_DIR=its folder)\n");
        return 2;
    }
    // An empty path means the work folder could not be made.
    const std::string dir = MakeWorkDir(std::filesystem::temp_directory_path().string(), "parlando-soak");
    std::vector<std::string> files;
    if (dir.empty() || !MakeFiles(dir, videos, files)) {
        std::fprintf(stderr, "soak: could not make the files (ffmpeg with lavfi, libmp3lame)\n");
        return 1;
    }
    // StartXvfb gives the display number, negative on failure, and fills in the pid that is killed
    // at the end.
    pid_t xvfb = -1;
    const int display = StartXvfb(xvfb);
    PrivateSessionBus bus;
    if (display < 0 || bus.Address().isEmpty()) {
        std::fprintf(stderr, "soak: Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    const QString xDisplay = QStringLiteral(":%1").arg(display);
    QProcessEnvironment env = EnvironmentWithBus(bus.Address());
    // A real X window on the Xvfb display, so that xdotool can find it and click in it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xDisplay);

    QProcess parlando;
    parlando.setProcessEnvironment(env);
    parlando.setProcessChannelMode(QProcess::SeparateChannels);
    // Its error output goes to a log in the work folder, which is kept when the run fails.
    parlando.setStandardErrorFile(QString::fromStdString(dir + "/parlando.log"));
    parlando.setStandardOutputFile(QProcess::nullDevice());
    QStringList args;
    // Every file is opened at start, so the list begins with files.size() items, the start value
    // of `listed`.
    for (const std::string& file : files)
        args << QString::fromStdString(file);
    parlando.start(QStringLiteral(PARLANDO_PATH), args);
    QDBusConnection client = bus.Connect();
    QElapsedTimer wait;
    wait.start();
    // Waits at most 30 s for the MPRIS name and goes on even if it never appears.
    while (!client.interface()->isServiceRegistered(kService).value() && wait.elapsed() < 30000)
        QTest::qWait(100);

    std::mt19937 random(seed);
    // A number from 0 to n - 1; n must be above 0.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // False only for a NoReply error or a call taking kCallMs or longer; any other error answered
    // in time counts as answered.
    const auto call = [&](const QString& interface, const QString& method, const QVariantList& arguments,
                          const QString& service, const QString& path) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage answer = client.call(message, QDBus::Block, kCallMs);
        return !(answer.type() == QDBusMessage::ErrorMessage &&
                 answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) &&
               clock.elapsed() < kCallMs;
    };
    const QString xdotool = QStringLiteral("xdotool");
    // xdotool finds the program's visible windows named Parlando, moves the pointer to `at` inside
    // the window found (%1) and presses button 1 `times` times; its result is not checked.
    const auto click = [&](QPoint at, int times) {
        QProcess tool;
        QProcessEnvironment toolEnv = QProcessEnvironment::systemEnvironment();
        toolEnv.insert(QStringLiteral("DISPLAY"), xDisplay);
        tool.setProcessEnvironment(toolEnv);
        tool.start(xdotool, {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(parlando.processId()),
                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("Parlando"),
                             QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"),
                             QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                             QStringLiteral("--repeat"), QString::number(times), QStringLiteral("1")});
        tool.waitForFinished(kCallMs);
    };

    std::printf("soak: %.0f minutes, %d sound server restarts, seed %u, %zu files; load average %s\n", minutes,
                restarts, seed, files.size(), LoadAverage().c_str());
    std::fflush(stdout);
    // 60 minutes give 3600000 ms.
    const qint64 totalMs = static_cast<qint64>(minutes * 60000.0);
    int restartsDone = 0, listed = static_cast<int>(files.size()), actions = 0, hangs = 0;
    QElapsedTimer clock;
    clock.start();
    const QString appName = QStringLiteral("org.example.Parlando");
    const QString appPath = QStringLiteral("/org/example/Parlando");
    while (clock.elapsed() < totalMs && parlando.state() == QProcess::Running) {
        // Restarts are spread evenly: with 2 over 60 minutes, the first comes after 20 minutes
        // (totalMs * 1 / 3) and the second after 40.
        if (restartsDone < restarts && clock.elapsed() > totalMs * (restartsDone + 1) / (restarts + 1)) {
            ++restartsDone;
            std::printf("soak: %.1f min: restarting the sound server\n", static_cast<double>(clock.elapsed()) / 60000.0);
            std::fflush(stdout);
            // Stop, 3 s of silence, start; the script path is relative, so it is found from the
            // working directory, and both results are ignored.
            Run(QStringLiteral("scripts/sound-server.sh"), {QStringLiteral("stop"), QString::fromLatin1(soundDir)});
            QTest::qWait(3000);
            Run(QStringLiteral("scripts/sound-server.sh"), {QStringLiteral("start"), QString::fromLatin1(soundDir)});
        }
        bool answered = true;
        // Cases 0 to 7 each come up one time in ten; the default, GetAll, two in ten.
        switch (pick(10)) {
        case 0:  // another item, as a double-click would play it (the list is emptied before it is full)
            // After 90 items the control 1046 is clicked once and the count starts over.
            if (listed >= 90) {
                click(Centre(1046), 1);
                listed = 0;
            }
            answered = call(QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"),
                            {QStringList{FileUriFromPath(files[static_cast<std::size_t>(pick(static_cast<int>(files.size())))])},
                             QVariantMap()},
                            appName, appPath);
            ++listed;
            break;
        case 1: {  // the slider
            const QRect slider = Rect(1045);
            // x runs from left + 4 to right - 4 (with width 200, left + 4 to left + 195), so
            // clicks stay off the slider's ends, at its vertical centre.
            click(QPoint(slider.left() + 4 + pick(slider.width() - 8), slider.center().y()), 1);
            break;
        }
        case 2: click(Centre(1042), 1); break;  // "재생/일시정지"
        case 3: answered = call(kPlayer, QStringLiteral("PlayPause"), {}, kService, kPath); break;
        case 4: answered = call(kPlayer, QStringLiteral("Stop"), {}, kService, kPath); break;
        case 5: answered = call(kPlayer, QStringLiteral("Play"), {}, kService, kPath); break;
        case 6:
            // MPRIS Seek takes microseconds: the offset lies between -10 s and just under +10 s.
            answered = call(kPlayer, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(pick(20000000) - 10000000))},
                            kService, kPath);
            break;
        case 7:
            answered = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                            {kPlayer, QStringLiteral("Volume"),
                             QVariant::fromValue(QDBusVariant(static_cast<double>(pick(101)) / 100.0))},
                            kService, kPath);
            break;
        default:
            answered = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {kPlayer},
                            kService, kPath);
            break;
        }
        ++actions;
        if (!answered) {
            ++hangs;
            std::printf("soak: %.1f min: a call was not answered within %d ms\n",
                        static_cast<double>(clock.elapsed()) / 60000.0, kCallMs);
        }
        // 200 to 1499 ms between actions.
        QTest::qWait(200 + pick(1300));
    }
    // The loop also ends early when the program stops running, so this tells an early end from a
    // full run.
    const bool died = parlando.state() != QProcess::Running;
    std::printf("soak: %.1f minutes, %d actions, %d restarts, %d unanswered calls; the program %s\n",
                static_cast<double>(clock.elapsed()) / 60000.0, actions, restartsDone, hangs,
                died ? "DIED" : "ran throughout");
    if (died)
        std::printf("soak: exit status %d (%s); its log: %s/parlando.log\n", parlando.exitCode(),
                    parlando.exitStatus() == QProcess::CrashExit ? "crashed" : "normal exit", dir.c_str());
    parlando.terminate();
    parlando.waitForFinished(10000);
    kill(xvfb, SIGTERM);
    // The work folder, with the program's log, is kept when the program died or a call hung.
    if (!died && hangs == 0)
        std::filesystem::remove_all(dir);
    return died || hangs > 0 ? 1 : 0;
}
