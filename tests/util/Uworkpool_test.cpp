#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Uthreadworkpool.h"
#include "WorkPoolContract.h"

INSTANTIATE_TYPED_TEST_SUITE_P(ThreadWorkPool, WorkPoolContract, TThreadWorkPool);

// An idle pool keeps no thread: none wakes up while the program waits.
TEST(ThreadWorkPool, IdleThreadsEndAndComeBackWithWork) {
    TThreadWorkPool pool(3, std::chrono::milliseconds(20));
    EXPECT_EQ(pool.Threads(), 0);
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> ran{0};
        pool.ForEach(300, [&](size_t) { ++ran; });
        EXPECT_EQ(ran.load(), 300);
        EXPECT_LE(pool.Threads(), 3);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pool.Threads() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(pool.Threads(), 0) << "round " << round;
    }
}

// The tasks queued when the pool goes still run: whoever started them counts on it.
TEST(ThreadWorkPool, QueuedTasksRunBeforeThePoolGoes) {
    std::atomic<int> ran{0};
    {
        TThreadWorkPool pool(1);
        for (int i = 0; i < 50; ++i) pool.Start([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}
