/*
 * Serves one D-Bus object over a private libdbus connection. Open connects, registers with the bus
 * and binds the object path to HandleCall, which hands each method call to the stored handler.
 * RequestName may then claim a name, and Start launches the thread that runs Run. Run dispatches
 * messages and polls the bus socket together with an eventfd, which Send and the destructor write
 * to so that the thread wakes at once. Replies can come from any thread, addressed by the serial
 * and sender that CallerOf copied.
 */
#include "app/bus_door.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

DBusHandlerResult HandleCall(DBusConnection*, DBusMessage* message, void* data)
{
    // The user data is the address of m_Handler given at registration, so the door must not move
    // while the connection lives.
    const auto* handler = static_cast<const BusDoor::Handler*>(data);
    if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL && (*handler)(message))
        return DBUS_HANDLER_RESULT_HANDLED;
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

std::string Escaped(const std::string& value)
{
    // Empty when libdbus gives back no string.
    char* escaped = dbus_address_escape_value(value.c_str());
    if (escaped == nullptr)
        return {};
    std::string text = escaped;
    dbus_free(escaped);
    return text;
}

}  // namespace

BusDoor::~BusDoor()
{
    // Only a started thread is stopped. The flag is set before the wake-up, so Run sees it when
    // its poll returns, and the join comes before the connection is closed.
    if (m_Thread.joinable()) {
        m_Stop.store(true);
        Wake();
        m_Thread.join();
    }
    if (m_Connection != nullptr) {
        // Closing gives the name back to the bus.
        dbus_connection_close(m_Connection);
        dbus_connection_unref(m_Connection);
    }
    if (m_Wake >= 0)
        close(m_Wake);
}

bool BusDoor::Open(const std::string& address, const std::string& objectPath, Handler handler)
{
    // Non-blocking, so Wake never stalls its caller; close-on-exec keeps it out of child
    // processes.
    m_Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_Wake < 0)
        return false;
    DBusError error;
    dbus_error_init(&error);
    // Private, so no other libdbus user in the process shares the connection and this thread alone
    // reads it.
    m_Connection = dbus_connection_open_private(address.c_str(), &error);
    if (m_Connection == nullptr || !dbus_bus_register(m_Connection, &error)) {
        std::fprintf(stderr, "parlando: %s\n", error.message != nullptr ? error.message : "D-Bus");
        dbus_error_free(&error);
        return false;
    }
    // A private connection ends nothing when the bus goes away.
    dbus_connection_set_exit_on_disconnect(m_Connection, FALSE);
    m_Handler = std::move(handler);
    // Only the message function is set. The table is static because libdbus keeps its address
    // while the path is registered.
    static const DBusObjectPathVTable table = {nullptr, &HandleCall, nullptr, nullptr, nullptr, nullptr};
    return dbus_connection_register_object_path(m_Connection, objectPath.c_str(), &table, &m_Handler) != 0;
}

BusDoor::NameResult BusDoor::RequestName(const std::string& name)
{
    DBusError error;
    dbus_error_init(&error);
    // DO_NOT_QUEUE makes an owned name answer EXISTS instead of putting this connection in line; a
    // failed request maps to Failed.
    const int answer = dbus_bus_request_name(m_Connection, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    switch (answer) {
    case DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER:
    case DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER: return NameResult::Owned;
    case DBUS_REQUEST_NAME_REPLY_EXISTS:
    case DBUS_REQUEST_NAME_REPLY_IN_QUEUE: return NameResult::Taken;
    default: return NameResult::Failed;
    }
}

void BusDoor::Start()
{
    m_Thread = std::thread([this] { Run(); });
}

BusCaller CallerOf(DBusMessage* call)
{
    const char* sender = dbus_message_get_sender(call);
    // The sender is empty when the call carries none, and wantsReply is false when the caller said
    // it wants no answer.
    return {sender != nullptr ? sender : "", dbus_message_get_serial(call), !dbus_message_get_no_reply(call)};
}

void BusDoor::Reply(const BusCaller& caller)
{
    Send(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN), caller);
}

void BusDoor::Reply(const BusCaller& caller, const std::string& text)
{
    DBusMessage* reply = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    const char* chars = text.c_str();
    // libdbus ends the process on a string that is not UTF-8.
    if (reply != nullptr && dbus_validate_utf8(chars, nullptr))
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &chars, DBUS_TYPE_INVALID);
    Send(reply, caller);
}

void BusDoor::ReplyError(const BusCaller& caller, const char* errorName, const std::string& text)
{
    DBusMessage* reply = dbus_message_new(DBUS_MESSAGE_TYPE_ERROR);
    const char* chars = text.c_str();
    if (reply != nullptr && dbus_message_set_error_name(reply, errorName) && dbus_validate_utf8(chars, nullptr))
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &chars, DBUS_TYPE_INVALID);
    Send(reply, caller);
}

void BusDoor::Send(DBusMessage* reply, const BusCaller& caller)
{
    if (reply == nullptr)
        return;
    // Nothing is sent to a caller that wants no reply, but our reference is dropped in every case;
    // the send queue holds its own.
    if (caller.wantsReply && dbus_message_set_reply_serial(reply, caller.serial) &&
        (caller.sender.empty() || dbus_message_set_destination(reply, caller.sender.c_str()))) {
        // A reply expects no answer of its own.
        dbus_message_set_no_reply(reply, TRUE);
        dbus_connection_send(m_Connection, reply, nullptr);
    }
    dbus_message_unref(reply);
    // The door's thread may be waiting for the bus alone: it writes what
    // could not be written at once.
    Wake();
}

void BusDoor::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_Wake, &one, sizeof one);
}

// The thread waits in its own poll, not in libdbus's, so that another
// thread can wake it: a reply queued by the window's thread is then written
// at once, and the destructor need not wait for the next message.
void BusDoor::Run()
{
    while (!m_Stop.load()) {
        while (dbus_connection_dispatch(m_Connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        int socket = -1;
        if (!dbus_connection_get_socket(m_Connection, &socket))
            break;  // the bus has gone
        short events = POLLIN;
        // POLLOUT only while replies wait in libdbus's queue; asked for always, it would make poll
        // return at once and spin.
        if (dbus_connection_has_messages_to_send(m_Connection))
            events = static_cast<short>(events | POLLOUT);
        pollfd waits[2] = {{socket, events, 0}, {m_Wake, POLLIN, 0}};
        // No timeout: only bus traffic, Wake or a signal ends the wait, and an interrupted poll
        // goes round again.
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        if ((waits[1].revents & POLLIN) != 0) {
            // Reading resets the counter to zero, so the next poll blocks again.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_Wake, &count, sizeof count);
        }
        if (m_Stop.load())
            break;
        // One round of reading and writing without blocking; false once the
        // connection is closed and its end dispatched.
        if (!dbus_connection_read_write(m_Connection, 0))
            break;
    }
}

std::string PeerBusAddress(void* connection)
{
    int socket = -1;
    if (connection == nullptr || !dbus_connection_get_socket(static_cast<DBusConnection*>(connection), &socket))
        return {};
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
        return {};
    // The length comes from what getpeername filled in, not from a terminator, because an abstract
    // name starts with a zero byte.
    const std::size_t pathLength = length - offsetof(sockaddr_un, sun_path);
    if (pathLength == 0)
        return {};
    // A socket at /tmp/bus gives "unix:path=/tmp/bus"; an abstract name "bus" gives
    // "unix:abstract=bus".
    if (peer.sun_path[0] == '\0')
        return "unix:abstract=" + Escaped(std::string(peer.sun_path + 1, pathLength - 1));
    return "unix:path=" + Escaped(std::string(peer.sun_path, strnlen(peer.sun_path, pathLength)));
}
