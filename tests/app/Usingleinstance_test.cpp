#include "Usingleinstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

using TRole = TSingleInstance::TRole;

// A later start claims on a thread of its own, as a second process would, while
// this thread's event loop lets the first copy answer.
std::future<TRole> LaterStart(const std::string &folder, int timeoutMs) {
    return std::async(std::launch::async, [folder, timeoutMs] {
        TSingleInstance later(folder);
        return later.Claim(timeoutMs);
    });
}

bool Ready(const std::future<TRole> &f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

}  // namespace

TEST(SingleInstance, ALaterStartHandsOverAndTheFirstShowsItsWindow) {
    TempDir dir;
    const std::string folder = dir.File("run");
    TSingleInstance first(folder);
    ASSERT_EQ(first.Claim(), TRole::First);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::showRequested, [&] { ++shows; });
    for (int start = 1; start <= 2; ++start) {
        auto later = LaterStart(folder, 10000);
        ASSERT_TRUE(WaitFor([&] { return Ready(later) && shows == start; }, 15000)) << "start " << start;
        EXPECT_EQ(later.get(), TRole::Handed);
    }
}

TEST(SingleInstance, ADeadCopysSocketDoesNotBlockANewStart) {
    TempDir dir;
    const std::string folder = dir.File("run");
    ASSERT_TRUE(MakeDirectories(folder));
    // A socket file nobody listens on, as a killed copy leaves it.
    const std::string path = folder + "/socket";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(FileExists(path));

    TSingleInstance start(folder);
    EXPECT_EQ(start.Claim(2000), TRole::First);
    auto later = LaterStart(folder, 10000);
    ASSERT_TRUE(WaitFor([&] { return Ready(later); }, 15000));
    EXPECT_EQ(later.get(), TRole::Handed) << "the new copy listens where the dead one left its socket";
}

TEST(SingleInstance, WaitsForTheCopyWithTheLockAndTakesOverWhenItEnds) {
    TempDir dir;
    const std::string folder = dir.File("run");
    ASSERT_TRUE(MakeDirectories(folder));
    // A copy that holds the lock and never answers (stopped, or saving as it ends).
    TFileHandle lock = AcquireLockFile(folder + "/lock");
    ASSERT_TRUE(lock);
    TSingleInstance silent(folder);
    EXPECT_EQ(silent.Claim(300), TRole::Silent);

    auto later = LaterStart(folder, 20000);
    EXPECT_FALSE(WaitFor([&] { return Ready(later); }, 300)) << "it must wait while the lock is held";
    lock = TFileHandle();  // that copy ends
    ASSERT_TRUE(WaitFor([&] { return Ready(later); }, 15000));
    EXPECT_EQ(later.get(), TRole::First);
}

TEST(SingleInstance, RunsUnguardedWithoutAFolderForTheLock) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("file"), "x"));
    for (const std::string &folder : {std::string(), dir.File("file") + "/run"}) {
        TSingleInstance start(folder);
        EXPECT_EQ(start.Claim(300), TRole::Unguarded) << folder;
    }
}

TEST(SingleInstance, TheFolderIsTheRuntimeFoldersWhenThereIsOne) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::string("/run/user/4321"));
    EXPECT_EQ(TSingleInstance::DefaultFolder(), "/run/user/4321/halvorix");
    runtime.Set(std::string("relative"));
    EXPECT_EQ(TSingleInstance::DefaultFolder(), UserDataHome() + "/halvorix");
}
