#include "app/single_instance.h"

#include <QDBusMessage>
#include <QMetaObject>

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/playlist_input.h"
#include "play/playlist.h"

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
// Long enough for a window that is still starting (the name is owned
// before its event loop runs), short enough for a file manager's wait.
constexpr int kHandOverTimeoutMs = 15000;
// A list of left-out names as long as the playlist is enough to show what
// went wrong; past it Open stops reading.
constexpr std::size_t kMostLeftOut = Playlist::Capacity;
// What Open can read at most: a file past the full playlist (so that the
// window tells it is full), and the left-out names.
constexpr std::size_t kMostUris = Playlist::Capacity + 1 + kMostLeftOut;
// The platform data carries a few values; a flood of them is not read.
constexpr int kMostPlatformValues = 64;

constexpr const char* kIntrospection =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node>\n"
    "  <interface name=\"org.freedesktop.Application\">\n"
    "    <method name=\"Activate\">\n"
    "      <arg name=\"platform_data\" type=\"a{sv}\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"Open\">\n"
    "      <arg name=\"uris\" type=\"as\" direction=\"in\"/>\n"
    "      <arg name=\"platform_data\" type=\"a{sv}\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"ActivateAction\">\n"
    "      <arg name=\"action_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"parameter\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"platform_data\" type=\"a{sv}\" direction=\"in\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "</node>\n";

// What the desktop passes of the user's action that asked for the window.
UserAction UserActionOf(const QVariantMap& platformData)
{
    return {platformData.value(QStringLiteral("desktop-startup-id")).toString().toStdString(),
            platformData.value(QStringLiteral("activation-token")).toString().toStdString()};
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What the launcher gave this start for the user's action, read before
// main(): Qt's X11 plugin takes DESKTOP_STARTUP_ID out of the environment as
// the application starts.
const UserAction launcherAction{Variable("DESKTOP_STARTUP_ID"), Variable("XDG_ACTIVATION_TOKEN")};

// A later start passes it on, so that the running window may come forward
// in its place.
QVariantMap OwnPlatformData()
{
    QVariantMap data;
    if (!launcherAction.startupId.empty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromStdString(launcherAction.startupId));
    if (!launcherAction.activationToken.empty())
        data.insert(QStringLiteral("activation-token"), QString::fromStdString(launcherAction.activationToken));
    return data;
}

// The text values of an a{sv} argument (the platform data); `iter` stands on it.
QVariantMap ReadPlatformData(DBusMessageIter* iter)
{
    QVariantMap data;
    DBusMessageIter entry;
    dbus_message_iter_recurse(iter, &entry);
    for (int i = 0; i < kMostPlatformValues && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         ++i, dbus_message_iter_next(&entry)) {
        DBusMessageIter field;
        DBusMessageIter value;
        const char* key = nullptr;
        const char* text = nullptr;
        dbus_message_iter_recurse(&entry, &field);
        dbus_message_iter_get_basic(&field, &key);
        dbus_message_iter_next(&field);
        dbus_message_iter_recurse(&field, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&value, &text);
        data.insert(QString::fromUtf8(key), QString::fromUtf8(text));
    }
    return data;
}

}  // namespace

SingleInstance::SingleInstance(const QDBusConnection& bus, const QString& appId) : m_Bus(bus), m_AppId(appId) {}

// The door's thread ends first: no call is handed over to a closing window.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::ObjectPath(const QString& appId)
{
    return QLatin1Char('/') + QString(appId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

InstanceRole SingleInstance::Start(const std::vector<std::string>& files)
{
    if (!m_Bus.isConnected())
        return InstanceRole::Alone;
    std::string address = PeerBusAddress(m_Bus.internalPointer());
    if (address.empty())
        address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
    auto door = std::make_unique<BusDoor>();
    // The object is there before the name, so whoever sees the name can call it.
    if (!door->Open(address, ObjectPath(m_AppId).toStdString(), [this](DBusMessage* call) { return TakeCall(call); }))
        return InstanceRole::Alone;
    switch (door->RequestName(m_AppId.toStdString())) {
    case BusDoor::NameResult::Owned:
        m_Door = std::move(door);
        m_Door->Start();
        m_OwnsName = true;
        return InstanceRole::First;
    case BusDoor::NameResult::Failed: return InstanceRole::Alone;
    case BusDoor::NameResult::Taken: break;
    }
    door.reset();
    if (HandOver(files))
        return InstanceRole::HandedOver;
    std::fprintf(stderr, "parlando: 열려 있는 Parlando 창에 파일을 넘기지 못해 새 창을 엽니다.\n");
    return InstanceRole::Alone;
}

bool SingleInstance::HandOver(const std::vector<std::string>& files)
{
    QDBusMessage call;
    if (files.empty()) {
        call = QDBusMessage::createMethodCall(m_AppId, ObjectPath(m_AppId), QLatin1String(kInterface),
                                              QStringLiteral("Activate"));
        call << OwnPlatformData();
    } else {
        QStringList uris;
        for (const std::string& file : files)
            uris << FileUriFromPath(file);
        call = QDBusMessage::createMethodCall(m_AppId, ObjectPath(m_AppId), QLatin1String(kInterface),
                                              QStringLiteral("Open"));
        call << uris << OwnPlatformData();
    }
    const QDBusMessage answer = m_Bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    // Files the window left out are named in its answer; it took the rest.
    if (answer.type() == QDBusMessage::ErrorMessage &&
        answer.errorName() == QDBusError::errorString(QDBusError::InvalidArgs)) {
        for (const QString& line : answer.errorMessage().split(QLatin1Char('\n')))
            std::fprintf(stderr, "parlando: %s\n", line.toUtf8().constData());
        return true;
    }
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool SingleInstance::TakeCall(DBusMessage* call)
{
    const char* interface = dbus_message_get_interface(call);
    const char* member = dbus_message_get_member(call);
    const BusCaller caller = CallerOf(call);
    if (member == nullptr)
        return false;
    if (std::strcmp(member, "Introspect") == 0 &&
        (interface == nullptr || std::strcmp(interface, DBUS_INTERFACE_INTROSPECTABLE) == 0)) {
        m_Door->Reply(caller, kIntrospection);
        return true;
    }
    if (interface != nullptr && std::strcmp(interface, kInterface) != 0)
        return false;
    DBusMessageIter args;
    dbus_message_iter_init(call, &args);
    if (std::strcmp(member, "Activate") == 0 && dbus_message_has_signature(call, "a{sv}")) {
        QMetaObject::invokeMethod(
            this, [this, caller, data = ReadPlatformData(&args)] { Activate(caller, data); }, Qt::QueuedConnection);
        return true;
    }
    if (std::strcmp(member, "Open") == 0 && dbus_message_has_signature(call, "asa{sv}")) {
        // Only the head of the list is copied; the message, whatever its
        // size, is let go of when this returns.
        std::vector<std::string> uris;
        DBusMessageIter list;
        dbus_message_iter_recurse(&args, &list);
        for (; uris.size() < kMostUris && dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING;
             dbus_message_iter_next(&list)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&list, &uri);
            uris.emplace_back(uri);
        }
        const bool more = dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING;
        dbus_message_iter_next(&args);
        QMetaObject::invokeMethod(
            this,
            [this, caller, uris = std::move(uris), more, data = ReadPlatformData(&args)] {
                Open(caller, uris, more, data);
            },
            Qt::QueuedConnection);
        return true;
    }
    if (std::strcmp(member, "ActivateAction") == 0 && dbus_message_has_signature(call, "sava{sv}")) {
        // The window has no actions: every name is answered with an error naming it.
        const char* name = nullptr;
        dbus_message_iter_get_basic(&args, &name);
        m_Door->ReplyError(caller, DBUS_ERROR_NOT_SUPPORTED, std::string("No such action: ") + name);
        return true;
    }
    return false;  // libdbus answers that there is no such method
}

bool SingleInstance::WindowAttached(const BusCaller& caller)
{
    if (m_Window)
        return true;
    // The window has closed and the process is ending: the caller starts its own.
    m_Door->ReplyError(caller, DBUS_ERROR_FAILED, "Parlando is closing");
    return false;
}

void SingleInstance::Activate(const BusCaller& caller, const QVariantMap& platformData)
{
    if (!WindowAttached(caller))
        return;
    m_Door->Reply(caller);
    m_Window->Raise(UserActionOf(platformData));
}

void SingleInstance::Open(const BusCaller& caller, const std::vector<std::string>& uris, bool more,
                          const QVariantMap& platformData)
{
    if (!WindowAttached(caller))
        return;
    // One past what the playlist still takes, so that the window tells it
    // is full; the rest of the list is not read.
    const std::size_t most = static_cast<std::size_t>(m_Window->PlaylistRoom()) + 1;
    PlaylistInput input;
    std::size_t read = 0;
    for (const std::string& uri : uris) {
        if (input.files.size() >= most || input.leftOut.size() >= kMostLeftOut)
            break;
        ++read;
        std::string path;
        if (PathFromFileUri(QString::fromStdString(uri), path))
            CheckPlaylistFile(path, "/", input);
        else
            input.leftOut.push_back("로컬 파일의 file: URI가 아닙니다: " + uri);
    }
    if (input.leftOut.size() >= kMostLeftOut && (read < uris.size() || more))
        input.leftOut.push_back("나머지 URI는 읽지 않았습니다.");
    // A file name need not be UTF-8; the answer must be.
    if (!input.leftOut.empty())
        m_Door->ReplyError(caller, DBUS_ERROR_INVALID_ARGS, QString::fromStdString(LeftOutText(input)).toStdString());
    else
        m_Door->Reply(caller);
    // After the reply: a message box of the window never stands inside a call.
    QMetaObject::invokeMethod(
        this,
        [this, files = std::move(input.files), action = UserActionOf(platformData)] {
            if (m_Window == nullptr)
                return;
            m_Window->OpenFiles(files);
            m_Window->Raise(action);
        },
        Qt::QueuedConnection);
}

QDBusConnection SessionBusIfAny()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection(QStringLiteral("parlando-no-session-bus"));
    return QDBusConnection::sessionBus();
}

QString FileUriFromPath(const std::string& path)
{
    return QStringLiteral("file://") +
           QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding(QByteArrayLiteral("/")));
}

bool PathFromFileUri(const QString& uri, std::string& path)
{
    QByteArray bytes = uri.toUtf8();
    if (!bytes.startsWith("file://"))
        return false;
    bytes.remove(0, 7);
    // A raw '?' or '#' starts the query or fragment, which name no file.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '?' || bytes[i] == '#') {
            bytes.truncate(i);
            break;
        }
    }
    const qsizetype slash = bytes.indexOf('/');
    if (slash < 0)
        return false;
    const QByteArray host = bytes.left(slash);
    if (!host.isEmpty() && host != "localhost")
        return false;
    const QByteArray local = QByteArray::fromPercentEncoding(bytes.mid(slash));
    if (local.contains('\0'))
        return false;
    path = local.toStdString();
    return true;
}
