// The file utilities' cases that hold on every system, on its real files.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Ufileio.h"

// CR, LF and CR LF each count as one break and become CR LF, and a single break at the end is
// dropped. In "a\rb\r\r\nc" the middle run is a CR followed by a CR LF, so it makes two breaks.
TEST(ReadTextFile, NormalisesLineBreaks) {
    TempDir dir;
    struct Case {
        const char *bytes;
        const char *text;
    } cases[] = {
        {"", ""},
        {"a\nb\r\n", "a\r\nb"},
        {"a\rb\r\r\nc", "a\r\nb\r\n\r\nc"},
        {"one", "one"},
        {"\n", ""},
        {"\n\nx", "\r\n\r\nx"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.File("f.txt");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        // The old content shows that the text is replaced even when the file is empty.
        std::string text = "stale";
        EXPECT_TRUE(ReadTextFile(path, text));
        EXPECT_EQ(text, c.text) << c.bytes;
    }
}

// The last line gets a break too, unless the text already ends with one, and an empty text writes
// no bytes. Bytes that are not valid UTF-8 pass through unchanged.
TEST(WriteTextFile, WritesEveryLineWithCrLf) {
    TempDir dir;
    struct Case {
        const char *text;
        const char *bytes;
    } cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
        {"\xff\xfe path/\x80.jpg", "\xff\xfe path/\x80.jpg\r\n"},
    };
    for (const auto &c : cases) {
        // Every case writes to the same name, so each write must also replace the previous
        // content.
        const std::string path = dir.File("out.txt");
        EXPECT_TRUE(WriteTextFile(path, c.text));
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.text;
    }
}

TEST(FileSizeOf, SizesAndFailures) {
    TempDir dir;
    const std::string path = dir.File("sized.bin");
    WriteBytes(path, std::string(12345, 'x'));
    EXPECT_EQ(FileSizeOf(path), 12345);
    EXPECT_EQ(FileSizeOf(dir.File("missing")), 0);
    // A folder gives 0 like a missing or an empty file, so the size alone does not tell them
    // apart.
    EXPECT_EQ(FileSizeOf(dir.Path()), 0);
    WriteBytes(path, "");
    EXPECT_EQ(FileSizeOf(path), 0);
}

TEST(TextFiles, WhatIsWrittenReadsBackAndFailuresAreReported) {
    TempDir dir;
    const std::string path = dir.File("images.lst");
    // Mixes all three kinds of break and leaves the last line open. Writing closes it with CR LF
    // and reading drops that again, so only the breaks inside differ afterwards.
    const std::string text = std::string("first\nsecond\r\n\xe9t\xe9.jpg\rlast");
    ASSERT_TRUE(WriteTextFile(path, text));
    std::string back = "stale";
    EXPECT_TRUE(ReadTextFile(path, back));
    EXPECT_EQ(back, "first\r\nsecond\r\n\xe9t\xe9.jpg\r\nlast");
    ASSERT_TRUE(WriteTextFile(path, "short"));  // replaces the longer content whole
    EXPECT_TRUE(ReadTextFile(path, back));
    EXPECT_EQ(back, "short");

    back = "stale";
    // A missing file counts as an empty text and succeeds, while a folder fails; the old text is
    // cleared in both cases.
    EXPECT_TRUE(ReadTextFile(dir.File("missing.lst"), back));
    EXPECT_EQ(back, "");
    EXPECT_FALSE(ReadTextFile(dir.Path(), back));  // a folder is no text file
    EXPECT_EQ(back, "");
    // Missing parent folders are not created, so the write fails.
    EXPECT_FALSE(WriteTextFile(dir.File("no/such/folder/x.lst"), "x"));
    EXPECT_FALSE(WriteTextFile(dir.Path(), "x"));
}

TEST(TextFiles, OnlyRegularFilesOpenAndOtherFilesNearbyAreLeftAlone) {
    TempDir dir;
    // A folder is refused whichever value the second argument has.
    EXPECT_FALSE(OpenFileHandle(dir.Path(), true, false));  // a folder is no file to open
    EXPECT_FALSE(OpenFileHandle(dir.Path(), false, false));

    // A file of the user's that is named like a temporary one stays as it was.
    const std::string path = dir.File("images.lst");
    // Were WriteTextFile to use this name for a temporary file of its own, the user's content
    // would be lost.
    ASSERT_TRUE(WriteBytes(path + ".tmp", "the user's"));
    ASSERT_TRUE(WriteTextFile(path, "a"));
    EXPECT_EQ(ReadBytes(path + ".tmp"), "the user's");
    EXPECT_EQ(ReadBytes(path), "a\r\n");
}
