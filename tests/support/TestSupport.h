// Helpers shared by the tests: temporary folders and small files.
#pragma once

#include <functional>
#include <string>

// A temporary folder removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // The folder's path, ending with the path delimiter.
    const std::string &Path() const { return FPath; }
    // path of a name inside the folder
    std::string File(const std::string &name) const { return FPath + name; }

private:
    std::string FPath;
};

// Writes bytes to a file exactly as given; returns false on failure.
bool WriteBytes(const std::string &path, const std::string &bytes);
// Reads a whole file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string &path);

// Runs the event loop until cond() holds or timeoutMs have passed; true when it
// held. Assert on the result with gtest: ASSERT_TRUE(WaitFor([&] { return x; })).
// (WaitFor.cpp: Qt builds only.)
bool WaitFor(const std::function<bool()> &cond, int timeoutMs = 5000);

// Runs check in a child process without root's rights (as nobody when the tests
// run as root, who may read and write any file); true when check returned true.
// What the check touches must be reachable for nobody. (ChildProcess.cpp: POSIX
// builds only.)
bool InChildWithoutRoot(const std::function<bool()> &check);
