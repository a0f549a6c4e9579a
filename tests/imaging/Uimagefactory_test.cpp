/*
 * Checks which graphic class the factory picks for an extension, and what that choice does to real
 * files. The first tests pass bare extension strings and need no disk. The fixture tests write
 * encoded bytes into a temporary folder and load them by path, running the full decode and the
 * header-only size read on the same file and requiring the two to agree. Outcomes are reduced to a
 * type name or "none", so one table can hold both pictures and refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <typeindex>
#include <typeinfo>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Uimagefactory.h"
#include "Ujpeg.h"
#ifdef HALVORIX_HAVE_WEBP
#include "Uwebp.h"
#endif
#ifdef HALVORIX_HAVE_JXL
#include "JxlFiles.h"
#include "Ujxl.h"
#endif

namespace {

// typeid yields objects that live until the program ends, so a table may keep their addresses.
struct TExtensionCase {
    const char *extension;
    const std::type_info *kind;  // null: no object
};

// Dereferencing makes typeid report the object's own class rather than TGraphic. The null test has
// to come first, since typeid of a dereferenced null pointer throws. The text of name() differs
// between compilers, so compare it only with another name().
std::string KindName(const TGraphic *g) { return g ? typeid(*g).name() : "none"; }

// An extension matches when it occurs anywhere in a row's text, so "bmp;.d" is found across the
// join of ".bmp" and ".dib", while ".jpgx" is longer than anything listed and finds nothing. The
// empty string occurs in every text, yet must give no object.
TEST(CreateGraphicForExtension, MatchesRowsBySubstringInTableOrder) {
    const TExtensionCase cases[] = {
        {".bmp", &typeid(TBitmap)},      {".dib", &typeid(TBitmap)},
        {".", &typeid(TBitmap)},          // a lone dot is in row 1 first
        {";", &typeid(TBitmap)},          {"bmp;.d", &typeid(TBitmap)},
        {".jpg", &typeid(TJPEGImage)},   {".jpeg", &typeid(TJPEGImage)},
        {".jpe", &typeid(TJPEGImage)},   {".jp", &typeid(TJPEGImage)},
        {".png", &typeid(TPNGGraphic)},  {".gif", &typeid(TGIFGraphic)},
        {".giff", &typeid(TGIFGraphic)}, {".tif", &typeid(TTIFFGraphic)},
        {".tiff", &typeid(TTIFFGraphic)}, {".t", &typeid(TTIFFGraphic)},
        {".ti", &typeid(TTIFFGraphic)},  {"", nullptr},
        {".txt", nullptr},               {".ico", nullptr},
        {".JPG", nullptr},  // the table is lower case and the search case-sensitive
        {".jpgx", nullptr},              {".bmp ", nullptr},
#ifdef HALVORIX_HAVE_WEBP
        {".webp", &typeid(TWebPGraphic)}, {".we", &typeid(TWebPGraphic)},
#else
        {".webp", nullptr},
#endif
    };
    for (const auto &c : cases) {
        auto g = CreateGraphicForExtension(c.extension);
        const std::string expected = c.kind ? c.kind->name() : "none";
        EXPECT_EQ(KindName(g.get()), expected) << "extension \"" << c.extension << "\"";
        // The object is made from the extension alone, so it holds no picture until something is
        // loaded into it.
        if (g) {
            EXPECT_TRUE(g->Empty());
        }
    }
}

// What the open dialog offers: each extension of each row, in the table's
// order, and each one makes a picture of its row's class.
TEST(GraphicExtensions, ListsEveryRowsExtensionsInOrder) {
    // Only the rows present in every build; optional formats may follow them, so just this prefix
    // is compared.
    const std::vector<std::string> expected = {".bmp", ".dib", ".jpg", ".jpeg", ".png",
                                               ".gif", ".giff", ".tif", ".tiff"};
    const std::vector<std::string> extensions = GraphicExtensions();
    // Must stop the test when the list is short, or the iterator sum below would run past the end.
    ASSERT_GE(extensions.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(extensions.begin(), extensions.begin() + long(expected.size())), expected);
#ifdef HALVORIX_HAVE_WEBP
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), ".webp"), extensions.end());
#endif
    for (const std::string &extension : extensions) {
        EXPECT_TRUE(CreateGraphicForExtension(extension)) << extension;
        // A semicolon left in an entry would mean a row was not split into single extensions.
        EXPECT_EQ(extension.find(';'), std::string::npos);
    }
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and freshly
// encoded samples.
class LoadGraphicFromFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared before the strings encoded from it, because members are initialised in declaration
    // order. The sides differ so that a swapped width and height would show.
    const QImage picture = QuadrantPicture(16, 12);
    std::string bmp = EncodeWithQt(picture, "bmp");
    std::string png = EncodeWithQt(picture, "png");
    std::string jpeg = EncodeWithQt(picture, "jpeg");
    std::string tiff = EncodeWithQt(picture, "tiff");
    std::string gif = TinyGif();

    std::string Put(const std::string &name, const std::string &bytes) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // The result of both entry points, which must agree.
    std::string Load(const std::string &path) {
        auto g = LoadGraphicFromFile(path);
        // Starts at -1, a size no picture has, so a read that reports success without setting the
        // values fails the comparison.
        int w = -1, h = -1;
        const bool sized = ReadGraphicSizeFromFile(path, w, h);
        EXPECT_EQ(sized, g != nullptr) << path;
        if (g && sized) {
            EXPECT_EQ(w, g->Width()) << path;
            EXPECT_EQ(h, g->Height()) << path;
            EXPECT_FALSE(g->ToImage().isNull());
        }
        return KindName(g.get());
    }
};

TEST_F(LoadGraphicFromFileTest, ExtensionPicksTheClassAndContentMustMatchIt) {
    struct {
        const char *name;
        std::string bytes;
        const std::type_info *kind;
    } cases[] = {
        {"Sun.JPG", jpeg, &typeid(TJPEGImage)},  // lower-cased before the look-up
        {"a.dib", bmp, &typeid(TBitmap)},
        {"a.jpeg", jpeg, &typeid(TJPEGImage)},
        {"a.giff", gif, &typeid(TGIFGraphic)},
        {"a.tiff", tiff, &typeid(TTIFFGraphic)},
        {"a.TIF", tiff, &typeid(TTIFFGraphic)},
        {"a.png", png, &typeid(TPNGGraphic)},
        {"a.Bmp", bmp, &typeid(TBitmap)},
        {"photo.jpe", jpeg, &typeid(TJPEGImage)},
        {"photo2.jpe", png, nullptr},  // the JPEG class cannot read PNG bytes
        {"scan.t", tiff, &typeid(TTIFFGraphic)},
        {"picture.", bmp, &typeid(TBitmap)},
        {"picture2.", png, nullptr},
        {"noextension", bmp, nullptr},
        {"a.txt", png, nullptr},
        {"a.ico", bmp, nullptr},
        {"jpegbytes.png", jpeg, nullptr},  // no content sniffing
        {"pngbytes.bmp", png, nullptr},
        {"pngbytes.gif", png, nullptr},
        {"bmpbytes.tif", bmp, nullptr},
        {"gifbytes.jpg", gif, nullptr},
        {"a:b\\c.jpg", jpeg, &typeid(TJPEGImage)},  // ":" and "\" are plain name bytes here
        {"C:\\Pictures\\Sun.JPG", jpeg, &typeid(TJPEGImage)},
        {"C:\\dir.png\\file", png, nullptr},  // its extension is ".png\file"
        {"x.jpg\\y", jpeg, nullptr},
        {"\xff\xfe\x80.png", png, &typeid(TPNGGraphic)},  // not UTF-8: bytes as on disk
        {"empty.png", "", nullptr},
        {"empty.jpg", "", nullptr},
    };
    for (const auto &c : cases) {
        // A null kind covers two refusals: no class for the extension, as with "a.txt", and a
        // class that rejects the bytes, as with "pngbytes.bmp".
        const std::string expected = c.kind ? c.kind->name() : "none";
        EXPECT_EQ(Load(Put(c.name, c.bytes)), expected) << c.name;
    }
}

#ifdef HALVORIX_HAVE_JXL
// The JPEG XL row comes after all the others, so ".j" stays JPEG's; its class
// reads JPEG XL bytes only, and no other class reads them.
TEST_F(LoadGraphicFromFileTest, JpegXlRowIsLastAndReadsOnlyJpegXl) {
    EXPECT_EQ(KindName(CreateGraphicForExtension(".jxl").get()), typeid(TJXLGraphic).name());
    // ".jx" occurs in no JPEG extension, so the search goes on to the later row; ".j" occurs in
    // both and the earlier row wins.
    EXPECT_EQ(KindName(CreateGraphicForExtension(".jx").get()), typeid(TJXLGraphic).name());
    EXPECT_EQ(KindName(CreateGraphicForExtension(".j").get()), typeid(TJPEGImage).name());
    const std::string jxl = EncodeJxl(picture);
    const struct {
        const char *name;
        std::string bytes;
        const std::type_info *kind;
    } cases[] = {
        {"a.jxl", jxl, &typeid(TJXLGraphic)}, {"Sun.JXL", jxl, &typeid(TJXLGraphic)},
        {"pngbytes.jxl", png, nullptr},       {"jpegbytes.jxl", jpeg, nullptr},
        {"jxlbytes.png", jxl, nullptr},       {"jxlbytes.jpg", jxl, nullptr},
        {"empty.jxl", "", nullptr},
    };
    for (const auto &c : cases) {
        const std::string expected = c.kind ? c.kind->name() : "none";
        EXPECT_EQ(Load(Put(c.name, c.bytes)), expected) << c.name;
    }
}
#endif

TEST_F(LoadGraphicFromFileTest, PathsThatNameNoFileGiveNone) {
    ASSERT_EQ(::mkdir(dir.File("dir.png").c_str(), 0755), 0);
    // The only dot in this path belongs to the folder, so the file has no extension even though
    // its bytes are a valid PNG.
    Put("dir.png/file", png);
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(dir.File("fifo.png").c_str(), 0644), 0);
    for (const std::string name : {"missing.png", "dir.png", "dir.png/file", "dir.png/", "fifo.png"})
        EXPECT_EQ(Load(dir.File(name)), "none") << name;  // the FIFO must not block
    EXPECT_EQ(Load(""), "none");
}

TEST_F(LoadGraphicFromFileTest, UnreadableFileGivesNone) {
    const std::string path = Put("locked.png", png);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // The folder must stay searchable for the unprivileged child, otherwise the load would fail at
    // the folder and prove nothing about the file's mode.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Root can read a file whatever its mode, so the check only means something without those
    // rights.
    EXPECT_TRUE(InChildWithoutRoot([&] {
        int w = 0, h = 0;
        return !LoadGraphicFromFile(path) && !ReadGraphicSizeFromFile(path, w, h);
    }));
}

TEST_F(LoadGraphicFromFileTest, EveryCallReadsTheFileAgain) {
    const std::string path = Put("a.png", png);
    EXPECT_EQ(LoadGraphicFromFile(path)->Width(), 16);
    // Same path, new content: a result remembered by path would still be 16 wide instead of 5.
    WriteBytes(path, EncodeWithQt(QuadrantPicture(5, 7), "png"));
    auto g = LoadGraphicFromFile(path);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Width(), 5);
    EXPECT_EQ(g->Height(), 7);
}

}  // namespace
