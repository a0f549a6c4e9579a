// An environment variable set or unset for one scope.
#pragma once

#include <optional>
#include <string>

// Sets (or, given no value, unsets) an environment variable until the end of the
// scope, then puts back what was there before: the old value, even an empty
// one, or no variable at all. The destructor does it, so a test that leaves
// early through a failed ASSERT leaves the environment as it found it. Held as
// a fixture's member (or std::optional of one, made in SetUp) it spans a test.
// Windows has no empty variables: there "" unsets the variable, as it does for
// the programs the tests exercise.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string> &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    // Changes the variable again within the scope; what is put back at the end
    // is still what was there before the constructor.
    void Set(const std::optional<std::string> &value);

private:
    std::string FName;
    std::optional<std::string> FOld;
};
