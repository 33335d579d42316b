/*
 * Brings a window forward under X11 using the user-action time read from the digits after the last
 * "_TIME" in a startup id. That time is stored as the window's _NET_WM_USER_TIME property. A
 * _NET_ACTIVE_WINDOW client message carrying the same time is then sent to the root window. Each
 * atom costs one blocking round trip to the server.
 */
#include "app/x11_activation.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Interns `name` with only-if-exists off, so the server creates the atom if needed; gives
// XCB_ATOM_NONE when no reply comes.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void ActivateWithStartupId(QWindow* window, const std::string& startupId)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // rfind takes the last "_TIME", so an earlier one in the id does not count;
    // "launcher-12_TIME4711" gives 4711.
    const std::size_t at = startupId.rfind("_TIME");
    if (x11 == nullptr || window == nullptr || at == std::string::npos)
        return;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(startupId.c_str() + at + 5, &end, 10);
    // No digits, a zero time, or a value beyond 32 bits gives up, since the property and the
    // message carry a 32-bit CARDINAL.
    if (end == startupId.c_str() + at + 5 || parsed == 0 || parsed > UINT32_MAX)
        return;
    const auto time = static_cast<std::uint32_t>(parsed);
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t userTime = Atom(connection, "_NET_WM_USER_TIME");
    const xcb_atom_t activeWindow = Atom(connection, "_NET_ACTIVE_WINDOW");
    if (userTime == XCB_ATOM_NONE || activeWindow == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, userTime, XCB_ATOM_CARDINAL, 32, 1, &time);
    // Source 1: an application's request, on behalf of that user action.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = activeWindow;
    message.data.data32[0] = 1;
    message.data.data32[1] = time;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Sent to the root with both substructure masks, where the window manager receives such
    // requests; xcb buffers requests until the flush below.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}
