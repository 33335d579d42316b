// The media keys and the desktop's sound menu: the real program on a private
// session bus and the test sound server, asked and driven over MPRIS 2 while
// its Ogg player plays; files handed to it play, the first of them at once.
#include <QAudioDevice>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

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

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.parlando");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int kWaitMs = 15000;
constexpr long long kSecond = 1000000;  // MPRIS counts microseconds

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
    QStringList statuses;
    QList<QVariantMap> metadata;

public slots:
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface != kPlayer)
            return;
        if (changed.contains(QStringLiteral("PlaybackStatus")))
            statuses << changed.value(QStringLiteral("PlaybackStatus")).toString();
        if (changed.contains(QStringLiteral("Metadata")))
            metadata << AsMap(changed.value(QStringLiteral("Metadata")));
    }
};

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty())
            << "no output device: start scripts/sound-server.sh and export what it prints";
        ASSERT_FALSE(bus.Address().isEmpty()) << "no dbus-daemon";
        ASSERT_TRUE(dir.isValid());
        folder = QDir(dir.path()).canonicalPath().toStdString();
        client = bus.Connect();
    }

    // A tone of `hz` with `title` in its TITLE tag (none when empty).
    std::string MakeOgg(const char* name, const std::string& title, int seconds, double hz)
    {
        // Stereo at 44.1 kHz: the player's queue then holds 1.5 s, not more.
        oggfix::OggSpec spec;
        spec.frames = 44100L * seconds;
        spec.title = title;
        spec.signal = [hz](int, long frame) {
            return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(frame) / 44100.0));
        };
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(oggfix::WriteFile(path, oggfix::EncodeOgg(spec)));
        return path;
    }

    // Starts the program with `args` and waits for its player on the bus.
    void StartParlando(const QStringList& args)
    {
        program = std::make_unique<ChildProgram>(QStringLiteral(PARLANDO_PATH), args, dir.path(),
                                                 EnvironmentWithBus(bus.Address()));
        ASSERT_TRUE(WaitFor([&] { return client.interface()->isServiceRegistered(kService).value(); }, kWaitMs))
            << program->ErrorOutput();
        ASSERT_TRUE(client.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), &watcher,
                                   SLOT(Changed(QString, QVariantMap, QStringList))));
    }

    QVariant Get(const QString& interface, const char* name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << QString::fromLatin1(name);
        const QDBusMessage reply = client.call(get, QDBus::Block, kWaitMs);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }
    QString Status() { return Get(kPlayer, "PlaybackStatus").toString(); }
    qlonglong Position() { return Get(kPlayer, "Position").toLongLong(); }
    QVariantMap Metadata() { return AsMap(Get(kPlayer, "Metadata")); }

    QDBusMessage Call(const char* method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kPlayer, QString::fromLatin1(method));
        call.setArguments(args);
        return client.call(call, QDBus::Block, kWaitMs);
    }

    bool StatusBecomes(const char* status)
    {
        return WaitFor([&] { return Status() == QLatin1String(status); }, kWaitMs);
    }

    PrivateSessionBus bus;
    QTemporaryDir dir;
    std::string folder;
    QDBusConnection client{QString()};
    ChangeWatcher watcher;
    std::unique_ptr<ChildProgram> program;
};

TEST_F(MprisTest, FirstStartPlaysItsFileAndAnswersTheSoundMenu)
{
    const std::string song = MakeOgg("song.ogg", "봄날 #1", 20, 440.0);
    StartParlando({QStringLiteral("song.ogg")});

    EXPECT_EQ(Get(kRoot, "Identity").toString(), QStringLiteral("Parlando"));
    EXPECT_EQ(Get(kRoot, "DesktopEntry").toString(), QString::fromLatin1(DesktopAppId));
    EXPECT_TRUE(Get(kRoot, "CanRaise").toBool());
    EXPECT_EQ(Get(kRoot, "SupportedUriSchemes").toStringList(), QStringList{QStringLiteral("file")});
    // The same types as the desktop entry opens.
    QFile entry(QStringLiteral(PARLANDO_SOURCE_DIR "/packaging/parlando.desktop.in"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList entryTypes;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MimeType=")))
            entryTypes = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(Get(kRoot, "SupportedMimeTypes").toStringList(), entryTypes);
    EXPECT_TRUE(Get(kPlayer, "CanPlay").toBool());
    EXPECT_TRUE(Get(kPlayer, "CanPause").toBool());
    EXPECT_TRUE(Get(kPlayer, "CanControl").toBool());
    EXPECT_FALSE(Get(kPlayer, "CanSeek").toBool());
    EXPECT_FALSE(Get(kPlayer, "CanGoNext").toBool());

    // The command line's file plays without a press of anything.
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    const QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("봄날 #1"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:url")).toString(), FileUriFromPath(song));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 20 * kSecond);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).userType(), qMetaTypeId<QDBusObjectPath>());

    const qlonglong start = Position();
    ASSERT_TRUE(WaitFor([&] { return Position() >= start + 3 * kSecond; }, kWaitMs)) << "the position advances";

    // Paused with dbus-send, as a desktop's media key would do it.
    const qsizetype toldBefore = watcher.statuses.size();
    QProcess send;
    send.setProcessEnvironment(EnvironmentWithBus(bus.Address()));
    send.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                             QStringLiteral("--dest=") + kService, kPath,
                                             kPlayer + QStringLiteral(".PlayPause")});
    ASSERT_TRUE(send.waitForFinished(kWaitMs));
    EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Paused"));
    const qlonglong paused = Position();
    QTest::qWait(1500);
    EXPECT_EQ(Position(), paused) << "the position holds while paused";

    EXPECT_EQ(Call("PlayPause").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    EXPECT_TRUE(WaitFor([&] { return Position() > paused; }, kWaitMs)) << "and goes on from there";
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Playing")) << "Play while playing changes nothing";

    EXPECT_EQ(Call("Stop").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    // The old file's last position stands until the new start's first block.
    EXPECT_TRUE(WaitFor(
        [&] {
            const qlonglong now = Position();
            return now > 0 && now < paused;
        },
        kWaitMs))
        << "after a stop the file plays from its start";

    EXPECT_TRUE(WaitFor([&] { return watcher.statuses.size() >= toldBefore + 4; }, kWaitMs));
    EXPECT_EQ(watcher.statuses.mid(toldBefore),
              (QStringList{QStringLiteral("Paused"), QStringLiteral("Playing"), QStringLiteral("Stopped"),
                           QStringLiteral("Playing")}));
}

TEST_F(MprisTest, HandedOverFilesPlayTheFirstAtOnce)
{
    MakeOgg("first.ogg", "처음", 20, 440.0);
    const std::string second = MakeOgg("second.ogg", "", 12, 660.0);
    MakeOgg("third.ogg", "셋째", 3, 550.0);
    StartParlando({QStringLiteral("first.ogg")});
    ASSERT_TRUE(StatusBecomes("Playing")) << program->ErrorOutput();
    const QVariant firstId = Metadata().value(QStringLiteral("mpris:trackid"));

    SpeakerRecording speaker(folder + "/speaker.raw");
    ASSERT_TRUE(speaker.Start());
    const qsizetype toldBefore = watcher.metadata.size();
    ChildProgram later(QStringLiteral(PARLANDO_PATH), {QStringLiteral("second.ogg"), QStringLiteral("third.ogg")},
                       dir.path(), EnvironmentWithBus(bus.Address()));
    const ProgramRun run = later.Finish(kWaitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // Without a TITLE tag the file's name is its title.
    ASSERT_TRUE(WaitFor(
        [&] {
            return watcher.metadata.size() > toldBefore &&
                   watcher.metadata.last().value(QStringLiteral("xesam:title")) != QStringLiteral("처음");
        },
        kWaitMs));
    const QVariantMap told = watcher.metadata.last();
    EXPECT_EQ(told.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("second.ogg"));
    EXPECT_EQ(told.value(QStringLiteral("xesam:url")).toString(), FileUriFromPath(second));
    EXPECT_EQ(told.value(QStringLiteral("mpris:length")).toLongLong(), 12 * kSecond);
    EXPECT_NE(told.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              firstId.value<QDBusObjectPath>().path());
    EXPECT_EQ(Status(), QStringLiteral("Playing"));

    // The first file's queued sound plays out, then the second is heard.
    QTest::qWait(4500);
    speaker.Stop();
    const std::vector<double> heard = speaker.FirstChannel();
    ASSERT_GE(heard.size(), static_cast<std::size_t>(SpeakerRecording::Rate));
    const std::vector<double> last(heard.end() - SpeakerRecording::Rate / 2, heard.end());
    EXPECT_NEAR(ToneFrequency(last, SpeakerRecording::Rate), 660.0, 3.0);

    // The sound menu's own way in: a file: URI plays; anything else is refused.
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                      QStringLiteral("16"), QString::fromStdString(folder + "/tone.wav"),
                                      QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                                      QStringLiteral("550")});
    ASSERT_TRUE(sox.waitForFinished(kWaitMs) && sox.exitCode() == 0);
    EXPECT_EQ(Call("OpenUri", {FileUriFromPath(folder + "/tone.wav")}).type(), QDBusMessage::ReplyMessage);
    // The media device tells its length once it has loaded the file.
    EXPECT_TRUE(WaitFor(
        [&] {
            const QVariantMap m = watcher.metadata.last();
            return m.value(QStringLiteral("xesam:title")).toString() == QStringLiteral("tone.wav") &&
                   m.value(QStringLiteral("mpris:length")).toLongLong() == 3 * kSecond;
        },
        kWaitMs));
    const QDBusMessage refused = Call("OpenUri", {QStringLiteral("https://example.org/a.ogg")});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
}

}  // namespace

#include "mpris_test.moc"
