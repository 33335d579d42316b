#pragma once

#include <functional>
#include <string>

class QWindow;

// Hands a Wayland compositor the xdg-activation token of the user's action
// that asked for `window` (the "activation-token" a launcher or file manager
// passes in platform-data): with it the window comes forward instead of only
// asking for attention. Does nothing on other platforms or without a token,
// and nothing where the compositor lacks xdg_activation_v1.
void ActivateWithToken(QWindow* window, const std::string& token);

// Runs `activate` with `token` in XDG_ACTIVATION_TOKEN, where Qt's Wayland
// plugin (6.4) looks for it on an activation request, and removes it after:
// a compositor without the protocol leaves it there, and a program started
// later must not inherit it. `activate` is not run without a token.
void WithActivationToken(const std::string& token, const std::function<void()>& activate);
