#include <gtest/gtest.h>

#include "uApplication.h"
#include <cstdlib>

int main(int argc, char **argv) {
    // Unit and widget tests run on the offscreen platform unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No session bus: what the user's desktop says (do not disturb, a locked
    // screen) must not reach the tests; they stand in for it themselves.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvorix-tests", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // The program's own application object, so widget tests see its exception handling.
    THalvorixApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
