// The environment a test changes is put back exactly: a value, an empty value
// or no variable, also when the test leaves early.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ScopedEnv.h"

namespace {

const char *const Name = "HALVORIX_SCOPED_ENV_TEST";

// An unset variable reads as nullopt and an empty one as an empty string, so the tests can tell
// the two apart. The value is copied, as a later change to the environment may invalidate what
// getenv points to.
std::optional<std::string> Now() {
    const char *value = std::getenv(Name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

#ifdef _WIN32
const bool EmptyExists = false;  // "" unsets there
#else
const bool EmptyExists = true;
#endif

// What the variable reads as once value is put.
std::optional<std::string> AsStored(const std::optional<std::string> &value) {
    if (value && value->empty() && !EmptyExists) return std::nullopt;
    return value;
}

TEST(ScopedEnv, SetsForTheScopeAndPutsBackWhatWasThere) {
    const std::optional<std::string> values[] = {std::nullopt, std::string(), std::string("before")};
    const std::optional<std::string> sets[] = {std::nullopt, std::string(), std::string("inside")};
    // Starts the test from no variable, whatever the environment held, and then supplies each
    // "before" state in the loops.
    ScopedEnv outer(Name, std::nullopt);
    for (const auto &before : values) {
        for (const auto &set : sets) {
            const std::string label = std::string("before ") + (before ? "\"" + *before + "\"" : "unset") +
                                      ", set " + (set ? "\"" + *set + "\"" : "unset");
            // This must come before env is made, since what the variable holds at that moment is
            // what env has to put back.
            outer.Set(before);
            {
                ScopedEnv env(Name, set);
                EXPECT_EQ(Now(), AsStored(set)) << label;
                // A second change in the same scope: the end of the block must bring back before,
                // not set.
                env.Set(std::string("changed"));
                EXPECT_EQ(Now(), std::optional<std::string>("changed")) << label;
            }
            EXPECT_EQ(Now(), AsStored(before)) << label;
        }
    }
}

// ASSERT_EQ fails on purpose and returns from here, so only env's destructor can restore the
// variable. gtest's fatal assertions need a function that returns void.
void LeaveEarly() {
    ScopedEnv env(Name, std::string("inside"));
    ASSERT_EQ(Now(), std::optional<std::string>("nothing like it")) << "leaving early";
    env.Set(std::string("not reached"));
}

TEST(ScopedEnv, AFailedAssertLeavesTheEnvironmentAsItWas) {
    ScopedEnv outer(Name, std::string("before"));
    // The statement given to this macro cannot use the test's local variables, hence a free
    // function that reads the namespace's Name.
    EXPECT_FATAL_FAILURE(LeaveEarly(), "leaving early");
    EXPECT_EQ(Now(), std::optional<std::string>("before"));
    outer.Set(std::nullopt);
    EXPECT_FATAL_FAILURE(LeaveEarly(), "leaving early");
    EXPECT_EQ(Now(), std::nullopt);
}

}  // namespace
