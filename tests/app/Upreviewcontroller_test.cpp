// The preview's decisions without a window: the selection, the fake clock and
// the ticks in the test's hand, real pictures decoded on the workers.
#include "Upreviewcontroller.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Udecodeservice.h"
#include "Ugraphics.h"
#include "Uimageslist.h"

namespace {
class PreviewController : public WindowTest {
protected:
    PreviewController() : WindowTest(46000.75) {}
    void SetUp() override {
        WindowTest::SetUp();
        FPreview = std::make_unique<TPreviewController>(
            TPreviewController::TOutputs{[] { return GetFactory()->GetImagesList(); },
                                         [this](TPreviewController::TLook look) { FVisible = look != TPreviewController::TLook::Hidden; },
                                         [this](const QImage &picture) { FPainted.push_back(picture.size()); },
                                         [this](const TGraphic &picture) {
                                             FSplashed.push_back(QSize(picture.Width(), picture.Height()));
                                         },
                                         nullptr},
            FService, QSize(189, 127));
    }
    void TearDown() override {
        FPreview.reset();
        WindowTest::TearDown();
    }
    TImageListItem *Picture(const std::string &name, int w, int h, const char *format = "PNG") {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        const std::string path = FDir.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return List().Add(path);
    }
    // The window's 100 ms tick, the clock moved on by seconds first.
    void Tick(double seconds) {
        Advance(seconds);
        Preview().Step();
    }
    bool Settled() {
        return WaitFor([&] { return !Preview().IsPending() && !Preview().IsTestSplashPending(); });
    }
    TPreviewController &Preview() { return *FPreview; }

    bool FVisible = false;
    std::vector<QSize> FPainted, FSplashed;

private:
    TDecodeService FService;
    std::unique_ptr<TPreviewController> FPreview;
};
}  // namespace

// Five quick selections decode one picture, the last, once it has stayed 0.3 s;
// it is fitted into the preview. Clearing the selection keeps it; removing it
// hides it.
TEST_F(PreviewController, WaitsForASteadySelection) {
    std::vector<TImageListItem *> entries;
    for (int i = 0; i < 5; ++i) entries.push_back(Picture("p" + std::to_string(i) + ".png", 400 + i, 300));
    for (TImageListItem *entry : entries) {
        Preview().Selected(entry);
        Tick(0.05);
        Tick(0.1);
    }
    EXPECT_EQ(Preview().Decodes(), 0);
    Tick(0.151);
    EXPECT_EQ(Preview().Decodes(), 1);
    EXPECT_EQ(Preview().Previewed(), entries.back());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(FVisible);
    EXPECT_TRUE(Preview().IsShown());
    EXPECT_EQ(FPainted, std::vector<QSize>{QSize(171, 127)});

    Preview().Selected(nullptr);
    Tick(1);
    EXPECT_TRUE(Preview().IsShown());
    EXPECT_EQ(Preview().Decodes(), 1);
    Preview().Removed(entries[0]);  // another entry: nothing changes
    EXPECT_TRUE(Preview().IsShown());
    Preview().Removed(entries.back());
    EXPECT_FALSE(Preview().IsShown());
    EXPECT_FALSE(FVisible);
}

// An entry removed while its picture decodes is not painted; neither is one
// whose file no longer decodes, which is noted on the entry.
TEST_F(PreviewController, DropsWhatIsNoLongerPreviewed) {
    TImageListItem *removed = Picture("a.png", 400, 300);
    Preview().Selected(removed);
    Tick(0.31);
    ASSERT_TRUE(Preview().IsPending());
    Preview().Removed(removed);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(FPainted.empty());
    EXPECT_FALSE(Preview().IsShown());

    TImageListItem *bad = Picture("b.png", 400, 300);
    ASSERT_TRUE(bad->IsValid());
    ASSERT_TRUE(WriteBytes(std::string(bad->FileName()), "no longer a picture"));
    Preview().Selected(bad);
    Tick(0.31);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(FPainted.empty());
    EXPECT_FALSE(Preview().IsShown());
    EXPECT_TRUE(bad->DecodeFailed());
}

// "Test Splash" decodes the previewed picture for the box it is given (whole
// for none), once however often it is asked meanwhile; nothing without a shown
// picture, nothing for a picture gone bad (noted, and the preview hidden),
// nothing for one removed meanwhile.
TEST_F(PreviewController, TestSplashDecodesForItsBoxOnce) {
    Preview().TestSplash(QSize());
    EXPECT_EQ(Preview().TestSplashDecodes(), 0);
    TImageListItem *photo = Picture("a.jpg", 2000, 1500, "JPEG");
    Preview().Selected(photo);
    Tick(0.31);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Preview().DecodedSize(), QSize(250, 188));  // 1/8 of the photo
    Preview().TestSplash(QSize());
    Preview().TestSplash(QSize());
    EXPECT_EQ(Preview().TestSplashDecodes(), 1);
    ASSERT_TRUE(Settled());
    Preview().TestSplash(QSize(1000, 1000));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(FSplashed, (std::vector<QSize>{QSize(2000, 1500), QSize(1000, 750)}));

    Preview().TestSplash(QSize());
    ASSERT_TRUE(Preview().IsTestSplashPending());
    Preview().Removed(photo);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(FSplashed.size(), 2u);

    TImageListItem *bad = Picture("b.png", 400, 300);
    Preview().Selected(bad);
    Tick(0.31);
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(WriteBytes(std::string(bad->FileName()), "no longer a picture"));
    Preview().TestSplash(QSize());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(FSplashed.size(), 2u);
    EXPECT_TRUE(bad->DecodeFailed());
    EXPECT_FALSE(Preview().IsShown());
}

// Nothing ticks here: the selection's own timer previews it once it has stayed
// 0.3 s by the clock, and not before however often it fires. A selection made
// while a picture decodes is previewed when that ends. With nothing selected
// and nothing decoding, no timer waits.
TEST_F(PreviewController, ItsOwnTimerPreviewsTheSteadySelection) {
    TImageListItem *first = Picture("a.png", 400, 300);
    TImageListItem *second = Picture("b.png", 300, 400);
    EXPECT_FALSE(Preview().IsWaiting());
    Preview().Selected(first);
    EXPECT_TRUE(Preview().IsWaiting());
    // The timer fires after 0.3 s of real time, but the clock has not moved on.
    EXPECT_FALSE(WaitFor([&] { return Preview().Decodes() > 0; }, 400));
    EXPECT_TRUE(Preview().IsWaiting());
    Advance(0.31);
    ASSERT_TRUE(WaitFor([&] { return Preview().Decodes() == 1; }));
    EXPECT_EQ(Preview().Previewed(), first);
    Preview().Selected(second);
    Advance(0.31);
    ASSERT_TRUE(WaitFor([&] { return Preview().Previewed() == second; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Preview().Decodes(), 2);
    EXPECT_EQ(FPainted, (std::vector<QSize>{QSize(169, 127), QSize(95, 127)}));
    EXPECT_FALSE(Preview().IsWaiting());

    // A selection cleared or removed before its time stops the wait.
    Preview().Selected(first);
    Preview().Selected(nullptr);
    EXPECT_FALSE(Preview().IsWaiting());
    Preview().Selected(first);
    Preview().Removed(first);
    EXPECT_FALSE(Preview().IsWaiting());
}

// The clock set back an hour (summer time ending) after a selection: it is
// previewed 0.3 s later, not an hour later.
TEST_F(PreviewController, AClockSetBackDoesNotHoldTheSelection) {
    TImageListItem *entry = Picture("a.png", 400, 300);
    Preview().Selected(entry);
    Tick(-3600);
    EXPECT_EQ(Preview().Decodes(), 0);
    Tick(0.31);
    EXPECT_EQ(Preview().Decodes(), 1);
    ASSERT_TRUE(Settled());
}
