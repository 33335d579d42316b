// One window per user: a later start hands its files to the running window
// over a private session bus and exits; without a bus every start runs alone.
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/command_line.h"
#include "app/composition_root.h"
#include "app/dialog_fixture.h"
#include "app/dialog_template.h"
#include "app/main_app.h"
#include "app/mpris_player.h"
#include "app/single_instance.h"
#include "child_program.h"
#include "session_bus.h"
#include "widgets/wheel_lock_slider.h"

namespace {

const QString kAppId = QString::fromLatin1(DesktopAppId);
constexpr int kExitMs = 20000;

// --- file: URIs, byte for byte ---

struct UriCase {
    const char* name;
    std::string path;
};

class FileUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(FileUri, CarriesThePathUnchanged)
{
    const QString uri = FileUriFromPath(GetParam().path);
    EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///"))) << uri.toStdString();
    for (QChar c : uri)
        EXPECT_LT(c.unicode(), 128) << uri.toStdString();
    std::string back;
    ASSERT_TRUE(PathFromFileUri(uri, back));
    EXPECT_EQ(back, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Rows, FileUri,
                         ::testing::Values(UriCase{"Plain", "/tmp/a.ogg"},
                                           UriCase{"Hangul", "/home/사용자/노래 1.ogg"},
                                           UriCase{"UriSigns", "/tmp/100% #1?a=b&c.wav"},
                                           UriCase{"NotUtf8", "/tmp/\xff\xfe\xb1.mp3"}),
                         [](const ::testing::TestParamInfo<UriCase>& row) { return std::string(row.param.name); });

struct ForeignUriCase {
    const char* name;
    const char* uri;
    bool isFile;
    std::string path;
};

class DesktopUri : public ::testing::TestWithParam<ForeignUriCase> {};

// What a file manager or another program may send through the same call.
TEST_P(DesktopUri, IsALocalFileOrNothing)
{
    std::string path = "unchanged";
    EXPECT_EQ(PathFromFileUri(QString::fromUtf8(GetParam().uri), path), GetParam().isFile);
    EXPECT_EQ(path, GetParam().isFile ? GetParam().path : std::string("unchanged"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopUri,
    ::testing::Values(ForeignUriCase{"Localhost", "file://localhost/tmp/a.ogg", true, "/tmp/a.ogg"},
                      ForeignUriCase{"FragmentDropped", "file:///tmp/a%20b.ogg#t=10", true, "/tmp/a b.ogg"},
                      ForeignUriCase{"OtherHost", "file://server/share/a.ogg", false, ""},
                      ForeignUriCase{"WebAddress", "https://example.org/a.ogg", false, ""},
                      ForeignUriCase{"RelativeName", "a.ogg", false, ""},
                      ForeignUriCase{"NoPath", "file://", false, ""},
                      ForeignUriCase{"NulByte", "file:///tmp/a%00.ogg", false, ""}),
    [](const ::testing::TestParamInfo<ForeignUriCase>& row) { return std::string(row.param.name); });

// --- starts of the real program against a window of this process ---

QString Parlando()
{
    return QStringLiteral(PARLANDO_PATH);
}

// A running window that only notes what reaches it.
struct NotingWindow : InstanceWindow {
    void OpenFiles(const std::vector<std::string>& paths) override { opened.push_back(paths); }
    int PlaylistRoom() const override { return room; }
    void Raise(const UserAction& action) override
    {
        ++raised;
        actions.push_back(action);
    }
    std::vector<UserAction> actions;
    int room = 100;
    std::vector<std::vector<std::string>> opened;
    int raised = 0;
};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.Address().isEmpty()) << "no dbus-daemon";
        first = std::make_unique<SingleInstance>(bus.Connect(), kAppId);
        ASSERT_EQ(first->Start({}), InstanceRole::First);
        first->Attach(&window);
    }

    PrivateSessionBus bus;
    QTemporaryDir dir;
    NotingWindow window;
    std::unique_ptr<SingleInstance> first;
};

TEST_F(InstanceTest, LaterStartWithoutFilesBringsTheWindowForward)
{
    ChildProgram later(Parlando(), {}, dir.path(), EnvironmentWithBus(bus.Address()));
    const ProgramRun run = later.Finish(kExitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(window.raised, 1);
    EXPECT_TRUE(window.opened.empty());

    // No actions: the desktop is told so, by name, at once.
    QDBusMessage action = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                         QStringLiteral("org.freedesktop.Application"),
                                                         QStringLiteral("ActivateAction"));
    action << QStringLiteral("quit") << QVariantList() << QVariantMap();
    // The window is this process: its event loop runs while the call waits.
    const QDBusMessage answer = bus.Connect().call(action, QDBus::BlockWithGui, kExitMs);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorMessage(), QStringLiteral("No such action: quit"));
}

struct LaunchCase {
    const char* name;
    bool withFile;     // Open; Activate without
    bool onX11;        // the later start on an X display, whose Qt plugin takes DESKTOP_STARTUP_ID away
};

class LaterStartFromALauncher : public InstanceTest, public ::testing::WithParamInterface<LaunchCase> {};

// What the launcher gave the later start for the user's action (an X11
// startup id, a Wayland activation token) reaches the running window's
// Raise, so that the desktop brings it forward.
TEST_P(LaterStartFromALauncher, HandsTheUsersActionToTheWindow)
{
    QProcessEnvironment env = EnvironmentWithBus(bus.Address());
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("files-4242-host-parlando-0_TIME123456"));
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-7f3a"));
    if (GetParam().onX11) {
        const QString display = qEnvironmentVariable("PARLANDO_TEST_DISPLAY");
        if (display.isEmpty())
            GTEST_SKIP() << "no X display (PARLANDO_TEST_DISPLAY)";
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    QStringList args;
    if (GetParam().withFile) {
        const std::string file = QDir(dir.path()).canonicalPath().toStdString() + "/a.ogg";
        std::ofstream(file) << "data";
        args << QString::fromStdString(file);
    }
    ChildProgram later(Parlando(), args, dir.path(), env);
    const ProgramRun run = later.Finish(kExitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(WaitFor([&] { return window.raised > 0; }, kExitMs));
    ASSERT_EQ(window.actions.size(), 1u);
    EXPECT_EQ(window.actions[0].startupId, "files-4242-host-parlando-0_TIME123456");
    EXPECT_EQ(window.actions[0].activationToken, "token-7f3a");
    EXPECT_EQ(window.opened.size(), GetParam().withFile ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Starts, LaterStartFromALauncher,
                         ::testing::Values(LaunchCase{"Activate", false, false}, LaunchCase{"Open", true, false},
                                           LaunchCase{"OpenOnX11", true, true}),
                         [](const ::testing::TestParamInfo<LaunchCase>& row) { return std::string(row.param.name); });

// The desktop's own call carries the ids in platform-data.
TEST_F(InstanceTest, PlatformDataOfActivateReachesRaise)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                           QStringLiteral("org.freedesktop.Application"),
                                                           QStringLiteral("Activate"));
    activate << QVariantMap{{QStringLiteral("activation-token"), QStringLiteral("gnome-shell/Files/1234")}};
    EXPECT_EQ(bus.Connect().call(activate, QDBus::BlockWithGui, kExitMs).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(window.actions.size(), 1u);
    EXPECT_EQ(window.actions[0].activationToken, "gnome-shell/Files/1234");
    EXPECT_EQ(window.actions[0].startupId, "");
}

TEST_F(InstanceTest, LaterStartRunsAloneWhenTheWindowHasClosed)
{
    first->Attach(nullptr);  // the first process is on its way out
    const std::string file = dir.filePath(QStringLiteral("a.ogg")).toStdString();
    std::ofstream(file) << "data";
    ChildProgram later(Parlando(), {QString::fromStdString(file)}, dir.path(), EnvironmentWithBus(bus.Address()));
    EXPECT_TRUE(WaitFor([&] { return later.ErrorOutput().find("새 창을 엽니다") != std::string::npos; }, kExitMs))
        << later.ErrorOutput();
    EXPECT_TRUE(later.StillRunsAfter(1000)) << later.ErrorOutput();
    EXPECT_TRUE(window.opened.empty());
}

TEST_F(InstanceTest, WithoutASessionBusEveryStartRunsAlone)
{
    SingleInstance unconnected(QDBusConnection(QStringLiteral("never connected")), kAppId);
    EXPECT_EQ(unconnected.Start({"/tmp/a.ogg"}), InstanceRole::Alone);

    // The program itself, with a bus address that leads nowhere, while a
    // window runs on the real bus: it opens its own window and hands nothing over.
    const std::string file = dir.filePath(QStringLiteral("a.ogg")).toStdString();
    std::ofstream(file) << "data";
    const QString nowhere = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
    ChildProgram alone(Parlando(), {QString::fromStdString(file)}, dir.path(), EnvironmentWithBus(nowhere));
    EXPECT_TRUE(alone.StillRunsAfter(3000)) << alone.ErrorOutput();
    EXPECT_TRUE(window.opened.empty());
    EXPECT_EQ(window.raised, 0);
}

// Whatever a program on the bus sends, Open answers at once: a named pipe is
// never opened (it would wait for a writer), and what is left out is named.
TEST_F(InstanceTest, OpenTakesExistingRegularFilesOnlyAndNamesTheRest)
{
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    const std::string fifo = folder + "/pipe.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = folder + "/a.ogg";
    std::ofstream(good) << "data";
    QDBusConnection caller = bus.Connect();
    QDBusMessage open = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << QStringList{FileUriFromPath(fifo), FileUriFromPath(folder + "/gone.ogg"), FileUriFromPath(folder),
                        FileUriFromPath(good), QStringLiteral("https://example.org/b.ogg")}
         << QVariantMap();
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage answer = caller.call(open, QDBus::BlockWithGui, kExitMs);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(answer.errorMessage().toStdString(),
              "파일이 아니어서 재생 목록에 넣지 않습니다: " + fifo + "\n파일이 없습니다: " + folder +
                  "/gone.ogg\n파일이 아니어서 재생 목록에 넣지 않습니다: " + folder +
                  "\n로컬 파일의 file: URI가 아닙니다: https://example.org/b.ogg");
    ASSERT_TRUE(WaitFor([&] { return !window.opened.empty(); }, kExitMs));
    EXPECT_EQ(window.opened, (std::vector<std::vector<std::string>>{{good}}));
    EXPECT_EQ(window.raised, 1);
}

// A huge list is read only as far as the playlist can still take files
// (one more, so that the window can say it is full).
TEST_F(InstanceTest, OpenDecodesNoMoreThanThePlaylistTakes)
{
    const std::string good = QDir(dir.path()).canonicalPath().toStdString() + "/a.ogg";
    std::ofstream(good) << "data";
    window.room = 2;
    QStringList uris;
    for (int i = 0; i < 200000; ++i)
        uris << FileUriFromPath(good);
    QDBusMessage open = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << uris << QVariantMap();
    EXPECT_EQ(bus.Connect().call(open, QDBus::BlockWithGui, kExitMs).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return !window.opened.empty(); }, kExitMs));
    EXPECT_EQ(window.opened.front(), std::vector<std::string>(3, good));
}

// A flood of names that are no files is named only as far as a playlist's
// worth, then the answer says the rest was not read: no line per name of a
// list of millions, and no stat of each on the window's thread.
TEST_F(InstanceTest, OpenNamesAPlaylistsWorthOfLeftOutNamesAndNoMore)
{
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    const std::string good = folder + "/a.ogg";
    std::ofstream(good) << "data";
    QStringList uris{FileUriFromPath(good)};
    for (int i = 0; i < 200000; ++i)
        uris << FileUriFromPath(folder + "/gone" + std::to_string(i) + ".ogg");
    uris << FileUriFromPath(good);
    QDBusMessage open = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << uris << QVariantMap();
    const QDBusMessage answer = bus.Connect().call(open, QDBus::BlockWithGui, kExitMs);
    ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    const QStringList lines = answer.errorMessage().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 101);
    EXPECT_EQ(lines.front().toStdString(), "파일이 없습니다: " + folder + "/gone0.ogg");
    EXPECT_EQ(lines[99].toStdString(), "파일이 없습니다: " + folder + "/gone99.ogg");
    EXPECT_EQ(lines.back(), QStringLiteral("나머지 URI는 읽지 않았습니다."));
    ASSERT_TRUE(WaitFor([&] { return !window.opened.empty(); }, kExitMs));
    EXPECT_EQ(window.opened, (std::vector<std::vector<std::string>>{{good}})) << "the file before them is taken";

    // A short list ends without that line; the door answers what it is asked.
    QDBusMessage few = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                      QStringLiteral("org.freedesktop.Application"),
                                                      QStringLiteral("Open"));
    few << QStringList{FileUriFromPath(folder + "/gone.ogg")} << QVariantMap();
    EXPECT_EQ(bus.Connect().call(few, QDBus::BlockWithGui, kExitMs).errorMessage().toStdString(),
              "파일이 없습니다: " + folder + "/gone.ogg");
}

// Calls the object does not have, or with other arguments, are refused by
// name, and the object describes itself (gdbus reads that to send Open).
TEST_F(InstanceTest, TheDoorDescribesItselfAndRefusesOtherCalls)
{
    QDBusConnection caller = bus.Connect();
    const auto call = [&](const QString& interface, const QString& member, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId), interface,
                                                              member);
        message.setArguments(args);
        return caller.call(message, QDBus::BlockWithGui, kExitMs);
    };
    const QDBusMessage xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage);
    const QString text = xml.arguments().value(0).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("<interface name=\"org.freedesktop.Application\">"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<arg name=\"uris\" type=\"as\" direction=\"in\"/>")));
    EXPECT_EQ(call(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {}).type(),
              QDBusMessage::ReplyMessage);

    const QString app = QStringLiteral("org.freedesktop.Application");
    EXPECT_EQ(call(app, QStringLiteral("Open"), {QStringLiteral("file:///tmp/a.ogg")}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(call(app, QStringLiteral("Close"), {}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(call(QStringLiteral("org.example.Other"), QStringLiteral("Activate"), {QVariantMap()}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(window.raised, 0);
    EXPECT_TRUE(window.opened.empty());
}

// Without DBUS_SESSION_BUS_ADDRESS the program connects to no bus: not even
// to the one libdbus would find (or launch) for it on its own.
TEST(NoSessionBus, WithoutTheVariableTheProgramRunsAloneOffEveryBus)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "no dbus-daemon";
    // libdbus's own fallback: the socket "bus" in XDG_RUNTIME_DIR.
    const QString address = bus.Address();
    const QString socket = address.section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0);
    ASSERT_TRUE(socket.endsWith(QStringLiteral("/bus"))) << address.toStdString();
    QProcessEnvironment env = EnvironmentWithBus(address);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(socket).path());
    QTemporaryDir dir;
    ChildProgram alone(Parlando(), {}, dir.path(), env);
    EXPECT_TRUE(alone.StillRunsAfter(4000)) << alone.ErrorOutput();
    EXPECT_FALSE(bus.Connect().interface()->isServiceRegistered(kAppId).value()) << "it took the name on a bus";
}

// The real first start answers the desktop's calls and later real starts.
TEST_F(InstanceTest, TwoRealStarts)
{
    first.reset();  // leave the name to the program
    QDBusConnection test = bus.Connect();
    const std::string file = dir.filePath(QStringLiteral("a.ogg")).toStdString();
    std::ofstream(file) << "data";

    ChildProgram running(Parlando(), {QString::fromStdString(file)}, dir.path(), EnvironmentWithBus(bus.Address()));
    ASSERT_TRUE(WaitFor([&] { return test.interface()->isServiceRegistered(kAppId).value(); }, kExitMs))
        << running.ErrorOutput();

    QDBusMessage open = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << QStringList{FileUriFromPath(file)} << QVariantMap();
    EXPECT_EQ(test.call(open, QDBus::Block, kExitMs).type(), QDBusMessage::ReplyMessage);

    ChildProgram later(Parlando(), {QStringLiteral("a.ogg")}, dir.path(), EnvironmentWithBus(bus.Address()));
    const ProgramRun run = later.Finish(kExitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(running.StillRunsAfter(0));
}

// --- the files reaching the real window's playlist ---

class WindowOnBus : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_FALSE(bus.Address().isEmpty()) << "no dbus-daemon";
        first = std::make_unique<SingleInstance>(bus.Connect(), kAppId);
        ASSERT_EQ(first->Start({}), InstanceRole::First);
        first->Attach(dialog.get());
        folder = QDir(dir.path()).canonicalPath().toStdString();
    }

    void TearDown() override
    {
        first.reset();
        DialogTest::TearDown();
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i <= dialog->m_PlaylistTable.LastItem(); ++i)
            paths.push_back(dialog->m_PlaylistTable.PathAt(i));
        return paths;
    }

    PrivateSessionBus bus;
    std::unique_ptr<SingleInstance> first;
    std::string folder;
};

TEST_F(WindowOnBus, LaterStartHandsItsFilesToThePlaylistAndExits)
{
    const int narrow = dialog->width();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    for (const char* name : {"/a.ogg", "/sub/b.wav", "/노래 #1.mp3"})
        WriteFile(folder + name);
    ChildProgram later(Parlando(),
                       {QStringLiteral("a.ogg"), QStringLiteral("sub/b.wav"), QStringLiteral("missing.mp3"),
                        QStringLiteral("sub"), QString::fromStdString(folder + "/노래 #1.mp3")},
                       dir.path(), EnvironmentWithBus(bus.Address()));
    const ProgramRun run = later.Finish(kExitMs);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Listed(), (std::vector<std::string>{folder + "/a.ogg", folder + "/sub/b.wav", folder + "/노래 #1.mp3"}));
    ASSERT_EQ(dialog->m_Playlist->count(), 3);
    EXPECT_EQ(dialog->m_Playlist->item(2)->text(), QStringLiteral("노래 #1.mp3"));
    // The first of them plays, as a double-click on it would, with the
    // player half of the window shown.
    EXPECT_EQ(PlayerPanelShown, 1);
    EXPECT_EQ(dialog->width(), narrow + kPlayerHalfWidth);
    EXPECT_EQ(dialog->m_Playlist->currentRow(), 0);
    EXPECT_EQ(dialog->m_Playback.CurrentItem.load(), 0);
    // Its bytes are not Ogg Vorbis: the media device plays it.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close", "open " + folder + "/a.ogg", "play"}));
    EXPECT_NE(run.err.find("parlando: 파일이 없습니다: missing.mp3\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("parlando: 파일이 아니어서 재생 목록에 넣지 않습니다: sub\n"), std::string::npos) << run.err;
}

TEST_F(WindowOnBus, AFullPlaylistTakesNoMore)
{
    std::vector<std::string> many;
    for (int i = 0; i < 99; ++i)
        many.push_back(folder + "/old" + std::to_string(i) + ".ogg");
    dialog->OpenFiles(many);
    WriteFile(folder + "/x.ogg");
    WriteFile(folder + "/y.ogg");
    ChildProgram later(Parlando(), {QStringLiteral("x.ogg"), QStringLiteral("y.ogg")}, dir.path(),
                       EnvironmentWithBus(bus.Address()));
    EXPECT_EQ(later.Finish(kExitMs).exitCode, 0);
    EXPECT_EQ(dialog->m_PlaylistTable.LastItem(), 99);
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(99), folder + "/x.ogg");
    EXPECT_EQ(dialog->m_Playlist->count(), 100);
    EXPECT_EQ(dialog->m_Playback.CurrentItem.load(), 99) << "the one file taken plays";
    EXPECT_EQ(prompt.Messages(), (std::vector<std::string>{"재생 목록이 가득 찼습니다. 100개까지 담을 수 있습니다."}))
        << "the file left out is not left out without a word";
    const int wide = dialog->width();

    // Nothing new in the list: nothing else starts.
    const std::vector<std::string> before = log.calls;
    dialog->OpenFiles({folder + "/y.ogg"});
    EXPECT_EQ(dialog->m_Playback.CurrentItem.load(), 99);
    EXPECT_EQ(log.calls, before);
    EXPECT_EQ(dialog->width(), wide) << "an open player half stays open";
}

// Any program on the bus may send a list of 200 000 names: the playlist
// takes what it has room for, the window says it is full, and the media
// keys' player answers the next call within a second.
TEST_F(WindowOnBus, AHugeOpenListFillsThePlaylistAndTheWindowAnswersOn)
{
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back(folder + "/" + std::to_string(i) + ".wav");
        WriteFile(names.back());
    }
    MprisPlayer mpris(first->Connection(), *dialog->m_Transport, dialog->m_PlaylistTable, dialog->m_Playback,
                      *dialog);
    ASSERT_TRUE(mpris.Start());
    QStringList uris;
    uris.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        uris << FileUriFromPath(names[static_cast<std::size_t>(i) % names.size()]);
    QDBusConnection caller = bus.Connect();
    QDBusMessage open = QDBusMessage::createMethodCall(kAppId, SingleInstance::ObjectPath(kAppId),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << uris << QVariantMap();
    const QDBusMessage answer = caller.call(open, QDBus::BlockWithGui, kExitMs);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();

    QDBusMessage status = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.parlando"),
                                                         QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    status << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(caller.call(status, QDBus::BlockWithGui, kExitMs).type(), QDBusMessage::ReplyMessage);
    EXPECT_LT(waited.elapsed(), 1000) << "the next call is answered within a second";

    ASSERT_TRUE(WaitFor([&] { return !prompt.Messages().empty(); }, kExitMs));
    EXPECT_EQ(Listed(), std::vector<std::string>(names.begin(), names.begin() + 100));
    EXPECT_EQ(prompt.Messages(), (std::vector<std::string>{"재생 목록이 가득 찼습니다. 100개까지 담을 수 있습니다."}));
}

// A desktop client that extrapolates the position learns of a seek from the
// window's slider by Seeked, as playerctl --follow shows it.
TEST_F(WindowOnBus, PlayerctlFollowSeesSeekedAfterASliderMove)
{
    WriteFile(folder + "/a.wav");
    dialog->OpenFiles({folder + "/a.wav"});
    MprisPlayer mpris(first->Connection(), *dialog->m_Transport, dialog->m_PlaylistTable, dialog->m_Playback,
                      *dialog);
    ASSERT_TRUE(mpris.Start());
    Show();
    QProcess follow;
    follow.setProcessEnvironment(EnvironmentWithBus(bus.Address()));
    follow.start(QStringLiteral("playerctl"),
                 {QStringLiteral("--player=parlando"), QStringLiteral("--follow"), QStringLiteral("position")});
    QByteArray printed;
    ASSERT_TRUE(WaitFor(
        [&] {
            printed += follow.readAllStandardOutput();
            return printed.contains('\n');
        },
        kExitMs))
        << "playerctl tells the position it starts with";
    printed.clear();
    DragSliderTo(dialog->m_SeekSlider, 50);
    EXPECT_TRUE(WaitFor(
        [&] {
            printed += follow.readAllStandardOutput();
            return (QByteArray("\n") + printed).contains("\n90.");
        },
        kExitMs))
        << printed.toStdString();
    follow.kill();
    follow.waitForFinished(kExitMs);
}

// The start-up path of the program: its own command line into the window it opens.
TEST(StartUp, CommandLineFilesReachThePlaylist)
{
    QTemporaryDir dir;
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    std::ofstream(folder + "/a.ogg") << "data";
    // The first file plays at once: a real (silent) WAV, so that no box about
    // an unplayable file stands in the way of the window's closing.
    std::ofstream wav(folder + "/b.wav", std::ios::binary);
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    constexpr std::uint32_t kDataBytes = 16000;  // 1 s, 8 kHz mono 16-bit
    wav << "RIFF";
    put(36 + kDataBytes, 4);
    wav << "WAVEfmt ";
    for (const auto& [value, bytes] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}})
        put(value, bytes);
    wav << "data";
    put(kDataBytes, 4);
    wav << std::string(kDataBytes, '\0');
    wav.close();
    char* argv[] = {const_cast<char*>("parlando"), const_cast<char*>("b.wav"), const_cast<char*>("gone.ogg"),
                    const_cast<char*>("a.ogg"), nullptr};
    AppOptions options;
    ASSERT_EQ(ParseAppOptions(4, argv, options), AppParse::Run);
    const std::vector<std::string> files = PlaylistFiles(options.files, folder);

    SingleInstance alone(QDBusConnection(QStringLiteral("never connected")), kAppId);
    ASSERT_EQ(alone.Start(files), InstanceRole::Alone);
    CompositionRoot root;
    std::vector<std::string> listed;
    QStringList shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MainDialog*>(w)) {
                for (int i = 0; i <= window->m_PlaylistTable.LastItem(); ++i)
                    listed.push_back(window->m_PlaylistTable.PathAt(i));
                for (int i = 0; i < window->m_Playlist->count(); ++i)
                    shown << window->m_Playlist->item(i)->text();
                window->close();
            }
        }
    });
    theApp.InitInstance(root, alone, files);
    EXPECT_EQ(listed, (std::vector<std::string>{folder + "/b.wav", folder + "/a.ogg"}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("b.wav"), QStringLiteral("a.ogg")}));
}

}  // namespace
