// The Wayland activation token on its way to Qt's Wayland plugin, which
// reads XDG_ACTIVATION_TOKEN while an activation request runs; a recording
// stands in for the request.
#include <QByteArray>
#include <gtest/gtest.h>

#include <vector>

#include "app/wayland_activation.h"

namespace {

TEST(WaylandActivation, TheTokenIsThereOnlyWhileTheRequestRuns)
{
    qputenv("XDG_ACTIVATION_TOKEN", "left-from-the-start");
    std::vector<QByteArray> seen;
    const auto request = [&] { seen.push_back(qgetenv("XDG_ACTIVATION_TOKEN")); };

    WithActivationToken("gnome-shell/Parlando/4711", request);
    EXPECT_EQ(seen, std::vector<QByteArray>{"gnome-shell/Parlando/4711"});
    // A compositor without xdg_activation_v1 leaves it unread; programs
    // started later must not inherit it.
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

    WithActivationToken("", request);
    EXPECT_EQ(seen.size(), 1u) << "without a token Qt's own request is enough";
}

}  // namespace
