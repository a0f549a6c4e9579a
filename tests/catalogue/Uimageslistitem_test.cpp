/*
 * Tests a picture list entry against real files: the texts it shows, the typed keys it sorts by,
 * and the comparison of two such keys. Tests that need files on disk build them in a temporary
 * directory, then ask fresh entries about them. Much of the checking concerns call order, because
 * the first question that needs the picture settles the entry as valid or invalid, and later
 * changes to the file do not alter that answer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "CatalogueTestSupport.h"
#include "Ufileio.h"

namespace {
// Fetches a key that must be text. If the code yields a number or an empty key, std::get throws
// std::bad_variant_access and the calling test fails.
std::string Key(TImageListItem &item, int32_t code) {
    const TSortKey key = item.GetSortKey(code);
    return std::get<std::string>(key);
}
}  // namespace

TEST(ImageListItem, TextsAndKeysForEveryPictureType) {
    TempDir dir;
    struct Case {
        const char *name;
        int width, height;
        const char *type;
    } cases[] = {
        {"a.bmp", 640, 480, "BMP"},   {"b.dib", 33, 7, "DIB"},       {"c.jpg", 3000, 200, "JPG"},
        {"d.jpeg", 20, 30, "JPEG"},   {"e.png", 1, 1, "PNG"},        {"f.gif", 13, 11, "GIF"},
        {"g.giff", 5, 6, "GIFF"},     {"h.tif", 99, 1000, "TIF"},    {"i.tiff", 100, 10, "TIFF"},
        {"Sun.JPG", 8, 9, "JPG"},     {"picture.", 4, 3, ""},  // a lone dot picks the bitmap class
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        // The picture is written under a .bmp name and then renamed, so the bitmap ends up under a
        // name whose type text is empty.
        if (std::string(c.name) == "picture.") {
            ASSERT_TRUE(WritePicture(dir.File("tmp.bmp"), c.width, c.height));
            ASSERT_EQ(std::rename(dir.File("tmp.bmp").c_str(), path.c_str()), 0);
        } else {
            ASSERT_TRUE(WritePicture(path, c.width, c.height));
        }
        const int32_t size = FileSizeOf(path);
        ASSERT_GT(size, 0);

        // The line written to the list file, asked for first on a fresh entry.
        const std::string dimension = std::to_string(c.width) + "x" + std::to_string(c.height);
        // This temporary entry has answered nothing before GetInfo. The same text is asked for
        // again below, after IsValid, so both orders of calls must agree.
        EXPECT_EQ(TImageListItem(path).GetInfo(), dimension + "\t" + std::to_string(size));

        TImageListItem item(path);
        EXPECT_TRUE(item.IsValid());
        EXPECT_EQ(item.GetName(), c.name);
        EXPECT_EQ(item.GetType(), c.type);
        EXPECT_EQ(item.GetDimension(), dimension);
        // Integer division drops the remainder, while GetInfo and the file size key keep the exact
        // byte count.
        EXPECT_EQ(item.GetSizeKb(), std::to_string(size / 1024));
        EXPECT_EQ(item.GetInfo(), dimension + "\t" + std::to_string(size));
        EXPECT_EQ(Key(item, soType), c.type);
        EXPECT_EQ(Key(item, soDimension), item.GetDimensionKey());
        EXPECT_EQ(std::get<int32_t>(item.GetSortKey(soFileSize)), size);
        EXPECT_EQ(Key(item, soName), QByteArray(c.name).toUpper().toStdString());
        // Codes without a sort order give the empty alternative of the key, and SortKeyGreater
        // answers false for two of those.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(item.GetSortKey(0)));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(item.GetSortKey(5)));
    }
}

// Width comes first, then height: 640x480 becomes "00640" followed by "00480". The zeros make
// byte-wise text order match numeric order for numbers up to 99999.
TEST(ImageListItem, DimensionKeyPadsEachNumberToFiveDigits) {
    struct Case {
        int width, height;
        const char *key;
    } cases[] = {{640, 480, "0064000480"},
                 {3000, 200, "0300000200"},
                 {100000, 1, "10000000001"},  // longer numbers are not cut
                 {12345, 123456, "12345123456"}};
    for (const Case &c : cases) {
        TImageListItem item("/p/x.png", c.width, c.height, 1);
        EXPECT_EQ(item.GetDimensionKey(), c.key);
    }
    // The same from a real picture 100000 pixels wide.
    TempDir dir;
    ASSERT_TRUE(WritePicture(dir.File("wide.png"), 100000, 1));
    TImageListItem wide(dir.File("wide.png"));
    EXPECT_EQ(wide.GetDimension(), "100000x1");
    EXPECT_EQ(wide.GetDimensionKey(), "10000000001");
}

TEST(ImageListItem, SizeTextIsWholeKibibytes) {
    TempDir dir;
    ASSERT_TRUE(WritePicture(dir.File("seed.png"), 4, 4));
    const std::string png = ReadBytes(dir.File("seed.png"));
    // Bytes after a PNG's end chunk are ignored by readers, so the file can be
    // padded to any size.
    for (const auto &[bytes, text] : std::vector<std::pair<size_t, std::string>>{
             {1023, "0"}, {1024, "1"}, {2048, "2"}, {1048575, "1023"}}) {
        const std::string path = dir.File("p" + std::to_string(bytes) + ".png");
        // The subtraction is unsigned, so the seed must not exceed the smallest target, 1023
        // bytes; a larger one would wrap to a huge count. The tiny 4x4 picture keeps it small.
        ASSERT_TRUE(WriteBytes(path, png + std::string(bytes - png.size(), '\0')));
        TImageListItem item(path);
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.GetSizeKb(), text) << bytes;
        // The sort key holds exact bytes, so files of 1024 and 1500 bytes, both shown as "1", can
        // still be ordered.
        EXPECT_EQ(std::get<int32_t>(item.GetSortKey(soFileSize)), int32_t(bytes));
    }
}

TEST(ImageListItem, NameAndTypeComeAfterTheLastSlash) {
    struct Case {
        const char *path, *name, *type, *nameKey;
    } cases[] = {
        {"/pics/Holiday.jpeg", "Holiday.jpeg", "JPEG", "HOLIDAY.JPEG"},
        {"/pics/a:b\\c.jpg", "a:b\\c.jpg", "JPG", "A:B\\C.JPG"},  // ':' and '\' are plain bytes here
        {"/pics.d/noext", "noext", "", "NOEXT"},
        {"/dir.png/", "", "", ""},
        {"plain.Png", "plain.Png", "PNG", "PLAIN.PNG"},
        {"/x/.hidden.gif", ".hidden.gif", "GIF", ".HIDDEN.GIF"},
    };
    for (const Case &c : cases) {
        // Giving the dimensions up front lets GetType answer from the path alone. An entry built
        // from just a path would report "n/a" for a file it cannot read.
        TImageListItem item(c.path, 1, 1, 1);
        EXPECT_EQ(item.GetName(), c.name) << c.path;
        EXPECT_EQ(item.GetType(), c.type) << c.path;
        EXPECT_EQ(Key(item, soName), c.nameKey) << c.path;
    }
}

TEST(ImageListItem, NameNeedsNoDecodeAndTheFirstTextGetterDecodesOnce) {
    TempDir dir;
    const std::string path = dir.File("late.png");
    TImageListItem item(path);
    // Neither the name nor the stored size looks at the file, which is not there yet.
    EXPECT_EQ(item.GetName(), "late.png");
    // The size is filled in by the decode, so it is still 0 here.
    EXPECT_EQ(std::get<int32_t>(item.GetSortKey(soFileSize)), 0);
    ASSERT_TRUE(WritePicture(path, 7, 5));
    // This is the first call that needs the picture, so the file has to exist by now.
    EXPECT_EQ(item.GetType(), "PNG");
    EXPECT_EQ(item.GetDimension(), "7x5");

    // Settled for good: later changes to the file are not seen.
    ASSERT_TRUE(WritePicture(path, 70, 50));
    EXPECT_EQ(item.GetDimension(), "7x5");
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_TRUE(item.IsValid());
    EXPECT_EQ(item.GetDimension(), "7x5");
}

TEST(ImageListItem, UnreadableFilesAreInvalidForGood) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("text.png"), "this is not a picture\n"));
    ASSERT_TRUE(WritePicture(dir.File("real.png"), 3, 3));
    ASSERT_EQ(std::rename(dir.File("real.png").c_str(), dir.File("real.txt").c_str()), 0);
    // The rename took the first copy away, so real.png is written again for the path built next.
    ASSERT_TRUE(WritePicture(dir.File("real.png"), 3, 3));
    // Cut at the NUL, this path would name the valid real.png. The entry must therefore judge the
    // whole string, not its C-string prefix.
    const std::string withNul = dir.File("real.png") + std::string(1, '\0') + "x.png";
    for (const std::string &path :
         {dir.File("text.png"), dir.File("missing.png"), dir.File("real.txt"), dir.Path(), withNul}) {
        TImageListItem item(path);
        EXPECT_FALSE(item.IsValid()) << path;
        EXPECT_EQ(item.GetDimension(), "invalid");
        EXPECT_EQ(item.GetSizeKb(), "n/a");
        EXPECT_EQ(item.GetType(), "n/a");
        EXPECT_EQ(item.GetDimensionKey(), "n/a");
        // The size reads 0 even for text.png, which exists and holds 22 bytes.
        EXPECT_EQ(item.GetInfo(), "invalid\t0");
        EXPECT_EQ(item.CreateGraphic(), nullptr);
        // A new entry is needed because the first has already settled as invalid; the header check
        // must reach the same result by itself.
        TImageListItem byHeader(path);
        EXPECT_FALSE(byHeader.ValidateFromHeader()) << path;
        EXPECT_EQ(byHeader.GetInfo(), "invalid\t0");
    }
    // Once invalid, a picture appearing later changes nothing.
    TImageListItem item(dir.File("later.png"));
    EXPECT_FALSE(item.IsValid());
    ASSERT_TRUE(WritePicture(dir.File("later.png"), 3, 3));
    EXPECT_FALSE(item.IsValid());
}

// Unlike the dimension text, the graphic is not kept: each call reads the file as it is at that
// moment, so the rewritten picture shows its new width of 9.
TEST(ImageListItem, CreateGraphicDecodesAnewEachTime) {
    TempDir dir;
    const std::string path = dir.File("p.png");
    ASSERT_TRUE(WritePicture(path, 6, 4));
    TImageListItem item(path);
    auto first = item.CreateGraphic();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 6);
    ASSERT_TRUE(WritePicture(path, 9, 2));
    auto second = item.CreateGraphic();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Width(), 9);
    // The first graphic is still held here, so differing addresses prove two separate objects.
    EXPECT_NE(first.get(), second.get());
}

TEST(ImageListItem, ReadInfoOnlyAsksForText) {
    TImageListItem item("/p/x.png");
    EXPECT_FALSE(item.ReadInfo(""));
    // Any non-empty text is accepted, whether or not it has the form GetInfo produces.
    EXPECT_TRUE(item.ReadInfo("640x480\t53248"));
    EXPECT_TRUE(item.ReadInfo("nonsense"));
    EXPECT_TRUE(item.ReadInfo("\t"));
}

// Equal keys must give false, as a strict ordering for sorting requires. Text compares by unsigned
// byte: "a" (97) is greater than "B" (66), and 0xC3 (195) is greater than "z" (122), though as a
// signed char it would be negative and sort lower.
TEST(SortKey, GreaterByKind) {
    const TSortKey none;
    struct Case {
        TSortKey a, b;
        bool greater;
    } cases[] = {
        {std::string("b"), std::string("a"), true},
        {std::string("a"), std::string("b"), false},
        {std::string("a"), std::string("a"), false},
        {std::string("ab"), std::string("a"), true},  // a proper prefix sorts first
        {std::string("a"), std::string("B"), true},   // case-sensitive, by byte
        {std::string("\xc3\xa9"), std::string("z"), true},  // bytes above 127 are unsigned
        {int32_t(300), int32_t(100), true},
        {int32_t(-5), int32_t(3), false},
        {int32_t(7), int32_t(7), false},
        {std::string("1"), int32_t(0), false},  // different kinds are never compared
        {none, none, false},
    };
    for (const Case &c : cases) EXPECT_EQ(SortKeyGreater(c.a, c.b), c.greater);
}
