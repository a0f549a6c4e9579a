/*
 * These tests check that one copy runs per user: a start claims a lock in a folder, or hands over
 * to the copy that already holds it. The later start usually runs on a second thread while the
 * test thread waits in WaitFor, whose event loop lets the first copy answer. The earlier tests
 * pass one folder directly. The later ones set the XDG variables, shape the runtime folder's type,
 * mode or owner, and check that the claim falls back to the data folder.
 */
#include "Usingleinstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

using TRole = TSingleInstance::TRole;

// A later start claims on a thread of its own, as a second process would, while
// this thread's event loop lets the first copy answer.
std::future<TRole> LaterStart(const std::string &folder, int timeoutMs) {
    // Both values are captured by copy because the thread outlives this call. The instance is gone
    // before the future becomes ready, so a First result leaves no copy running. The future's
    // destructor waits for the thread, even when a failed ASSERT leaves the test early.
    return std::async(std::launch::async, [folder, timeoutMs] {
        TSingleInstance later(folder);
        return later.Claim(timeoutMs);
    });
}

// Polls without blocking. Calling get() on an unfinished claim would stop the event loop that the
// first copy needs to answer it.
bool Ready(const std::future<TRole> &f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

constexpr uid_t kNobody = 65534;

// A runtime folder and a data folder in a temporary folder, named by the
// variables while it lives; neither is made.
struct TUserFolders {
    // Members are initialised in this order: the paths need dir, and the variables need the paths.
    // Destruction runs in reverse, so the variables go before the folder does.
    TempDir dir;
    std::string runtime = dir.File("runtime");
    std::string data = dir.File("data");
    ScopedEnv runtimeVariable{"XDG_RUNTIME_DIR", runtime};
    ScopedEnv dataVariable{"XDG_DATA_HOME", data};
};

// A start with the user's folders takes the data folder's guard, and a later
// start hands over to it: one copy runs.
void ExpectTheDataFoldersGuard(const TUserFolders &folders) {
    TSingleInstance first(TSingleInstance::DefaultFolders());
    ASSERT_EQ(first.Claim(2000), TRole::First) << first.Failure();
    EXPECT_EQ(first.Folder(), folders.data + "/halvorix");
    EXPECT_TRUE(FileExists(folders.data + "/halvorix/lock"));
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::showRequested, [&] { ++shows; });
    // This start works out its folders from the variables itself, as a separate process would. Its
    // claim gives up after 10 s, inside the 15 s wait below.
    auto later = std::async(std::launch::async, [] {
        TSingleInstance start(TSingleInstance::DefaultFolders());
        return start.Claim(10000);
    });
    ASSERT_TRUE(WaitFor([&] { return Ready(later) && shows == 1; }, 15000));
    EXPECT_EQ(later.get(), TRole::Handed);
}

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
        // The count runs on across both rounds, so the second needs shows == 2: the first copy
        // must still answer after one hand-over.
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
    // The zeroed address keeps the path terminated. A path too long for sun_path would be cut
    // short, and the FileExists check below would then fail.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // It is bind that makes the file, and closing the descriptor does not remove it.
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
    // The lock is held by this same process, so it has to conflict between two handles, not just
    // between two processes.
    EXPECT_EQ(silent.Claim(300), TRole::Silent);

    auto later = LaterStart(folder, 20000);
    EXPECT_FALSE(WaitFor([&] { return Ready(later); }, 300)) << "it must wait while the lock is held";
    lock = TFileHandle();  // that copy ends
    ASSERT_TRUE(WaitFor([&] { return Ready(later); }, 15000));
    // First, not Silent, shows that a waiting claim tries the lock again before its time is up.
    EXPECT_EQ(later.get(), TRole::First);
}

TEST(SingleInstance, RunsUnguardedWithoutAFolderForTheLock) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("file"), "x"));
    // The second folder lies below a regular file, where not even root can make a directory.
    for (const std::string &folder : {std::string(), dir.File("file") + "/run"}) {
        TSingleInstance start(folder);
        EXPECT_EQ(start.Claim(300), TRole::Unguarded) << folder;
        EXPECT_TRUE(start.Folder().empty());
        EXPECT_NE(start.Failure().find(folder), std::string::npos) << start.Failure();
    }
}

TEST(SingleInstance, TheRuntimeFolderComesFirstOnlyWhenItIsTheUsersAlone) {
    TUserFolders folders;
    ASSERT_TRUE(MakeDirectories(folders.runtime));
    const std::string data = folders.data + "/halvorix";
    using TFolders = std::vector<std::string>;
    EXPECT_EQ(TSingleInstance::DefaultFolders(), (TFolders{folders.runtime + "/halvorix", data}));
    // Write permission for group or others is what rules the folder out: 0750 & 0022 is 0, so it
    // stays; 0770 leaves 0020 and 01777 leaves 0022, and the sticky bit does not help.
    ASSERT_EQ(::chmod(folders.runtime.c_str(), 0750), 0);
    EXPECT_EQ(TSingleInstance::DefaultFolders(), (TFolders{folders.runtime + "/halvorix", data}));
    ASSERT_EQ(::chmod(folders.runtime.c_str(), 0770), 0);
    EXPECT_EQ(TSingleInstance::DefaultFolders(), TFolders{data}) << "its group may write to it";
    ASSERT_EQ(::chmod(folders.runtime.c_str(), 01777), 0);
    EXPECT_EQ(TSingleInstance::DefaultFolders(), TFolders{data}) << "everybody may write to it";
    for (const std::string &runtime : {std::string("relative"), folders.dir.File("missing")}) {
        ScopedEnv variable("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(TSingleInstance::DefaultFolders(), TFolders{data}) << runtime;
    }
}

TEST(SingleInstance, AnUnusableRuntimeFolderGivesWayToTheDataFolder) {
    struct TCase {
        const char *what;
        // Returns void because ASSERT needs it. A failure in here leaves only the lambda, not the
        // test.
        std::function<void(const TUserFolders &)> make;
    };
    const TCase cases[] = {
        {"a file, as after su without \"-\"",
         [](const TUserFolders &f) { ASSERT_TRUE(WriteBytes(f.runtime, "x")); }},
        {"writable by everybody, another copy holding the lock in it",
         [](const TUserFolders &f) {
             ASSERT_TRUE(MakeDirectories(f.runtime + "/halvorix"));
             ASSERT_EQ(::chmod(f.runtime.c_str(), 01777), 0);
         }},
        {"the user's, but others may write to its halvorix folder",
         [](const TUserFolders &f) {
             ASSERT_TRUE(MakeDirectories(f.runtime + "/halvorix"));
             // Set by chmod because the umask would trim a mode given at creation.
             ASSERT_EQ(::chmod((f.runtime + "/halvorix").c_str(), 0777), 0);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TUserFolders folders;
        c.make(folders);
        // Whoever made the halvorix folder there may hold its lock and answer.
        TFileHandle held;
        // In the first case the runtime path is a file, so nothing is held. In the others, a start
        // that wrongly used this folder would meet a held lock and not become First.
        if (FileKindOf(folders.runtime + "/halvorix") == TFileKind::Directory) {
            held = AcquireLockFile(folders.runtime + "/halvorix/lock");
            ASSERT_TRUE(held);
        }
        ExpectTheDataFoldersGuard(folders);
    }
}

TEST(SingleInstance, AHalvorixFolderOfAnotherUserGivesWayToTheDataFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // With 01777 the runtime folder's own mode already rules it out. With 0700 only the owner of
    // the inner folder can, since root may write there regardless.
    for (const mode_t runtimeMode : {mode_t(01777), mode_t(0700)}) {
        SCOPED_TRACE(runtimeMode);
        TUserFolders folders;
        const std::string foreign = folders.runtime + "/halvorix";
        ASSERT_TRUE(MakeDirectories(foreign));
        ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(folders.runtime.c_str(), runtimeMode), 0);
        // That user holds the lock there.
        TFileHandle held = AcquireLockFile(foreign + "/lock");
        ASSERT_TRUE(held);
        ExpectTheDataFoldersGuard(folders);
    }
}

TEST(SingleInstance, ARuntimeFolderThatTakesNoFolderGivesWayToTheDataFolder) {
    TUserFolders folders;
    ASSERT_TRUE(MakeDirectories(folders.runtime));
    ASSERT_TRUE(MakeDirectories(folders.data));
    // 0500 has no write bit for group or others, so the mode rule accepts the folder, yet its
    // owner cannot make halvorix in it.
    ASSERT_EQ(::chmod(folders.runtime.c_str(), 0500), 0);
    // Root makes folders anywhere: the user is played by nobody, who owns both.
    if (::geteuid() == 0) {
        // Lets nobody pass through the temporary folder to reach the two inside.
        ASSERT_EQ(::chmod(folders.dir.Path().c_str(), 0755), 0);
        for (const std::string &folder : {folders.runtime, folders.data})
            ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    // The checks come back as one bool, since a failed EXPECT in a child process would not reach
    // this one.
    EXPECT_TRUE(InChildWithoutRoot([&] {
        TSingleInstance first(TSingleInstance::DefaultFolders());
        if (first.Claim(2000) != TRole::First || first.Folder() != folders.data + "/halvorix") return false;
        // No event loop runs here to answer: a later start finds the lock held.
        TSingleInstance later(TSingleInstance::DefaultFolders());
        return later.Claim(300) == TRole::Silent && later.Folder() == first.Folder();
    }));
}
