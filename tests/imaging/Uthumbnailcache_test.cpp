// The shared thumbnail cache: names as other programs compute them, thumbnails
// valid only for the file and version they were made of, written privately.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <optional>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "ScopedEnv.h"
#include "Leftovers.h"
#include "TestSupport.h"
#include "Uthumbnailcache.h"

namespace {

// A cache of the test's own, and a picture file whose content does not matter:
// only its name and modification time do.
class ThumbnailCache : public ::testing::Test {
protected:
    void SetUp() override {
        FCacheHome.emplace("XDG_CACHE_HOME", FCache.Path() + "cache");
        FPicture = FFiles.File("photo one.jpg");
        ASSERT_TRUE(WriteBytes(FPicture, "not really a jpeg"));
        SetModified(FPicture, 1700000000);
    }

    static void SetModified(const std::string &path, time_t when) {
        utimbuf times{when, when};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    static QImage Gradient(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
        return image;
    }

    TempDir FCache, FFiles;
    std::optional<ScopedEnv> FCacheHome;
    std::string FPicture;
};

TEST(ThumbnailUri, EscapesThePathAsGLibDoes) {
    // Checked against `gio info`'s uri line for the same paths.
    const struct {
        const char *path, *uri;
    } cases[] = {
        {"/home/ann/photos/me.png", "file:///home/ann/photos/me.png"},
        {"/tmp/a;b c/x!$&'()*+,=:@~[]#?%\xC3\xA9.png",
         "file:///tmp/a%3Bb%20c/x!$&'()*+,=:@~%5B%5D%23%3F%25%C3%A9.png"},
        {"/raw/\xff\x01.jpg", "file:///raw/%FF%01.jpg"},
        {"relative/me.png", ""},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(ThumbnailUri(c.path), c.uri) << c.path;
}

TEST_F(ThumbnailCache, AThumbnailWrittenIsReadBackUntilTheFileChanges) {
    ASSERT_TRUE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000)));
    const std::string stored = LargeThumbnailPath(FPicture);
    struct stat st {};
    ASSERT_EQ(::stat(stored.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QImage file(QString::fromStdString(stored), "png");
    EXPECT_EQ(file.text("Thumb::URI").toStdString(), ThumbnailUri(FPicture));
    EXPECT_EQ(file.text("Thumb::MTime"), "1700000000");
    EXPECT_EQ(file.text("Thumb::Size"), "17");

    const QImage back = ReadLargeThumbnail(FPicture);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(256, 192));
    // Smoothly scaled: the gradient's middle is still its middle.
    EXPECT_NEAR(qRed(back.pixel(128, 96)), 127, 4);

    // A newer version of the file makes it stale; so does another file's name.
    SetModified(FPicture, 1700000001);
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
    SetModified(FPicture, 1700000000);
    EXPECT_FALSE(ReadLargeThumbnail(FPicture).isNull());
    // Changed within the same second, told by its size.
    ASSERT_TRUE(WriteBytes(FPicture, "not really a jpeg, longer"));
    SetModified(FPicture, 1700000000);
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
    // Stamped with the version given (the one a decode began with), not the file's now.
    ASSERT_TRUE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000), {1690000000, 17}));
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
    EXPECT_EQ(QImage(QString::fromStdString(stored), "png").text("Thumb::Size"), "17");
    ASSERT_TRUE(WriteBytes(FPicture, "not really a jpeg"));
    SetModified(FPicture, 1690000000);
    EXPECT_FALSE(ReadLargeThumbnail(FPicture).isNull());
    EXPECT_FALSE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000), TFileVersion{}));
    const std::string other = FFiles.File("other.jpg");
    ASSERT_TRUE(WriteBytes(other, "x"));
    SetModified(other, 1700000000);
    ASSERT_TRUE(WriteBytes(LargeThumbnailPath(other), ReadBytes(stored)));
    EXPECT_TRUE(ReadLargeThumbnail(other).isNull());
    // Nothing at all, or something that is no PNG.
    ASSERT_TRUE(WriteBytes(stored, "garbage"));
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
    EXPECT_TRUE(ReadLargeThumbnail(FFiles.File("never.jpg")).isNull());
}

// Thumbnails this program wrote before it turned pictures by their orientation
// may lie on their side: they are made again. Other programs' are upright.
TEST_F(ThumbnailCache, OurThumbnailsOfAnOlderMakeAreNotRead) {
    ASSERT_TRUE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000)));
    const std::string stored = LargeThumbnailPath(FPicture);
    const QImage written(QString::fromStdString(stored), "png");
    ASSERT_FALSE(ReadLargeThumbnail(FPicture).isNull());
    auto rewrite = [&](const char *software) {
        // The pixels alone, without the texts they were read with.
        QImage copy = QImage(written.constBits(), written.width(), written.height(), written.bytesPerLine(),
                             written.format())
                          .copy();
        for (const char *key : {"Thumb::URI", "Thumb::MTime", "Thumb::Size"}) copy.setText(key, written.text(key));
        copy.setText("Software", software);
        return copy.save(QString::fromStdString(stored), "png");
    };
    ASSERT_TRUE(rewrite("Halvorix"));
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
    ASSERT_TRUE(rewrite("GNOME::ThumbnailFactory"));
    EXPECT_FALSE(ReadLargeThumbnail(FPicture).isNull());
}

TEST_F(ThumbnailCache, NothingIsWrittenThatWouldBeNoGoodThumbnail) {
    // Fits 256 x 256 itself; a decode too small for a full-size thumbnail;
    // a file inside the cache; a relative path.
    EXPECT_FALSE(WriteLargeThumbnail(FPicture, Gradient(200, 100), QSize(200, 100)));
    EXPECT_FALSE(WriteLargeThumbnail(FPicture, Gradient(200, 150), QSize(4000, 3000)));
    const std::string inside = FCache.File("cache/thumbnails/normal/x.png");
    EXPECT_FALSE(WriteLargeThumbnail(inside, Gradient(500, 375), QSize(4000, 3000)));
    EXPECT_FALSE(WriteLargeThumbnail("photo.jpg", Gradient(500, 375), QSize(4000, 3000)));
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
}

// The cache is shared with every file manager: what lies there is never followed.
TEST_F(ThumbnailCache, ALinkInTheCacheIsReplacedAndNeverWrittenThrough) {
    const std::string diary = FFiles.File("diary.txt"), stored = LargeThumbnailPath(FPicture);
    ASSERT_TRUE(WriteBytes(diary, "the user's own words"));
    ASSERT_TRUE(MakeDirectories(FCache.File("cache/thumbnails/large")));
    ASSERT_EQ(::symlink(diary.c_str(), stored.c_str()), 0);

    ASSERT_TRUE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000)));
    EXPECT_EQ(ReadBytes(diary), "the user's own words");
    struct stat st {};
    ASSERT_EQ(::lstat(stored.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(ReadLargeThumbnail(FPicture).isNull());
}

TEST_F(ThumbnailCache, ALinkOrAnotherUsersThumbnailIsNotRead) {
    ASSERT_TRUE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000)));
    const std::string stored = LargeThumbnailPath(FPicture), elsewhere = FFiles.File("elsewhere.png");
    ASSERT_EQ(::rename(stored.c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), stored.c_str()), 0);
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());  // a valid thumbnail, but through a link

    ASSERT_EQ(::unlink(stored.c_str()), 0);
    ASSERT_EQ(::rename(elsewhere.c_str(), stored.c_str()), 0);
    ASSERT_FALSE(ReadLargeThumbnail(FPicture).isNull());
    if (::geteuid() != 0) GTEST_SKIP() << "making a file another user's takes root";
    ASSERT_EQ(::chown(stored.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
}

// Writers killed in the middle of a thumbnail's write leave their temporary
// files; the cache's first use in a run removes those a minute old.
TEST_F(ThumbnailCache, TheFirstUseRemovesKilledWritersLeftovers) {
    const std::string large = FCache.File("cache/thumbnails/large/");
    ASSERT_TRUE(MakeDirectories(large));
    const time_t now = ::time(nullptr);
    const std::vector<TLeftover> files = {
        {".0123abcd.png.tmp-4242-7", now - 120, false},
        {".4567cdef.png.tmp-4242-8", now, true},  // a live writer's, perhaps
        {"0123abcd.png", now - 120, true},
        {"0123abcd.png.Q1W2E3", now - 120, true},  // another program's temporary file
    };
    ASSERT_TRUE(WriteLeftovers(large, files));
    EXPECT_TRUE(ReadLargeThumbnail(FPicture).isNull());
    for (const auto &f : files) EXPECT_EQ(FileExists(large + f.name), f.kept) << f.name;
}

TEST_F(ThumbnailCache, GLibFindsOurThumbnailValid) {
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty()) GTEST_SKIP() << "gio is not installed";
    ASSERT_TRUE(WriteLargeThumbnail(FPicture, Gradient(500, 375), QSize(4000, 3000)));
    QProcess info;
    info.start(gio, {"info", "-a", "thumbnail::path,thumbnail::is-valid", QString::fromStdString(FPicture)});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QString::fromStdString(LargeThumbnailPath(FPicture)))) << out.toStdString();
    EXPECT_TRUE(out.contains("thumbnail::is-valid: TRUE")) << out.toStdString();
}

}  // namespace
