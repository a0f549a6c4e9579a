/*
 * Checks the range of draws, their repetition for a given seed and their variation between
 * unseeded runs. The generator's state is shared by the whole process, so the seeded tests set the
 * seed first, and the unseeded case starts this same executable again as a child and compares what
 * two runs print.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <climits>
#include <cstdlib>
#include <set>

#include "Urandom.h"

TEST(Random, DrawsLieInZeroToBelowTheModulus) {
    SetRandomSeed(7);
    EXPECT_EQ(Random(0), 0);
    for (int32_t m : {1, 2, 7, -7, 1000, INT_MAX, INT_MIN}) {
        std::set<int32_t> seen;
        // A negative modulus counts by its size. The limit needs 64 bits because -INT_MIN is
        // 2147483648, one more than int32_t can hold.
        const int64_t limit = m < 0 ? -int64_t(m) : int64_t(m);
        for (int i = 0; i < 2000; ++i) {
            const int32_t r = Random(m);
            ASSERT_GE(r, 0) << m;
            ASSERT_LT(int64_t(r), limit) << m;
            seen.insert(r);
        }
        if (limit <= 7) {
            EXPECT_EQ(seen.size(), size_t(limit)) << m;  // every value comes up
        } else {
            // For modulus 1000, 2000 even draws hit about 865 different values, so 500 leaves
            // ample room.
            EXPECT_GT(seen.size(), 500u) << m;
        }
    }
}

TEST(Random, TheSameSeedGivesTheSameDraws) {
    auto draws = [](uint32_t seed) {
        SetRandomSeed(seed);
        std::vector<int32_t> v;
        for (int i = 0; i < 50; ++i) v.push_back(Random(INT_MAX));
        return v;
    };
    EXPECT_EQ(draws(42), draws(42));
    EXPECT_NE(draws(42), draws(43));
}

// Prints the first draws of a generator nobody seeded; run in child processes
// by the next test.
TEST(Random, DISABLED_PrintUnseededDraws) {
    // The prefix lets the parent pick these lines out of the test framework's own output.
    for (int i = 0; i < 4; ++i) std::printf("draw %d\n", Random(INT_MAX));
}

TEST(Random, EachRunStartsSomewhereElse) {
    auto run = [] {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=Random.DISABLED_PrintUnseededDraws"});
        EXPECT_TRUE(child.waitForFinished(30000));
        QString draws;
        for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split('\n'))
            if (line.startsWith("draw ")) draws += line + "\n";
        return draws;
    };
    const QString first = run(), second = run();
    // Shows that the child really ran the disabled test, so the comparison below is between real
    // draws.
    EXPECT_EQ(first.count("draw "), 4);
    EXPECT_NE(first, second);
}
