// What every work pool must do, as a typed test suite: a test file instantiates
// it for its pool (a class made with its most workers as argument).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Gate.h"
#include "Uworkpool.h"

template <class TPool>
class WorkPoolContract : public ::testing::Test {};
TYPED_TEST_SUITE_P(WorkPoolContract);

TYPED_TEST_P(WorkPoolContract, ForEachRunsEachIndexOnce) {
    TypeParam pool(4);
    for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(5000)}) {
        std::vector<std::atomic<int>> runs(count);
        pool.ForEach(count, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "index " << i << " of " << count;
    }
}

// The caller works too: with no worker free, from outside the pool or from one
// of its own tasks (an add runs its decodes so), the loop still ends.
TYPED_TEST_P(WorkPoolContract, ForEachEndsWhenNoWorkerIsFree) {
    TypeParam pool(1);
    TGate held, release;
    pool.Start([&] {
        held.Open();
        release.Wait();
    });
    ASSERT_TRUE(held.Wait());
    const auto caller = std::this_thread::get_id();
    std::atomic<int> ran{0};
    pool.ForEach(20, [&](size_t) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++ran;
    });
    EXPECT_EQ(ran.load(), 20);
    release.Open();

    std::promise<int> inside;
    pool.Start([&] {
        std::atomic<int> count{0};
        pool.ForEach(20, [&](size_t) { ++count; });
        inside.set_value(count);
    });
    std::future<int> result = inside.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), 20);
}

// A work item's exception reaches the caller, the first of them, and only once
// every item begun has ended: the items' state lives in the caller's frame.
TYPED_TEST_P(WorkPoolContract, ForEachRethrowsTheFirstExceptionOnceAllItemsHaveEnded) {
    TypeParam pool(4);
    TGate secondStarted, firstThrown, caught;
    std::atomic<bool> secondEnded{false};
    std::atomic<int> begun{0};
    try {
        pool.ForEach(1000, [&](size_t i) {
            ++begun;
            if (i == 0) {
                secondStarted.Wait();
                firstThrown.Open();
                throw std::runtime_error("first");
            }
            if (i == 1) {
                secondStarted.Open();
                firstThrown.Wait();
                // Still at work while the first is thrown; a loop that does not
                // wait for it lets the caller catch meanwhile.
                caught.Wait(std::chrono::milliseconds(200));
                secondEnded = true;
                throw std::logic_error("second");
            }
            firstThrown.Wait();
            // Held a while past the first failure, so that the loop has noted it
            // before a worker asks for its next item: on a loaded machine the
            // thrower may lose its core right after opening the gate.
            caught.Wait(std::chrono::milliseconds(200));
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(secondEnded.load()) << "rethrown while an item still ran";
        EXPECT_STREQ(e.what(), "first");
    } catch (...) {
        ADD_FAILURE() << "not the first exception";
    }
    caught.Open();
    EXPECT_LT(begun.load(), 1000) << "items begun after the failure";
    // The pool is whole afterwards.
    std::atomic<int> ran{0};
    pool.ForEach(100, [&](size_t) { ++ran; });
    EXPECT_EQ(ran.load(), 100);
}

// A long loop gives its workers back between items: a task started meanwhile
// (a splash's decode) runs before the loop is over.
TYPED_TEST_P(WorkPoolContract, ATaskStartedDuringALoopRunsBeforeItEnds) {
    TypeParam pool(2);
    TGate blockerHeld, blockerRelease, otherRan;
    pool.Start([&] {  // one worker busy throughout: one helper for the loop
        blockerHeld.Open();
        blockerRelease.Wait();
    });
    ASSERT_TRUE(blockerHeld.Wait());
    const auto caller = std::this_thread::get_id();
    const size_t count = 2000;
    std::atomic<size_t> done{0}, doneWhenOtherRan{count};
    bool started = false;
    pool.ForEach(count, [&](size_t) {
        if (std::this_thread::get_id() == caller) {
            if (!started) {
                started = true;
                pool.Start([&] {
                    doneWhenOtherRan = done.load();
                    otherRan.Open();
                });
            }
            // The caller waits, so the helper would do the rest alone.
            otherRan.Wait();
        }
        ++done;
    });
    blockerRelease.Open();
    ASSERT_TRUE(otherRan.Wait());
    EXPECT_LT(doneWhenOtherRan.load(), count / 2);
}

// The last reference goes on a worker; the caller does not wait for the free.
TYPED_TEST_P(WorkPoolContract, ReleaseDropsTheLastReferenceOnAWorker) {
    TypeParam pool(2);
    std::promise<std::thread::id> freedOn;
    std::shared_ptr<int> reference(new int(7), [&](int *p) {
        delete p;
        freedOn.set_value(std::this_thread::get_id());
    });
    pool.Release(std::move(reference));
    pool.Release(nullptr);  // nothing to drop
    std::future<std::thread::id> freed = freedOn.get_future();
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(freed.get(), std::this_thread::get_id());
}

REGISTER_TYPED_TEST_SUITE_P(WorkPoolContract, ForEachRunsEachIndexOnce, ForEachEndsWhenNoWorkerIsFree,
                            ForEachRethrowsTheFirstExceptionOnceAllItemsHaveEnded,
                            ATaskStartedDuringALoopRunsBeforeItEnds, ReleaseDropsTheLastReferenceOnAWorker);
