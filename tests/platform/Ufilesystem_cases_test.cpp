// Reads at an offset, on either system: what a reader of file headers relies on.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "Ufilesystem.h"

namespace {

TEST(ReadFileAt, ReadsFromTheOffsetAndStopsAtTheEnd) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("ten"), "0123456789"));
    TFileHandle h = OpenFile(dir.File("ten"), TOpenMode::ReadExisting);
    ASSERT_TRUE(h);
    struct Case {
        int64_t offset, size, count;
        std::string bytes;
    } cases[] = {
        {0, 4, 4, "0123"},
        {6, 4, 4, "6789"},
        {8, 4, 2, "89"},  // cut short by the end
        {10, 4, 0, ""},
        {50, 4, 0, ""},
        {2, 0, 0, ""},
        {3, 2, 2, "34"},  // earlier reads leave no position behind
    };
    for (const Case &c : cases) {
        char buffer[16] = {};
        EXPECT_EQ(ReadFileAt(h, buffer, c.size, c.offset), c.count) << c.offset;
        EXPECT_EQ(std::string(buffer, size_t(c.count > 0 ? c.count : 0)), c.bytes) << c.offset;
    }
    char buffer[4];
    EXPECT_EQ(ReadFileAt(h, buffer, 4, -1), -1);
    EXPECT_EQ(ReadFileAt(TFileHandle(), buffer, 4, 0), -1);
}

}  // namespace
