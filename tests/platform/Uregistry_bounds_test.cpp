// The hive's bounds: keys deeper or longer than Windows allows make a hive
// damaged (kept aside, the rest read), and deep, wide or long hives are read and
// written in time and memory in proportion to the file. Each case runs in a
// child with a cap on its address space and a guard on its time, so a blow-up
// fails the case instead of the machine.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/resource.h>

#include "ChildProcess.h"
#include "RegistryTestSupport.h"
#include "Uregistry.h"
#include "Uregistryhive.h"

namespace {

using RegistryBounds = XdgConfigTest;

// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// A section header for a key of `levels` names of `length` characters each.
std::string DeepSection(size_t levels, size_t length) {
    std::string name(length, 'k');
    std::string out = "[HKEY_CURRENT_USER";
    out.reserve(out.size() + levels * (length + 1) + 2);
    for (size_t i = 0; i < levels; ++i) out += '\\' + name;
    return out + "]\n\"deep\"=dword:00000002\n";
}

const std::string Good = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n";

// Exit codes of the child, so a failure says which step failed.
enum : int { kOk = 0, kNotRead = 2, kNotWritten = 3, kWrongDeep = 4 };

// In a child whose address space may grow by 512 MB and which has 10 s: opens
// "K", expects its "a" to read as a (-1: missing), lets more() look further,
// then writes "new" and reads it back. Gives the child's exit code.
int ReadAndWriteInChild(int32_t a, const std::function<bool()> &more = {}) {
    const rlim_t cap = AddressSpaceInUse() + 512u * 1024 * 1024;
    return RunInChild(
        [&] {
            const rlimit limit{cap, cap};
            ::setrlimit(RLIMIT_AS, &limit);
            try {
                auto store = CreateRegistryStore();
                store->OpenKey("K", true);
                if ((store->ValueExists("a") ? store->ReadInteger("a") : -1) != a) return int(kNotRead);
                if (more && !more()) return int(kWrongDeep);
                store->WriteInteger("new", 7);
                if (store->ReadInteger("new") != 7) return int(kNotWritten);
            } catch (const std::exception &) {
                return int(kNotWritten);
            }
            return int(kOk);
        },
        10);
}

TEST_F(RegistryBounds, DeepWideAndLongHivesStayInTimeAndMemory) {
    struct Case {
        const char *what;
        std::string bytes;
        bool damaged;        // kept aside as .bad at the next write
        bool deepReadable;   // the deep key's value reads back
    } cases[] = {
        {"512 levels", Good + DeepSection(512, 1), false, true},
        {"513 levels", Good + DeepSection(513, 1), true, false},
        {"a million levels", Good + DeepSection(1000000, 1), true, false},
        {"names of 255 characters, 512 levels", Good + DeepSection(512, 255), false, true},
        {"a name of 256 characters", Good + DeepSection(1, 256), true, false},
        {"30,000 levels of long names", Good + DeepSection(30000, 100), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PutHive(c.bytes);
        ::unlink(BadFile().c_str());
        const std::string deepPath = [&] {
            std::string path;
            const size_t levels = c.deepReadable ? 512 : 1;
            const size_t length = std::string(c.what).find("255") != std::string::npos ? 255 : 1;
            for (size_t i = 0; i < levels; ++i) path += '\\' + std::string(length, 'k');
            return path;
        }();
        const int status = ReadAndWriteInChild(1, [&] {
            if (!c.deepReadable) return true;
            auto deep = CreateRegistryStore();
            deep->OpenKey(deepPath, false);
            return deep->ReadInteger("deep") == 2;
        });
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(Exists(BadFile()), c.damaged);
        if (c.damaged) {
            EXPECT_TRUE(ReadBytes(BadFile()) == c.bytes);
            // The rewrite holds what could be read, nothing of the damage.
            EXPECT_TRUE(Hive() == "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\"new\"=dword:00000007\n\n")
                << Hive().size() << " bytes";
        } else {
            // The rewrite is about as large as what was read, and as deep.
            EXPECT_LE(Hive().size(), c.bytes.size() * 11 / 10 + 64);
            EXPECT_FALSE(ParseHive(Hive()).lossy);
        }
    }
}

TEST_F(RegistryBounds, WideAndLargeHivesReadWithinTheirLimit) {
    std::string wideKeys = Good, wideValues = Good + "[HKEY_CURRENT_USER\\W]\n";
    for (int i = 0; i < 100000; ++i) {
        wideKeys += "[HKEY_CURRENT_USER\\W\\k" + std::to_string(i) + "]\n\"v\"=dword:00000001\n";
        wideValues += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
    }
    const std::string tooLarge = Good + "[HKEY_CURRENT_USER\\L]\n\"s\"=\"" + std::string(9 << 20, 'x') + "\"\n";
    struct Case {
        const char *what;
        std::string bytes;
        int32_t a;     // what "a" reads as before the write
        bool damaged;  // moved aside at the next write
    } cases[] = {
        {"100,000 keys side by side", wideKeys, 1, false},
        {"100,000 values in one key", wideValues, 1, false},
        {"past the read limit", tooLarge, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PutHive(c.bytes);
        ::unlink(BadFile().c_str());
        const int status = ReadAndWriteInChild(c.a);
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(Exists(BadFile()), c.damaged);
        if (c.damaged) {
            EXPECT_TRUE(ReadBytes(BadFile()) == c.bytes);  // moved aside whole
            EXPECT_EQ(Hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"new\"=dword:00000007\n\n");
        } else {
            EXPECT_LE(Hive().size(), c.bytes.size() * 11 / 10 + 64);
        }
    }
}

TEST_F(RegistryBounds, KeysBeyondTheBoundsAreRefusedAndWritesNeverPassTheReadLimit) {
    auto store = CreateRegistryStore();
    std::string deep;
    for (int i = 0; i < 512; ++i) deep += "\\k";
    EXPECT_NO_THROW(store->OpenKey(deep, true));
    EXPECT_THROW(store->OpenKey(deep + "\\k", true), ERegistryError);
    EXPECT_THROW(store->OpenKey("\\" + std::string(256, 'n'), true), ERegistryError);
    EXPECT_NO_THROW(store->OpenKey("\\" + std::string(255, 'n'), true));

    store->OpenKey("\\K", true);
    store->WriteString("s", std::string(5 << 20, 'x'));
    const std::string before = Hive();
    // A second such value would make a hive the next start could not read.
    try {
        store->WriteString("t", std::string(5 << 20, 'y'));
        ADD_FAILURE() << "a hive past the read limit was written";
    } catch (const ERegistryError &e) {
        EXPECT_EQ(e.File(), HiveFile());
        EXPECT_EQ(e.Reason(), "File too large");
    }
    EXPECT_EQ(Hive(), before);
}

}  // namespace
