/*
 * Passes an xdg-activation token to Qt's Wayland plugin through XDG_ACTIVATION_TOKEN, set only
 * around one activation request. It acts only on Wayland platforms and only for a window that
 * exists.
 */
#include "app/wayland_activation.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

constexpr const char* kTokenVariable = "XDG_ACTIVATION_TOKEN";

}  // namespace

void WithActivationToken(const std::string& token, const std::function<void()>& activate)
{
    if (token.empty())
        return;
    qputenv(kTokenVariable, QByteArray::fromStdString(token));
    activate();
    qunsetenv(kTokenVariable);
}

void ActivateWithToken(QWindow* window, const std::string& token)
{
    if (window == nullptr || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    WithActivationToken(token, [window] { window->requestActivate(); });
}
