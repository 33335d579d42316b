#include "app/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cstdio>
#include <cstdlib>

#include "app/playlist_input.h"

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
// Long enough for a window that is still starting (the name is owned
// before its event loop runs), short enough for a file manager's wait.
constexpr int kHandOverTimeoutMs = 15000;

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

}  // namespace

SingleInstance::SingleInstance(const QDBusConnection& bus, const QString& appId) : m_Bus(bus), m_AppId(appId) {}

SingleInstance::~SingleInstance()
{
    if (m_OwnsName)
        m_Bus.interface()->unregisterService(m_AppId);
    if (m_Registered)
        m_Bus.unregisterObject(ObjectPath(m_AppId));
}

QString SingleInstance::ObjectPath(const QString& appId)
{
    return QLatin1Char('/') + QString(appId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

InstanceRole SingleInstance::Start(const std::vector<std::string>& files)
{
    if (!m_Bus.isConnected())
        return InstanceRole::Alone;
    // The object is there before the name, so whoever sees the name can call it.
    m_Registered = m_Bus.registerObject(ObjectPath(m_AppId), this, QDBusConnection::ExportScriptableSlots);
    if (!m_Registered)
        return InstanceRole::Alone;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_Bus.interface()->registerService(
        m_AppId, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_OwnsName = true;
        return InstanceRole::First;
    }
    m_Bus.unregisterObject(ObjectPath(m_AppId));
    m_Registered = false;
    if (!reply.isValid())
        return InstanceRole::Alone;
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

bool SingleInstance::WindowAttached()
{
    if (m_Window)
        return true;
    // The window has closed and the process is ending: the caller starts its own.
    if (calledFromDBus())
        sendErrorReply(QDBusError::Failed, QStringLiteral("Parlando is closing"));
    return false;
}

void SingleInstance::Activate(const QVariantMap& platformData)
{
    if (WindowAttached())
        m_Window->Raise(UserActionOf(platformData));
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap& platformData)
{
    if (!WindowAttached())
        return;
    // One past what the playlist still takes, so that the window tells it
    // is full; a list of millions is not decoded further.
    const std::size_t most = static_cast<std::size_t>(m_Window->PlaylistRoom()) + 1;
    PlaylistInput input;
    for (const QString& uri : uris) {
        if (input.files.size() >= most)
            break;
        std::string path;
        if (PathFromFileUri(uri, path))
            CheckPlaylistFile(path, "/", input);
        else
            input.leftOut.push_back("로컬 파일의 file: URI가 아닙니다: " + uri.toStdString());
    }
    if (!input.leftOut.empty())
        sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(LeftOutText(input)));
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

void SingleInstance::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&)
{
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("No such action: ") + name);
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
