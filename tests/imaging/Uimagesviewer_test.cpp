// The view windows and the service that keeps them, with real pictures decoded
// from files in a temporary folder and real key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <set>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Uimagefactory.h"
#include "Uimagesviewer.h"
#include "Udecodeservice.h"
#include "Upicturesource.h"
#include "uImageView.h"

namespace {

// A list of pictures: the listed paths, with the size each file's header gives.
class TListedPictures : public TPictureSource {
public:
    std::set<std::string> listed, failed;
    bool IsListed(const std::string &path) override { return listed.count(path) != 0; }
    bool PictureArrived(const std::string &path, bool decoded, std::string &dimension) override {
        if (!listed.count(path)) return false;
        if (!decoded) {
            failed.insert(path);
            return false;
        }
        int width = 0, height = 0;
        EXPECT_TRUE(ReadGraphicSizeFromFile(path, width, height));
        dimension = std::to_string(width) + "x" + std::to_string(height);
        return true;
    }
};

// The picture in a file, as the decode service would hand it over.
QImage Decoded(const std::string &path) {
    std::unique_ptr<TGraphic> picture = LoadGraphicFromFile(path);
    return picture ? picture->ToImage() : QImage();
}

class ViewerTest : public ::testing::Test {
protected:
    std::string Picture(const std::string &name, int width, int height, bool list = true) {
        const std::string path = FDir.File(name);
        EXPECT_TRUE(WriteBytes(path, EncodeWithQt(QuadrantPicture(width, height), "png")));
        if (list) pictures.listed.insert(path);
        return path;
    }
    int OpenViewWindows() {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfmImageView *>(w)) ++n;
        return n;
    }
    void TearDown() override { ASSERT_TRUE(WaitFor([&] { return OpenViewWindows() == 0; })); }
    // Asks for the file's window and waits until it is there.
    TfmImageView *Open(TImagesViewer &viewer, const std::string &path) {
        EXPECT_TRUE(viewer.ShowImage(path)) << path;
        EXPECT_TRUE(WaitFor([&] { return viewer.FindView(path) != nullptr; })) << path;
        return viewer.FindView(path);
    }

    TempDir FDir;
    TListedPictures pictures;
    TDecodeService decoder;
};

}  // namespace

TEST_F(ViewerTest, WindowFitsThePictureAndNamesIt) {
    const std::string path = Picture("sun.png", 640, 480);
    TfmImageView view;
    EXPECT_EQ(view.windowTitle(), "Image View");
    ASSERT_TRUE(view.LoadImage(path, Decoded(path), "640x480"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.size(), QSize(640, 480));
    EXPECT_EQ(view.minimumSize(), view.maximumSize());  // the user cannot resize it
    EXPECT_EQ(view.windowTitle(), QString::fromStdString(path) + "[640x480]");
    EXPECT_FALSE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(view.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(view.windowFlags() & Qt::WindowType_Mask, Qt::Window);  // a taskbar button of its own
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(630, 470), QColor(Qt::white));
    // One picture a window.
    const std::string moon = Picture("moon.png", 20, 20);
    EXPECT_FALSE(view.LoadImage(moon, Decoded(moon), "20x20"));
    EXPECT_EQ(view.FileName(), path);
    EXPECT_EQ(view.size(), QSize(640, 480));
}

// A picture larger than the work area opens scaled down to fit inside it, with
// its proportions kept, holding only the pixels it shows; the caption keeps the
// picture's real size. One that fits opens at its natural size, as above.
TEST_F(ViewerTest, APictureLargerThanTheWorkAreaIsFittedIntoIt) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize natural(work.width() * 4, work.height() * 2);
    const std::string path = Picture("big.png", natural.width(), natural.height());
    TImagesViewer viewer(pictures, decoder);
    TfmImageView *view = Open(viewer, path);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QSize frame = view->frameGeometry().size() - view->size();
    const QSize fitted = natural.scaled(work.size() - frame, Qt::KeepAspectRatio);
    EXPECT_EQ(view->size(), fitted);
    EXPECT_TRUE(work.contains(view->frameGeometry())) << view->frameGeometry().x() << "," << view->frameGeometry().y();
    EXPECT_EQ(view->Picture().size(), fitted);
    EXPECT_EQ(view->windowTitle(),
              QString::fromStdString(path) + QStringLiteral("[%1x%2]").arg(natural.width()).arg(natural.height()));
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(fitted.width() - 3, fitted.height() - 3), QColor(Qt::white));
}

// Opened from a window that stays above other programs' windows, a view stays
// above them too, so it comes up in front of the window it was opened from.
TEST_F(ViewerTest, AViewStandsAsHighAsItsOwner) {
    QWidget owner;
    owner.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    TImagesViewer viewer(pictures, decoder, &owner);
    const std::string small = Picture("small.png", 40, 30);
    TfmImageView *view = Open(viewer, small);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(view->size(), QSize(40, 30));
    TfmImageView plain;
    EXPECT_FALSE(plain.windowFlags() & Qt::WindowStaysOnTopHint);
}

// An unlisted picture gets no window; an undecodable one gets none when its
// decode fails, and the list learns of the failure. A window given no picture
// shows none.
TEST_F(ViewerTest, LoadFailsForUnlistedAndUndecodablePictures) {
    const std::string unlisted = Picture("unlisted.png", 30, 30, false);
    const std::string broken = FDir.File("broken.png");
    ASSERT_TRUE(WriteBytes(broken, "not a png"));
    pictures.listed.insert(broken);
    {
        TfmImageView view;
        EXPECT_FALSE(view.LoadImage(broken, QImage(), "1x1"));
        EXPECT_EQ(view.FileName(), broken);
        EXPECT_EQ(view.windowTitle(), "Image View");
    }
    TImagesViewer viewer(pictures, decoder);
    EXPECT_FALSE(viewer.ShowImage(unlisted));
    EXPECT_FALSE(viewer.IsOpening(unlisted));
    EXPECT_TRUE(viewer.ShowImage(broken));
    ASSERT_TRUE(WaitFor([&] { return !viewer.IsOpening(broken); }));
    EXPECT_EQ(pictures.failed, std::set<std::string>{broken});
    EXPECT_EQ(viewer.GetCount(), 0);
    EXPECT_EQ(viewer.FindView(unlisted), nullptr);
    EXPECT_EQ(OpenViewWindows(), 0);
}

// Asked for again while its picture decodes, a file still gets one window;
// closed meanwhile (one or all, as hiding the settings window does), it gets none.
TEST_F(ViewerTest, AWindowOpensWhenItsPictureArrivesUnlessClosedMeanwhile) {
    TImagesViewer viewer(pictures, decoder);
    const std::string a = Picture("a.png", 50, 40), b = Picture("b.png", 60, 30);
    ASSERT_TRUE(viewer.ShowImage(a));
    ASSERT_TRUE(viewer.ShowImage(a));
    EXPECT_TRUE(viewer.IsOpening(a));
    EXPECT_EQ(viewer.FindView(a), nullptr);
    EXPECT_EQ(decoder.PendingCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return viewer.FindView(a) != nullptr; }));
    EXPECT_EQ(viewer.GetCount(), 1);
    EXPECT_EQ(viewer.FindView(a)->windowTitle(), QString::fromStdString(a) + "[50x40]");

    ASSERT_TRUE(viewer.ShowImage(b));
    viewer.CloseImage(b);
    ASSERT_TRUE(viewer.ShowImage(b));
    viewer.CloseAll();
    EXPECT_FALSE(viewer.IsOpening(b));
    EXPECT_FALSE(WaitFor([&] { return OpenViewWindows() > 0; }, 100));
}

TEST_F(ViewerTest, OneWindowPerExactPath) {
    TImagesViewer viewer(pictures, decoder);
    EXPECT_EQ(viewer.GetCount(), 0);
    const std::string lower = Picture("pic.png", 50, 40), upper = Picture("PIC.png", 60, 30);
    TfmImageView *first = Open(viewer, lower);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(viewer.ShowImage(lower));  // raised, not doubled
    EXPECT_EQ(viewer.GetCount(), 1);
    EXPECT_EQ(viewer.FindView(lower), first);
    ASSERT_NE(Open(viewer, upper), nullptr);
    EXPECT_EQ(viewer.GetCount(), 2);
    EXPECT_NE(viewer.FindView(upper), first);
    EXPECT_EQ(viewer.GetView(0)->FileName(), upper);  // register in path order
    EXPECT_EQ(OpenViewWindows(), 2);

    viewer.CloseImage(FDir.File("other.png"));  // no window: nothing happens
    EXPECT_EQ(viewer.GetCount(), 2);
    QPointer<TfmImageView> closed = viewer.FindView(upper);
    viewer.CloseImage(upper);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(viewer.GetCount(), 1);
}

TEST_F(ViewerTest, EscAndTheCloseButtonCloseAndUnregister) {
    TImagesViewer viewer(pictures, decoder);
    const std::string path = Picture("a.png", 40, 40);
    QPointer<TfmImageView> view = Open(viewer, path);
    QTest::keyClick(view, Qt::Key_A);  // other keys do nothing
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(view && view->isVisible());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(viewer.GetCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return view.isNull(); }));  // it deleted itself
    view = Open(viewer, path);  // and can be opened anew
    ASSERT_FALSE(view.isNull());
    view->close();
    EXPECT_EQ(viewer.GetCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return view.isNull(); }));
}

TEST_F(ViewerTest, AlphaReachesOpenAndLaterWindows) {
    TImagesViewer viewer(pictures, decoder);
    EXPECT_EQ(viewer.GetAlpha(), 255);
    const std::string a = Picture("a.png", 20, 20), b = Picture("b.png", 20, 20), c = Picture("c.png", 20, 20);
    ASSERT_NE(Open(viewer, a), nullptr);
    EXPECT_DOUBLE_EQ(viewer.FindView(a)->windowOpacity(), 1.0);
    ASSERT_NE(Open(viewer, b), nullptr);
    viewer.SetAlpha(128);
    for (const std::string &p : {a, b}) EXPECT_NEAR(viewer.FindView(p)->windowOpacity(), 128 / 255.0, 0.002);
    ASSERT_NE(Open(viewer, c), nullptr);
    EXPECT_NEAR(viewer.FindView(c)->windowOpacity(), 128 / 255.0, 0.002);
    viewer.FindView(c)->setWindowOpacity(1.0);
    viewer.SetAlpha(128);  // the same value changes nothing
    EXPECT_DOUBLE_EQ(viewer.FindView(c)->windowOpacity(), 1.0);
    viewer.SetAlpha(256 + 64);  // the windows take the low 8 bits
    EXPECT_NEAR(viewer.FindView(a)->windowOpacity(), 64 / 255.0, 0.002);
}

TEST_F(ViewerTest, CloseAllAndTheDestructorCloseEveryWindow) {
    QPointer<TfmImageView> kept;
    {
        TImagesViewer viewer(pictures, decoder);
        const std::string a = Picture("a.png", 20, 20), b = Picture("b.png", 20, 20);
        QPointer<TfmImageView> first = Open(viewer, a);
        ASSERT_NE(Open(viewer, b), nullptr);
        viewer.CloseAll();
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(viewer.GetCount(), 0);
        EXPECT_EQ(OpenViewWindows(), 0);
        kept = Open(viewer, a);  // as on a fresh service
        EXPECT_EQ(viewer.GetCount(), 1);
    }
    EXPECT_TRUE(kept.isNull());
}
