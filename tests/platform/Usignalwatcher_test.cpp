// The end requests that come as signals reach the event loop as one Qt signal.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "TestSupport.h"
#include "Usignalwatcher.h"

namespace {

struct SignalCase {
    int number;
    const char *name;
};
void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class SignalWatcherTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWatcherTest, SignalArrivesOnTheEventLoop) {
    TSignalWatcher watcher;
    ASSERT_TRUE(watcher.IsWatching());
    std::vector<int> got;
    QObject::connect(&watcher, &TSignalWatcher::endRequested, [&](int n) { got.push_back(n); });
    ASSERT_EQ(::raise(GetParam().number), 0);
    // Delivered by the event loop, not from inside the handler.
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(WaitFor([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<int>{GetParam().number});
    // A second one is reported again.
    ASSERT_EQ(::kill(::getpid(), GetParam().number), 0);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SignalWatcherTest,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without a watcher the signals are handled as before it came: here ignored.
TEST(SignalWatcher, GivesTheSignalsBackWhenDestroyed) {
    for (int n : {SIGTERM, SIGINT, SIGHUP}) std::signal(n, SIG_IGN);
    {
        TSignalWatcher watcher;
        ASSERT_TRUE(watcher.IsWatching());
        // Only one watcher takes the signals.
        TSignalWatcher second;
        EXPECT_FALSE(second.IsWatching());
    }
    for (int n : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        ::sigaction(n, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << n;
        std::signal(n, SIG_DFL);
    }
    // And a later watcher works again.
    TSignalWatcher again;
    bool got = false;
    QObject::connect(&again, &TSignalWatcher::endRequested, [&](int) { got = true; });
    ::raise(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return got; }));
}

}  // namespace
