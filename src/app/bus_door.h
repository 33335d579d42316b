#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct DBusConnection;
struct DBusMessage;

// Whom to answer: read from a call on the door's thread, so that any
// thread can answer it after libdbus has let go of the call.
struct BusCaller {
    std::string sender;
    std::uint32_t serial = 0;
    bool wantsReply = true;
};
BusCaller CallerOf(DBusMessage* call);

// A connection of its own to a bus, read on a thread of its own, for an
// object that anyone on the bus may call with a message of any size. The
// thread receives and checks a message whole; the handler gets it as
// libdbus holds it, so nothing is turned into Qt values that the handler
// does not read (Qt's D-Bus layer converts every argument before any code
// of the program runs, which for a list of millions takes seconds and
// hundreds of megabytes).
class BusDoor {
public:
    // Called on the door's thread for each method call to the object. True
    // when the call is taken (answered now or later through Send).
    using Handler = std::function<bool(DBusMessage* call)>;

    BusDoor() = default;
    ~BusDoor();
    BusDoor(const BusDoor&) = delete;
    BusDoor& operator=(const BusDoor&) = delete;

    // Connects to the bus at `address` (a D-Bus address) and serves
    // `objectPath` with `handler`. Blocks for the bus's greeting. False
    // when there is no such bus.
    bool Open(const std::string& address, const std::string& objectPath, Handler handler);

    enum class NameResult { Owned, Taken, Failed };
    // Asks the bus for `name`, not queueing for it. Blocks for the answer.
    NameResult RequestName(const std::string& name);

    // Starts reading the bus; calls that arrived since Open are handled then.
    void Start();

    // Any thread: the answer to a call the handler took, empty, with one
    // string, or an error with its text (UTF-8).
    void Reply(const BusCaller& caller);
    void Reply(const BusCaller& caller, const std::string& text);
    void ReplyError(const BusCaller& caller, const char* errorName, const std::string& text);

private:
    void Run();
    void Send(DBusMessage* reply, const BusCaller& caller);
    void Wake();

    DBusConnection* m_Connection = nullptr;
    Handler m_Handler;
    int m_Wake = -1;  // an eventfd: Send and the destructor interrupt the thread's wait
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// The address of the bus that `connection` (a connection of Qt's D-Bus
// layer, QDBusConnection::internalPointer()) is connected to, for a
// second connection to the same bus; empty when it is not a local socket.
std::string PeerBusAddress(void* connection);
