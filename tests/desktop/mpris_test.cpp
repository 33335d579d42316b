// The media keys and the desktop's sound menu: the real program on a private
// session bus and the test sound server, asked and driven over MPRIS 2 while
// its Ogg player plays; files handed to it play, the first of them at once.
#include <QAudioDevice>
#include <QBuffer>
#include <QColor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QIODevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>

#include "app/dialog_template.h"
#include "app/single_instance.h"
#include "child_program.h"
#include "fixtures/play/ogg_fixtures.h"
#include "session_bus.h"
#include "support/speaker_recording.h"
#include "support/tone_analysis.h"

// Readable failures: gtest would print a QString as its code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Well-known bus name of the program's player. StartParlando waits for this name to be registered
// before any property is read or any method is called.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.parlando");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
// Player interface: status, position, metadata and the Play, PlayPause, Stop and OpenUri calls.
// ChangeWatcher keeps only changes announced for this interface.
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Limit for every poll, every blocking bus call and every helper process in the suite. A step that
// takes longer fails instead of hanging the run.
constexpr int kWaitMs = 15000;
// Example: a 20 s file must report mpris:length 20 * kSecond, which is 20,000,000.
constexpr long long kSecond = 1000000;  // MPRIS counts microseconds

// A dictionary read through Properties.Get, or carried in PropertiesChanged, can arrive still
// marshalled as a QDBusArgument, so it is demarshalled with qdbus_cast. A value that is already a
// map goes through toMap. An invalid value gives an empty map.
QVariantMap AsMap(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// What the player announced with PropertiesChanged.
class ChangeWatcher : public QObject {
    Q_OBJECT
public:
    // Every PlaybackStatus announced, in the order received. Tests note the size before an action
    // and compare only what came after it.
    QStringList statuses;
    // Every Metadata dictionary announced, newest last. Tests read last() as the current track, so
    // it must not be read before anything has arrived.
    QList<QVariantMap> metadata;

public slots:
    // Connected to PropertiesChanged in StartParlando. The third argument lists invalidated
    // property names and is ignored, so a property that is only invalidated, and not sent with a
    // value, is never recorded here.
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // Changes to the root interface, such as Identity or CanRaise, are not kept.
        if (interface != kPlayer)
            return;
        if (changed.contains(QStringLiteral("PlaybackStatus")))
            statuses << changed.value(QStringLiteral("PlaybackStatus")).toString();
        if (changed.contains(QStringLiteral("Metadata")))
            metadata << AsMap(changed.value(QStringLiteral("Metadata")));
    }
};

// Each test gets its own private session bus, temporary folder and client connection.
// StartParlando is called at most once per test; later files are handed to the same running
// program with OpenUri.
class MprisTest : public ::testing::Test {
protected:
    // Needs an audio output, which the test sound server provides, a running bus daemon and a
    // temporary folder. Any of these missing stops the test before the program starts.
    void SetUp() override
    {
        ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty())
            << "no output device: start scripts/sound-server.sh and export what it prints";
        ASSERT_FALSE(bus.Address().isEmpty()) << "no dbus-daemon";
        ASSERT_TRUE(dir.isValid());
        // Symlinks are resolved, so every path built from folder, and every file URI made from it,
        // is in canonical form. The xesam:url checks compare such URIs directly.
        folder = QDir(dir.path()).canonicalPath().toStdString();
        // Replaces the unconnected default connection with one on the private bus. Every Get and
        // Call below goes through it.
        client = bus.Connect();
    }

    // A tone of `hz` with `title` in its TITLE tag (none when empty).
    std::string MakeOgg(const char* name, const std::string& title, int seconds, double hz)
    {
        // Stereo at 44.1 kHz: the player's queue then holds 1.5 s, not more.
        oggfix::OggSpec spec;
        // Frames per channel: 44,100 per second, so 20 s gives 882,000 frames. The player is then
        // expected to report mpris:length as 20 * kSecond.
        spec.frames = 44100L * seconds;
        spec.title = title;
        // The channel argument is ignored, so both channels carry the same sine. Amplitude 0.5
        // gives an RMS of about 0.354, well above the 0.1 that the volume test demands at full
        // volume. Example: at 440 Hz, frame 100 has phase 2π·440·100/44100 ≈ 6.27 rad.
        spec.signal = [hz](int, long frame) {
            return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(frame) / 44100.0));
        };
        const std::string path = folder + "/" + name;
        // A write failure is recorded, not fatal: the path is still returned and the test goes on
        // to fail later.
        EXPECT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
        return path;
    }

    // Starts the program with `args` and waits for its player on the bus.
    void StartParlando(const QStringList& args, QProcessEnvironment env = {})
    {
        // The default environment only points at the private bus. Callers that pass their own
        // environment build it from EnvironmentWithBus, so the bus address is always set.
        if (env.isEmpty())
            env = EnvironmentWithBus(bus.Address());
        // The working directory is the test folder, so bare file names in args, such as
        // "song.ogg", resolve there.
        program = std::make_unique<ChildProgram>(QStringLiteral(PARLANDO_PATH), args, dir.path(), env);
        // Registration of the MPRIS name is taken as the sign that the program is up. On timeout,
        // the program's stderr is printed.
        ASSERT_TRUE(WaitFor([&] { return client.interface()->isServiceRegistered(kService).value(); }, kWaitMs))
            << program->ErrorOutput();
        // Subscribed only after the name exists, so announcements made before this point are not
        // captured. Tests therefore count from a size they note after the start.
        ASSERT_TRUE(client.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), &watcher,
                                   SLOT(Changed(QString, QVariantMap, QStringList))));
    }

    // Blocking Properties.Get. On an error reply, the failure is recorded and an invalid QVariant
    // is returned. toString, toBool and toLongLong of that give an empty string, false and 0, so
    // later checks fail instead of crashing.
    QVariant Get(const QString& interface, const char* name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << QString::fromLatin1(name);
        const QDBusMessage reply = client.call(get, QDBus::Block, kWaitMs);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The reply's only argument is a variant wrapped as QDBusVariant; it is unwrapped to the
        // property value.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }
    QString Status() { return Get(kPlayer, "PlaybackStatus").toString(); }
    qlonglong Position() { return Get(kPlayer, "Position").toLongLong(); }
    QVariantMap Metadata() { return AsMap(Get(kPlayer, "Metadata")); }

    // Blocking call of a Player method. The whole reply is returned so tests can tell ReplyMessage
    // from ErrorMessage and read errorName.
    QDBusMessage Call(const char* method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kPlayer, QString::fromLatin1(method));
        call.setArguments(args);
        return client.call(call, QDBus::Block, kWaitMs);
    }

    // playerctl, as the desktop's clients drive a player, on the private bus.
    ProgramRun Playerctl(const QStringList& args)
    {
        // Runs with the same private-bus environment as the program, and is limited to this
        // program's player by the --player option.
        ChildProgram tool(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=parlando")} + args,
                          dir.path(), EnvironmentWithBus(bus.Address()));
        // Finish waits up to kWaitMs for the tool to end.
        ProgramRun run = tool.Finish(kWaitMs);
        // Trailing newlines are stripped, so out compares directly with words like "Stopped" or a
        // title.
        while (!run.out.empty() && run.out.back() == '\n')
            run.out.pop_back();
        return run;
    }

    // A 440 Hz tone of `seconds` at half scale, written by sox.
    std::string MakeWav(const char* name, int seconds)
    {
        // sox reads no input (-n) and synthesises a 440 Hz sine at 44.1 kHz, in stereo, 16 bit, at
        // volume 0.5.
        const std::string path = folder + "/" + name;
        QProcess sox;
        sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                          QStringLiteral("16"), QString::fromStdString(path), QStringLiteral("synth"),
                                          QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440"),
                                          QStringLiteral("vol"), QStringLiteral("0.5")});
        // A sox failure is recorded, not fatal; the path is returned either way.
        EXPECT_TRUE(sox.waitForFinished(kWaitMs) && sox.exitCode() == 0);
        return path;
    }

    // ffmpeg with `args`, quietly, in the test's folder.
    bool Ffmpeg(const QStringList& args)
    {
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(dir.path());
        // -y overwrites an existing output, which lets the cover test make next.mp3 twice.
        // -nostdin keeps ffmpeg from reading the test's standard input. Only errors are printed.
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                           QStringLiteral("error"), QStringLiteral("-nostdin"),
                                                           QStringLiteral("-y")} +
                                                   args);
        // Success needs a normal exit with code 0 within the wait. A timeout or a crash counts as
        // failure, and stderr is printed.
        const bool made = ffmpeg.waitForFinished(kWaitMs) && ffmpeg.exitStatus() == QProcess::NormalExit &&
                          ffmpeg.exitCode() == 0;
        EXPECT_TRUE(made) << ffmpeg.readAllStandardError().toStdString();
        return made;
    }

    // A test picture with a tone of `hz`, `seconds` long.
    bool MakeVideo(const char* name, int seconds, int hz = 440)
    {
        const QString length = QString::number(seconds);
        // Two generated inputs, a 320x240 test picture at 25 fps and a sine, each `seconds` long.
        // They are muxed as MPEG-4 video with 16-bit PCM sound.
        return Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=s=320x240:r=25:d=") + length, QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=").arg(hz) + length,
                       QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                       QStringLiteral("pcm_s16le"), QString::fromLatin1(name)});
    }

    // A 30 s MP3 whose ID3 tag holds `cover` as its attached picture.
    // The card's artUrl once it names a file holding `picture` (checked).
    QString ArtUrlHolding(const QByteArray& picture)
    {
        // Polls until artUrl names a local file whose bytes equal `picture`. A URL that still
        // names the previous cover keeps the poll going, so a stale card fails only at the
        // timeout.
        QString art;
        EXPECT_TRUE(WaitFor(
            [&] {
                art = Metadata().value(QStringLiteral("mpris:artUrl")).toString();
                // toLocalFile is empty for a non-file URL or an empty artUrl. Opening an empty
                // name fails, and the poll goes on.
                QFile written(QUrl(art).toLocalFile());
                return written.open(QIODevice::ReadOnly) && written.readAll() == picture;
            },
            kWaitMs))
            << "artUrl " << art.toStdString() << ", " << Status().toStdString();
        return art;
    }

    // cover.png is written in the test folder and left there. ffmpeg copies that PNG stream
    // unchanged (-c:v copy) into an ID3v2.3 attached picture. The test can then compare the card's
    // file byte for byte with cover.png.
    bool MakeCoveredMp3(const char* name, const QImage& cover)
    {
        return cover.save(dir.filePath(QStringLiteral("cover.png")), "PNG") &&
               Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=30"), QStringLiteral("-i"),
                       QStringLiteral("cover.png"), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                       QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-c:v"),
                       QStringLiteral("copy"), QStringLiteral("-id3v2_version"), QStringLiteral("3"),
                       QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), QString::fromLatin1(name)});
    }

    // RMS of what the speaker played during the last of `ms`.
    double HeardLevel(int ms)
    {
        // Records the speaker for `ms`, then keeps only the last half second of the first channel.
        SpeakerRecording speaker(folder + "/level.raw");
        EXPECT_TRUE(speaker.Start());
        QTest::qWait(ms);
        speaker.Stop();
        const std::vector<double> heard = speaker.FirstChannel();
        // Half a second of samples. Only the end of the recording is measured, so a level change
        // still settling at the start does not count.
        const std::size_t window = SpeakerRecording::Rate / 2;
        // Less than half a second recorded gives 0, which the volume test's ASSERT_GT(full, 0.1)
        // then rejects.
        if (heard.size() < window)
            return 0.0;
        double sum = 0.0;
        for (std::size_t i = heard.size() - window; i < heard.size(); ++i)
            sum += heard[i] * heard[i];
        // RMS over the window. A half-scale sine at full volume gives about 0.354; at volume 0.5
        // it should give about 0.177.
        return std::sqrt(sum / static_cast<double>(window));
    }

    // Polls PlaybackStatus through Get, not through the watcher, so a status reached before the
    // subscription still counts.
    bool StatusBecomes(const char* status)
    {
        return WaitFor([&] { return Status() == QLatin1String(status); }, kWaitMs);
    }

    // Declared before client and program, so it is destroyed after them: the program and the
    // connection end while the bus still exists.
    PrivateSessionBus bus;
    QTemporaryDir dir;
    std::string folder;
    // An empty connection name gives an unconnected object; SetUp assigns the real one.
    QDBusConnection client{QString()};
    ChangeWatcher watcher;
    // Declared last, so it is destroyed first, while the folder and the bus still exist.
    std::unique_ptr<ChildProgram> program;
};

TEST_F(MprisTest, FirstStartPlaysItsFileAndAnswersTheSoundMenu)
{
    // 20 s long, so the file is still playing through every pause, stop and restart below.
    const std::string song = MakeOgg("song.ogg", "봄날 #1", 20, 440.0);
    // One file on the command line; the checks below expect it to start without any Play call.
    StartParlando({QStringLiteral("song.ogg")});

    EXPECT_EQ(Get(kRoot, "Identity").toString(), QStringLiteral("Parlando"));
    EXPECT_EQ(Get(kRoot, "DesktopEntry").toString(), QString::fromLatin1(DesktopAppId));
    EXPECT_TRUE(Get(kRoot, "CanRaise").toBool());
    // Only file: URIs are advertised; OpenUri refuses other schemes, as the next test shows.
    EXPECT_EQ(Get(kRoot, "SupportedUriSchemes").toStringList(), QStringList{QStringLiteral("file")});
    // The same types as the desktop entry opens.
    QFile entry(QStringLiteral(PARLANDO_SOURCE_DIR "/packaging/parlando.desktop.in"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList entryTypes;
    // Takes the last MimeType= line. mid(9) skips the nine characters of "MimeType=", and
    // SkipEmptyParts drops the empty piece after a trailing ';'. For example,
    // "MimeType=audio/ogg;audio/x-wav;" gives ["audio/ogg", "audio/x-wav"].
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MimeType=")))
            entryTypes = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(Get(kRoot, "SupportedMimeTypes").toStringList(), entryTypes);
    EXPECT_TRUE(Get(kPlayer, "CanPlay").toBool());
    EXPECT_TRUE(Get(kPlayer, "CanPause").toBool());
    EXPECT_TRUE(Get(kPlayer, "CanControl").toBool());
    EXPECT_TRUE(Get(kPlayer, "CanSeek").toBool());
    // With a single file, there is no next track to go to.
    EXPECT_FALSE(Get(kPlayer, "CanGoNext").toBool());

    // The command line's file plays without a press of anything.
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    const QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("봄날 #1"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:url")).toString(), FileUriFromPath(song));
    // 20 s of frames at 44.1 kHz must be reported as exactly 20,000,000 µs.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 20 * kSecond);
    // The trackid must be sent as an object path, not as a string holding a path.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).userType(), qMetaTypeId<QDBusObjectPath>());

    const qlonglong start = Position();
    // At least 3 s more of playback must be reported within the 15 s limit.
    ASSERT_TRUE(WaitFor([&] { return Position() >= start + 3 * kSecond; }, kWaitMs)) << "the position advances";

    // Paused with dbus-send, as a desktop's media key would do it.
    const qsizetype toldBefore = watcher.statuses.size();
    QProcess send;
    send.setProcessEnvironment(EnvironmentWithBus(bus.Address()));
    // --print-reply makes dbus-send wait for the reply, so the Status read right after it already
    // sees the effect. An error reply gives a nonzero exit code.
    send.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                             QStringLiteral("--dest=") + kService, kPath,
                                             kPlayer + QStringLiteral(".PlayPause")});
    ASSERT_TRUE(send.waitForFinished(kWaitMs));
    EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Paused"));
    // The decoding thread stops at its next block: the block it had in hand
    // is still heard, and shown, a few milliseconds after the reply.
    QTest::qWait(300);
    // Read after the 300 ms settle, so it is the final paused position.
    const qlonglong paused = Position();
    QTest::qWait(1500);
    // 1.5 s later, the position must be unchanged to the microsecond.
    EXPECT_EQ(Position(), paused) << "the position holds while paused";

    EXPECT_EQ(Call("PlayPause").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    // Resuming must move on from the paused position, not restart the file.
    EXPECT_TRUE(WaitFor([&] { return Position() > paused; }, kWaitMs)) << "and goes on from there";
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    // A Play while playing must not announce a second "Playing"; the final comparison of the four
    // statuses would catch one.
    EXPECT_EQ(Status(), QStringLiteral("Playing")) << "Play while playing changes nothing";

    EXPECT_EQ(Call("Stop").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    // Stop resets the position to 0 at once.
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    // The old file's last position stands until the new start's first block.
    EXPECT_TRUE(WaitFor(
        [&] {
            // now > 0 waits past the stale value; now < paused proves the file restarted rather
            // than resumed. Example: if paused is 4 s, a reading of 0.3 s passes and 4.2 s fails.
            const qlonglong now = Position();
            return now > 0 && now < paused;
        },
        kWaitMs))
        << "after a stop the file plays from its start";

    // Exactly Paused, Playing, Stopped, Playing: one announcement per real change, none for the
    // redundant Play.
    EXPECT_TRUE(WaitFor([&] { return watcher.statuses.size() >= toldBefore + 4; }, kWaitMs));
    EXPECT_EQ(watcher.statuses.mid(toldBefore),
              (QStringList{QStringLiteral("Paused"), QStringLiteral("Playing"), QStringLiteral("Stopped"),
                           QStringLiteral("Playing")}));
}

TEST_F(MprisTest, HandedOverFilesPlayTheFirstAtOnce)
{
    // Three different tones (440, 660 and 550 Hz), so the recording shows which file is heard.
    MakeOgg("first.ogg", "처음", 20, 440.0);
    // An empty title writes no TITLE tag, so the file name must become the title.
    const std::string second = MakeOgg("second.ogg", "", 12, 660.0);
    MakeOgg("third.ogg", "셋째", 3, 550.0);
    StartParlando({QStringLiteral("first.ogg")});
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    // Kept to show that the handed-over file gets a different trackid.
    const QVariant firstId = Metadata().value(QStringLiteral("mpris:trackid"));

    // Recording starts before the handover, so the switch falls inside it.
    SpeakerRecording speaker(folder + "/speaker.raw");
    ASSERT_TRUE(speaker.Start());
    const qsizetype toldBefore = watcher.metadata.size();
    // A second start of the program on the same bus, with two files. It must pass them to the
    // running program and exit with 0.
    ChildProgram later(QStringLiteral(PARLANDO_PATH), {QStringLiteral("second.ogg"), QStringLiteral("third.ogg")},
                       dir.path(), EnvironmentWithBus(bus.Address()));
    const ProgramRun run = later.Finish(kWaitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // Without a TITLE tag the file's name is its title.
    ASSERT_TRUE(WaitFor(
        [&] {
            // Waits for a Metadata announcement whose title is no longer the first file's.
            return watcher.metadata.size() > toldBefore &&
                   watcher.metadata.last().value(QStringLiteral("xesam:title")) != QStringLiteral("처음");
        },
        kWaitMs));
    const QVariantMap told = watcher.metadata.last();
    EXPECT_EQ(told.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("second.ogg"));
    EXPECT_EQ(told.value(QStringLiteral("xesam:url")).toString(), FileUriFromPath(second));
    // 12 s of frames gives 12,000,000 µs.
    EXPECT_EQ(told.value(QStringLiteral("mpris:length")).toLongLong(), 12 * kSecond);
    EXPECT_NE(told.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              firstId.value<QDBusObjectPath>().path());
    // The first handed-over file plays at once, without a Play call.
    EXPECT_EQ(Status(), QStringLiteral("Playing"));

    // The first file's queued sound plays out, then the second is heard.
    QTest::qWait(4500);
    speaker.Stop();
    const std::vector<double> heard = speaker.FirstChannel();
    // At least one second must have been recorded before the last half second is cut out.
    ASSERT_GE(heard.size(), static_cast<std::size_t>(SpeakerRecording::Rate));
    // Only the last half second is analysed.
    const std::vector<double> last(heard.end() - SpeakerRecording::Rate / 2, heard.end());
    // Within 3 Hz of 660: the second file, neither the first (440 Hz) nor the third (550 Hz).
    EXPECT_NEAR(ToneFrequency(last, SpeakerRecording::Rate), 660.0, 3.0);

    // The sound menu's own way in: a file: URI plays; anything else is refused.
    QProcess sox;
    // A 3 s, 550 Hz WAV made for OpenUri.
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                      QStringLiteral("16"), QString::fromStdString(folder + "/tone.wav"),
                                      QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                                      QStringLiteral("550")});
    ASSERT_TRUE(sox.waitForFinished(kWaitMs) && sox.exitCode() == 0);
    // OpenUri takes one string argument, a file: URI of an absolute path.
    EXPECT_EQ(Call("OpenUri", {FileUriFromPath(folder + "/tone.wav")}).type(), QDBusMessage::ReplyMessage);
    // The media device tells its length once it has loaded the file.
    EXPECT_TRUE(WaitFor(
        [&] {
            // last() is safe here because the earlier wait already saw at least one announcement.
            const QVariantMap m = watcher.metadata.last();
            return m.value(QStringLiteral("xesam:title")).toString() == QStringLiteral("tone.wav") &&
                   m.value(QStringLiteral("mpris:length")).toLongLong() == 3 * kSecond;
        },
        kWaitMs));
    // Any scheme other than file is refused with an InvalidArgs error reply, not silently ignored.
    const QDBusMessage refused = Call("OpenUri", {QStringLiteral("https://example.org/a.ogg")});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
}

// A WAV file's end is told as the end, and the desktop seeks by time.
TEST_F(MprisTest, WavEndsStoppedAndSeeksByTime)
{
    // Two seconds long, so its end comes well within the wait.
    MakeWav("short.wav", 2);
    const std::string longer = MakeWav("long.wav", 30);
    StartParlando({QStringLiteral("short.wav")});
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    // Polled through playerctl, as a desktop client would see the end of the file.
    ASSERT_TRUE(WaitFor([&] { return Playerctl({QStringLiteral("status")}).out == "Stopped"; }, kWaitMs))
        << "the end of the file is the end of the playing";
    EXPECT_TRUE(watcher.statuses.contains(QStringLiteral("Stopped"))) << "and announced";
    // Stopped at the end, but the item stays playable.
    EXPECT_TRUE(Get(kPlayer, "CanPlay").toBool()) << "the item can play again";

    EXPECT_EQ(Call("OpenUri", {FileUriFromPath(longer)}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(StatusBecomes("Playing"));
    // The length is polled, because the media device reports it only after loading the file.
    ASSERT_TRUE(WaitFor([&] { return Metadata().value(QStringLiteral("mpris:length")).toLongLong() == 30 * kSecond; },
                        kWaitMs));
    // Absolute seek to 10 s. The position read right after must lie in [10 s, 10.5 s).
    EXPECT_EQ(Playerctl({QStringLiteral("position"), QStringLiteral("10")}).exitCode, 0);
    const qlonglong landed = Position();
    EXPECT_GE(landed, 10 * kSecond);
    EXPECT_LT(landed, 10 * kSecond + kSecond / 2) << "at 10 s, not near it";
    // "5-" means 5 s back from the current position, about 10 s, so the result must be within 1 s
    // of 5 s.
    EXPECT_EQ(Playerctl({QStringLiteral("position"), QStringLiteral("5-")}).exitCode, 0);
    EXPECT_LT(std::llabs(Position() - 5 * kSecond), kSecond) << "a relative seek from there";
    // 100 s is past the 30 s length. The position must stay below 7 s, that is near the 5 s it
    // had, rather than jumping to or near the end.
    EXPECT_EQ(Playerctl({QStringLiteral("position"), QStringLiteral("100")}).exitCode, 0);
    EXPECT_LT(Position(), 7 * kSecond) << "past the end is no place to go";
}

// The player's own volume: what the speaker plays gets quieter, the system
// mixer stays; the Ogg player and the media device alike.
TEST_F(MprisTest, VolumeChangesWhatTheSpeakerHears)
{
    MakeOgg("song.ogg", "", 30, 440.0);
    MakeWav("tone.wav", 30);
    // The first pass starts the program with the Ogg file; the second hands the WAV to the same
    // running program with OpenUri.
    for (const char* file : {"song.ogg", "tone.wav"}) {
        SCOPED_TRACE(file);
        if (program == nullptr)
            StartParlando({QString::fromLatin1(file)});
        else
            ASSERT_EQ(Call("OpenUri", {FileUriFromPath(folder + "/" + file)}).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
        // Full volume first, so every pass starts from the same level whatever the previous pass
        // left.
        EXPECT_EQ(Playerctl({QStringLiteral("volume"), QStringLiteral("1.0")}).exitCode, 0);
        // Sound queued at the old volume must play out before the speaker is measured.
        QTest::qWait(2500);  // the Ogg player's queue holds 1.5 s of decoded sound
        const double full = HeardLevel(1000);
        // A level this low means nothing audible was recorded, and the ratio below would mean
        // nothing.
        ASSERT_GT(full, 0.1);
        EXPECT_EQ(Playerctl({QStringLiteral("volume"), QStringLiteral("0.5")}).exitCode, 0);
        // Without a value, playerctl prints the current volume. It must read back as 0.5 within
        // 1e-6.
        EXPECT_NEAR(std::atof(Playerctl({QStringLiteral("volume")}).out.c_str()), 0.5, 1e-6);
        QTest::qWait(2500);
        const double half = HeardLevel(1000);
        // The ratio must be 0.5 ± 0.08, so the volume acts on amplitude. Example: full 0.354 and
        // half 0.177 give 0.5.
        EXPECT_NEAR(half / full, 0.5, 0.08) << full << " then " << half;
    }
}

// The card shows the Vorbis comments' artist and album.
TEST_F(MprisTest, MetadataCarriesArtistAndAlbum)
{
    oggfix::OggSpec spec;
    spec.frames = 44100L * 5;
    spec.title = "제목";
    // Vorbis comments as KEY=value; the title goes through spec.title.
    spec.comments = {"ARTIST=가수 ARTIST", "ALBUM=음반"};
    ASSERT_TRUE(oggfix::WriteFile(folder + "/tagged.ogg", oggfix::EncodeOgg(spec)));
    StartParlando({QStringLiteral("tagged.ogg")});
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}).out, "가수 ARTIST");
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("album")}).out, "음반");
    // xesam:artist is a list of strings, here with a single entry.
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("가수 ARTIST")});

    // An MP3's ID3 tags, as the media device reads them.
    const std::string mp3 = folder + "/song.mp3";
    // Title, artist and album are passed to ffmpeg as metadata for the 5 s MP3.
    ASSERT_TRUE(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=5"), QStringLiteral("-metadata"),
                        QStringLiteral("title=엠피 제목"), QStringLiteral("-metadata"), QStringLiteral("artist=MP3 ARTIST"),
                        QStringLiteral("-metadata"), QStringLiteral("album=MP3 음반"), QString::fromStdString(mp3)}));
    ASSERT_EQ(Call("OpenUri", {FileUriFromPath(mp3)}).type(), QDBusMessage::ReplyMessage);
    // Polled until the title changes, because the tags are known only once the media device has
    // read the file.
    EXPECT_TRUE(WaitFor([&] { return Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).out == "엠피 제목"; },
                        kWaitMs))
        << "the ID3 title, not the file's name";
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}).out, "MP3 ARTIST");
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("album")}).out, "MP3 음반");
}

// An MP3's or an Ogg file's cover goes to the card as its picture's bytes in the
// cache folder; a file changed under the same name shows its new cover.
TEST_F(MprisTest, CoverIsAPictureInTheCache)
{
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QProcessEnvironment env = EnvironmentWithBus(bus.Address());
    // The cache is put inside the test folder, so the art file's location can be checked and is
    // removed with the folder.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    // Two fills give two different covers. The single green pixel makes each picture more than a
    // plain fill.
    QImage cover(64, 48, QImage::Format_RGB32);
    for (const QColor colour : {QColor(200, 30, 90), QColor(10, 20, 250)}) {
        SCOPED_TRACE(colour.name().toStdString());
        cover.fill(colour);
        cover.setPixel(5, 7, qRgb(0, 255, 0));
        // Made beside and renamed over the old one, as a tag editor saves.
        ASSERT_TRUE(MakeCoveredMp3("next.mp3", cover));
        // rename replaces covered.mp3 in one step. The second pass then opens the same name with
        // different content and must see the new picture, not the one cached for that name.
        ASSERT_EQ(std::rename((folder + "/next.mp3").c_str(), (folder + "/covered.mp3").c_str()), 0);
        // The first pass starts the program with the cache environment; the second reopens the
        // file in the same program.
        if (program == nullptr)
            StartParlando({QStringLiteral("covered.mp3")}, env);
        else
            ASSERT_EQ(Call("OpenUri", {FileUriFromPath(folder + "/covered.mp3")}).type(), QDBusMessage::ReplyMessage);
        // The PNG that MakeCoveredMp3 copied unchanged into the tag; the card's file must hold
        // exactly these bytes.
        QFile png(dir.filePath(QStringLiteral("cover.png")));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        const QString art = ArtUrlHolding(png.readAll());
        // The art file must lie under the cache folder given in XDG_CACHE_HOME.
        EXPECT_TRUE(QUrl(art).toLocalFile().startsWith(cache + QLatin1Char('/'))) << art.toStdString();
    }

    // An Ogg file's picture comes from its comments.
    cover.fill(QColor(20, 160, 40));
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded in memory and then stored as a picture comment in the Ogg file.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && cover.save(&buffer, "PNG"));
    oggfix::OggSpec spec;
    spec.frames = 44100L * 5;
    spec.comments = {oggfix::PictureComment(3, "image/png", png.toStdString())};
    ASSERT_TRUE(oggfix::WriteFile(folder + "/covered.ogg", oggfix::EncodeOgg(spec)));
    ASSERT_EQ(Call("OpenUri", {FileUriFromPath(folder + "/covered.ogg")}).type(), QDBusMessage::ReplyMessage);
    // The returned URL is not needed; the checks inside ArtUrlHolding are the test.
    ArtUrlHolding(png);
}

// A video's end is the end of the playing, as a sound file's is; the next
// play shows it again from its start.
TEST_F(MprisTest, VideoEndsStopped)
{
    // A two-second video with sound, so its end comes well within the wait.
    ASSERT_TRUE(MakeVideo("short.avi", 2));
    StartParlando({QStringLiteral("short.avi")});
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return Playerctl({QStringLiteral("status")}).out == "Stopped"; }, kWaitMs))
        << "the end of the video is the end of the playing";
    EXPECT_TRUE(watcher.statuses.contains(QStringLiteral("Stopped"))) << "and announced";
    // Play after the end must start the video again.
    EXPECT_EQ(Playerctl({QStringLiteral("play")}).exitCode, 0);
    EXPECT_TRUE(StatusBecomes("Playing"));
    // Played again, the video must end again as before.
    EXPECT_TRUE(WaitFor([&] { return Status() == QLatin1String("Stopped"); }, kWaitMs)) << "and ends again";
}

// Whatever a program on the bus sends, the window goes on answering: a
// named pipe is not opened, and nothing to play opens no box.
TEST_F(MprisTest, TheDoorCannotHangTheWindow)
{
    // Started with no files, so there is nothing to play.
    StartParlando({});
    EXPECT_FALSE(Get(kPlayer, "CanPlay").toBool()) << "nothing to play";
    // The media keys call the player whatever CanPlay says (playerctl refuses).
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call("PlayPause").type(), QDBusMessage::ReplyMessage);
    // Both calls together must answer within 3 s.
    EXPECT_LT(clock.elapsed(), 3000) << "returns at once (a box inside the call would hold it 25 s)";
    // With nothing to play, the status stays Stopped.
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));

    // A named pipe with an .ogg name. Opening a FIFO for reading blocks until a writer appears, so
    // a program that tried to open it would hang.
    const std::string fifo = folder + "/pipe.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    QProcess gdbus;
    gdbus.setProcessEnvironment(EnvironmentWithBus(bus.Address()));
    clock.restart();
    // Calls Application.Open on the program's single-instance object with an array of one URI and
    // empty platform data, as a file manager would.
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QString::fromLatin1(DesktopAppId), QStringLiteral("--object-path"),
                 SingleInstance::ObjectPath(QString::fromLatin1(DesktopAppId)), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.Application.Open"),
                 QStringLiteral("['") + FileUriFromPath(fifo) + QStringLiteral("']"), QStringLiteral("{}")});
    ASSERT_TRUE(gdbus.waitForFinished(kWaitMs));
    EXPECT_LT(clock.elapsed(), 3000);
    // An error reply gives a nonzero exit code from gdbus.
    EXPECT_NE(gdbus.exitCode(), 0) << "the pipe is named as left out";
    // The error text must name the file that was refused.
    EXPECT_NE(gdbus.readAllStandardError().indexOf("pipe.ogg"), -1);
    clock.restart();
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    // Measured from the restart just above: one property read must be answered within a second
    // after the refused Open.
    EXPECT_LT(clock.elapsed(), 1000) << "the next call is answered within a second";
    EXPECT_FALSE(Get(kPlayer, "CanPlay").toBool()) << "the pipe did not come in";
}

// On a real X display: the window is an ordinary top-level window (not
// modal to nothing), and a Play with nothing to play opens no box.
TEST_F(MprisTest, OnXTheWindowIsNotModalAndPlayWithNothingOpensNoBox)
{
    // Runs only when a display is named in PARLANDO_TEST_DISPLAY; otherwise it is skipped, not
    // failed.
    const QString display = qEnvironmentVariable("PARLANDO_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no X display (PARLANDO_TEST_DISPLAY)";
    QProcessEnvironment env = EnvironmentWithBus(bus.Address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    // Runs an X tool in the program's environment and returns its standard output.
    const auto x = [&](const QString& tool, const QStringList& args) {
        ChildProgram run(tool, args, dir.path(), env);
        return run.Finish(kWaitMs).out;
    };
    // xdotool lists the ids of visible windows whose name matches the regular expression ".", one
    // per line; the list is split into ids.
    const auto visibleWindows = [&] {
        return QString::fromStdString(
                   x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral(".")}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    MakeWav("tone.wav", 30);
    StartParlando({QStringLiteral("tone.wav")}, env);
    QStringList windows;
    // The assignment inside the condition keeps the last non-empty list for the checks below.
    ASSERT_TRUE(WaitFor([&] { return !(windows = visibleWindows()).isEmpty(); }, kWaitMs)) << program->ErrorOutput();
    // Exactly one visible window is expected at this point.
    ASSERT_EQ(windows.size(), 1);
    const std::string props = x(QStringLiteral("xprop"), {QStringLiteral("-id"), windows.first(),
                                                          QStringLiteral("_NET_WM_STATE"),
                                                          QStringLiteral("_NET_WM_WINDOW_TYPE")});
    // The window must not be marked modal in its state...
    EXPECT_EQ(props.find("_NET_WM_STATE_MODAL"), std::string::npos) << props;
    // ...and must be of the normal window type.
    EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << props;

    // After a WAV, with the list emptied by "목록제거": nothing to play.
    ASSERT_TRUE(StatusBecomes("Playing"));
    EXPECT_EQ(Call("Stop").type(), QDBusMessage::ReplyMessage);
    // The centre of a rectangle given in dialog units, converted to pixels. xdotool clicks there
    // relative to the window.
    const QPoint clear = DialogUnitsToPixels(386, 317, 45, 15).center();
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), windows.first(),
                                  QString::number(clear.x()), QString::number(clear.y()), QStringLiteral("click"),
                                  QStringLiteral("1")});
    // Polled until CanPlay turns false, which shows that the click emptied the list.
    ASSERT_TRUE(WaitFor([&] { return !Get(kPlayer, "CanPlay").toBool(); }, kWaitMs)) << "the list is empty";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    // The call must return quickly, as it does with no window.
    EXPECT_LT(clock.elapsed(), 3000);
    QTest::qWait(1000);
    // One second later the window list must be unchanged: no new window opened.
    EXPECT_EQ(visibleWindows(), windows) << "no message box";

    // Brought forward with the time of the user's action from the desktop's
    // startup id, which the window manager weighs against focus stealing.
    QDBusMessage activate = QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopAppId), SingleInstance::ObjectPath(QString::fromLatin1(DesktopAppId)),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    // The startup id ends in _TIME4242. The poll below waits for the window's _NET_WM_USER_TIME to
    // read 4242, the time taken from it.
    activate << QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("files-1234-x_TIME4242")}};
    EXPECT_EQ(client.call(activate, QDBus::Block, kWaitMs).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitFor(
        [&] {
            return x(QStringLiteral("xprop"), {QStringLiteral("-id"), windows.first(), QStringLiteral("_NET_WM_USER_TIME")})
                       .find("= 4242") != std::string::npos;
        },
        kWaitMs));
}

// Without a sound server a video's sound has nowhere to go: its picture
// plays on its own clock, and the program lives on.
TEST_F(MprisTest, VideoWithSoundPlaysWithoutASoundServer)
{
    ASSERT_TRUE(MakeVideo("clip.avi", 8));
    QProcessEnvironment env = EnvironmentWithBus(bus.Address());
    // The socket path lies in the test folder and is never created, so no sound server can be
    // reached.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server")));
    StartParlando({QStringLiteral("clip.avi")}, env);
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    // The reported position must reach 3 s, which shows that playback advances with no sound
    // output.
    EXPECT_TRUE(WaitFor([&] { return Position() >= 3 * kSecond; }, kWaitMs)) << "the picture's clock runs";
    // The program must still be running one second later.
    EXPECT_TRUE(program->StillRunsAfter(1000)) << program->ErrorOutput();
}

// A sound server of the test's own, driven with the project's script, and
// stopped with the test.
class PrivateSoundServer {
public:
    // m_Dir is the folder the script is given for this server.
    explicit PrivateSoundServer(QString dir) : m_Dir(std::move(dir)) {}
    // The server is stopped whenever the object goes out of scope, even after a failed assertion.
    // The result of the stop is ignored.
    ~PrivateSoundServer() { Run("stop"); }
    // Not copyable: a copy would run the stop command a second time for the same folder.
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool Run(const char* command)
    {
        QProcess script;
        // The script's stderr goes to the test's output.
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral("/bin/bash"), {QStringLiteral(PARLANDO_SOURCE_DIR "/scripts/sound-server.sh"),
                                                   QString::fromLatin1(command), m_Dir});
        // The script's standard output is not read.
        script.closeReadChannel(QProcess::StandardOutput);
        // Success needs a normal exit with code 0 within the limit.
        return script.waitForFinished(kWaitMs) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }
    // The server's socket lies under runtime/ in m_Dir; this address is handed to the program and
    // to the recording.
    QString Address() const { return QStringLiteral("unix:") + m_Dir + QStringLiteral("/runtime/native"); }

private:
    QString m_Dir;
};

// One row of the parameterised test: its name, and the two script commands that make the server go
// and come back.
struct ServerLoss {
    // Becomes the suffix of the instance's name.
    const char* name;
    const char* gone;
    const char* back;
};

// The fixture with a ServerLoss row as its parameter.
class MprisVideoServerLoss : public MprisTest, public ::testing::WithParamInterface<ServerLoss> {};

// The sound server goes and comes back while a video with sound plays, then
// another video is opened from the desktop: the window answers at once, the
// program lives on, and the second video's sound is heard from the server
// that came back.
TEST_P(MprisVideoServerLoss, NextVideoOpensAndIsHeard)
{
    // Each test gets its own server folder inside the temporary folder.
    PrivateSoundServer server(dir.filePath(QStringLiteral("server")));
    ASSERT_TRUE(server.Run("start"));
    ASSERT_TRUE(MakeVideo("first.avi", 20, 440));
    ASSERT_TRUE(MakeVideo("second.avi", 20, 660));
    QProcessEnvironment env = EnvironmentWithBus(bus.Address());
    env.insert(QStringLiteral("PULSE_SERVER"), server.Address());
    StartParlando({QStringLiteral("first.avi")}, env);
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    // 1.5 s between steps: the video plays, the server goes away, it comes back, and the second
    // video is then opened.
    QTest::qWait(1500);
    ASSERT_TRUE(server.Run(GetParam().gone));
    QTest::qWait(1500);
    ASSERT_TRUE(server.Run(GetParam().back));
    QTest::qWait(1500);

    QElapsedTimer opening;
    opening.start();
    // OpenUri must reply, and within 3 s, after the server has gone and come back.
    ASSERT_EQ(Call("OpenUri", {FileUriFromPath(folder + "/second.avi")}).type(), QDBusMessage::ReplyMessage)
        << "the window hangs; " << program->ErrorOutput();
    EXPECT_LT(opening.elapsed(), 3000);
    EXPECT_TRUE(WaitFor(
        [&] {
            // The metadata must name the second video once it is loaded.
            return Metadata().value(QStringLiteral("xesam:url")).toString() == FileUriFromPath(folder + "/second.avi");
        },
        kWaitMs));
    EXPECT_EQ(Status(), QStringLiteral("Playing"));

    // Heard on the private server's speaker: the second video's tone.
    const QByteArray shared = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.Address().toUtf8());
    SpeakerRecording heard(dir.filePath(QStringLiteral("speaker.raw")).toStdString());
    const bool recording = heard.Start();
    qputenv("PULSE_SERVER", shared);
    // A recording that cannot start from the server that came back fails here.
    ASSERT_TRUE(recording) << "no sound after the server came back";
    QTest::qWait(1500);
    heard.Stop();
    // Within 5 Hz of 660, the second video's tone, not the first's 440.
    EXPECT_NEAR(ToneFrequency(heard.FirstChannel(), SpeakerRecording::Rate), 660.0, 5.0);
    // The program must still be running half a second later.
    EXPECT_TRUE(program->StillRunsAfter(500)) << program->ErrorOutput();
}

// One instance per kind of loss: the server fully restarted, or only its socket removed and
// restored. The lambda names each instance after its row, e.g. .../Restarted.
INSTANTIATE_TEST_SUITE_P(Losses, MprisVideoServerLoss,
                         ::testing::Values(ServerLoss{"Restarted", "stop", "start"},
                                           ServerLoss{"SocketGoneAndBack", "socket-off", "socket-on"}),
                         [](const ::testing::TestParamInfo<ServerLoss>& row) { return std::string(row.param.name); });

}  // namespace

#include "mpris_test.moc"
