// The settings window over its controls: the option tables, stored values in and
// out of range, the time field, the preview's delay, closing and the tray menu,
// with real widgets and events on the offscreen platform and a private registry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <condition_variable>
#include <functional>
#include <utime.h>
#include <mutex>
#include <string>
#include <vector>

#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Uabstractsettings.h"
#include "Ufactory.h"
#include "Ufilelistprompts.h"
#include "uFileList.h"
#include "Uimageslist.h"
#include "Ucoalescingsaver.h"
#include "Ufilesystem.h"
#include "Uthumbnailcache.h"
#include "Udecodeservice.h"
#include "Usysutils.h"
#include "uApplication.h"
#include "uMain.h"
#include "uSplash.h"

namespace {
class SettingsWindow : public WindowTest {
protected:
    SettingsWindow() : WindowTest(46000.5) {}
    void Store(int32_t period, int32_t time, int8_t position, int32_t alpha, int32_t order) {
        TPersistentSettings stored(SettingsKeyPath);
        stored.SetPeriod(period);
        stored.SetTime(time);
        stored.SetPosition(position);
        stored.SetAlpha(alpha);
        stored.SetSortOrder(order);
    }
    std::string Picture(const std::string &name, int w = 300, int h = 200,
                        const char *format = "PNG") {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        const std::string path = FDir.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        EXPECT_TRUE(GetFactory()->GetImagesList()->Add(path));
        return path;
    }
    // Selects the row and waits, the clock moved on by 0.3 s, for its preview.
    void Preview(TfmMain &fm, int row) {
        QTreeView *list = fm.frmFiles->lvView;
        const int before = fm.Preview().Decodes();
        list->setCurrentIndex(list->model()->index(row, 0));
        Advance(0.31);
        ASSERT_TRUE(WaitFor([&] { return fm.Preview().Decodes() > before && !fm.Preview().IsPending(); }));
        ASSERT_TRUE(WaitFor([&] { return fm.btnSplash->isEnabled(); }));
    }
};

// The preview's timer fires once more, so it has looked at the clock after
// what came before.
void NextStep(const TfmMain &fm) {
    const int before = fm.Preview().Steps();
    ASSERT_TRUE(WaitFor([&] { return fm.Preview().Steps() > before; }));
}

std::vector<TfmSplash *> Splashes() {
    std::vector<TfmSplash *> splashes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *splash = qobject_cast<TfmSplash *>(w)) splashes.push_back(splash);
    return splashes;
}

void DeleteSplashes() {
    for (TfmSplash *splash : Splashes()) delete splash;
}

QStringList Texts(const QComboBox *combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}
}  // namespace

TEST_F(SettingsWindow, FreshRegistryShowsTheDefaultsAndTheTables) {
    TTestWindow fm;
    EXPECT_TRUE(fm.isVisible());
    EXPECT_EQ(fm.size(), QSize(534, 541));
    EXPECT_EQ(fm.minimumSize(), fm.maximumSize());
    EXPECT_EQ(fm.cbSplashPeriod->count(), 29);
    EXPECT_EQ(fm.cbSplashPeriod->itemText(0), "Do not splash");
    EXPECT_EQ(fm.cbSplashPeriod->itemText(28), "Every hour");
    EXPECT_EQ(fm.cbSplashPeriod->itemData(14).toInt(), 60);
    EXPECT_EQ(fm.cbSplashPeriod->itemData(28).toInt(), 3600);
    EXPECT_EQ(Texts(fm.cbSortingOrder), (QStringList{"Random Order", "Sort By Name", "Sort By Type",
                                                     "Sort By Dimension", "Sort By File Size"}));
    fm.cbSortingOrder->setCurrentIndex(1);
    EXPECT_EQ(fm.GetSortOrder(), 4);
    fm.cbSortingOrder->setCurrentIndex(0);

    EXPECT_EQ(fm.cbSplashPeriod->currentText(), "Every 10 seconds");
    EXPECT_EQ(fm.edSplashTime->text(), "100");
    EXPECT_EQ(fm.cbSplashPosition->currentText(), "Random at screen");
    EXPECT_EQ(fm.tbAlpha->value(), 255);
    EXPECT_EQ(fm.cbSortingOrder->currentText(), "Random Order");
    EXPECT_EQ(fm.cbAutoStart->currentText(), "I'll start it manually by myself");
    EXPECT_FALSE(fm.btnSplash->isEnabled());
    EXPECT_TRUE(fm.imgPreview->isHidden());
}

// Stored values the window does not offer are brought into its range.
TEST_F(SettingsWindow, OutOfRangeStoredValuesAreBroughtIntoRange) {
    Store(15, 0, 9, 0, 77);
    TTestWindow fm;
    EXPECT_EQ(fm.cbSplashPeriod->currentText(), "Do not splash");
    EXPECT_EQ(fm.edSplashTime->text(), "100");
    EXPECT_EQ(fm.cbSplashPosition->currentText(), "Random inside active window");
    EXPECT_EQ(fm.tbAlpha->value(), 1);
    EXPECT_EQ(fm.cbSortingOrder->currentText(), "Random Order");
    EXPECT_EQ(GetFactory()->GetImagesList()->GetSortOrder(), 77);
    EXPECT_EQ(fm.GetWorkingSettings().GetPeriod(), 0);
    EXPECT_EQ(fm.GetWorkingSettings().GetAlpha(), 1);
    EXPECT_FALSE(fm.IsSplashingActive());
}

TEST_F(SettingsWindow, TheTimeFieldTakesEveryKeystrokeAndTidiesOnLeaving) {
    TTestWindow fm;
    MakeActive(&fm);
    const struct {
        const char *typed;
        int32_t working;
        const char *left;
    } cases[] = {{"abc", 100, "100"}, {"007", 7, "7"}, {"-5", -5, "-5"}};
    for (const auto &c : cases) {
        fm.edSplashTime->setFocus();
        fm.edSplashTime->clear();
        QTest::keyClicks(fm.edSplashTime, c.typed);
        EXPECT_EQ(fm.GetWorkingSettings().GetTime(), c.working) << c.typed;
        fm.cbSplashPeriod->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(fm.edSplashTime->text().toStdString(), c.left) << c.typed;
    }
}

// Each change reaches the registry within a second, many changes in one write,
// and the sorting order reaches the catalogue at once.
TEST_F(SettingsWindow, ChangesAreSavedSoonAndTheOrderReachesTheCatalogue) {
    TTestWindow fm;
    fm.cbSplashPeriod->setCurrentIndex(1);
    fm.cbSortingOrder->setCurrentIndex(4);
    EXPECT_EQ(GetFactory()->GetImagesList()->GetSortOrder(), 3);
    EXPECT_EQ(Hive().find("\"period\""), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return Hive().find("\"period\"=dword:00000001") != std::string::npos; }, 1000));
    EXPECT_NE(Hive().find("\"sortOrder\"=dword:00000003"), std::string::npos);
}

TEST_F(SettingsWindow, ClosingHidesAndOnlyExitEnds) {
    TTestWindow fm;
    fm.Tray().SetTrayAvailable(true);
    EXPECT_FALSE(fm.close());
    EXPECT_FALSE(fm.isVisible());
    EXPECT_TRUE(fm.IsSplashingActive());
    fm.acOpen->trigger();
    EXPECT_TRUE(fm.isVisible());
    // Without a tray the window minimises instead, and counts as hidden.
    fm.Tray().SetTrayAvailable(false);
    fm.btnActivate->click();
    EXPECT_TRUE(fm.isVisible());
    EXPECT_TRUE(fm.isMinimized());
    EXPECT_TRUE(fm.IsSplashingActive());
}

// The desktop session's save (a checkpoint, or a logout that may still be called
// off) writes the settings and the list at once; the window goes on hiding when
// it is closed.
TEST_F(SettingsWindow, ASessionSaveWritesAtOnceAndTheProgramGoesOn) {
    TTestWindow fm;
    fm.Tray().SetTrayAvailable(true);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::string path = FDir.File("added.png");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    fm.frmFiles->AddFiles({path});
    ASSERT_TRUE(WaitFor([&] { return !fm.frmFiles->IsAdding(); }));
    fm.cbSplashPeriod->setCurrentIndex(1);
    ASSERT_TRUE(fm.frmFiles->ListFileSaver().Pending());
    fm.SessionSaves();
    EXPECT_NE(Hive().find("\"period\"=dword:00000001"), std::string::npos);
    EXPECT_EQ(ReadBytes(GetFactory()->GetListFileName()).rfind(path + "\t40x30\t", 0), 0u);
    EXPECT_TRUE(fm.isVisible());
    EXPECT_FALSE(fm.close());
    EXPECT_FALSE(fm.isVisible());
}

// The application's end (an X session manager's Die and the end of a Windows
// session both reach it as a Quit) lifts the to-tray rule before Qt closes the
// windows: a refused close would keep the program running. (Here no tray icon
// window stays up to show that refusal; the end-to-end test of the session has it.)
TEST_F(SettingsWindow, TheSessionsEndIsNotRefusedByTheShownWindow) {
    TTestWindow fm;
    fm.Tray().SetTrayAvailable(true);
    ASSERT_TRUE(fm.isVisible());
    // As the entry point hands it over.
    auto *app = qobject_cast<THalvorixApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QObject::connect(app, &THalvorixApplication::endRequested, &fm, &TfmMain::EndProgram);
    QTimer::singleShot(0, &fm, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    // Refused, the loop would go on: this ends it with another code.
    QTimer refused;
    refused.setSingleShot(true);
    QObject::connect(&refused, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    refused.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(fm.isVisible());
    fm.show();
    EXPECT_TRUE(fm.close());  // no longer hides
}

// The offscreen platform has no tray: a minimise stays a minimise, with the
// taskbar as the way back, and counts as hidden for splashing.
TEST_F(SettingsWindow, WithoutATrayFromTheStartMinimisingStays) {
    TTestWindow fm;
    ASSERT_FALSE(fm.HasTray());
    fm.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_TRUE(fm.isMinimized());
    EXPECT_TRUE(fm.IsSplashingActive());
}

// A hidden window without a tray would have no way back: when its tray goes,
// and when it starts hidden with the autostart entry, it waits minimised to
// the taskbar, splashing.
TEST_F(SettingsWindow, WithoutATrayAHiddenWindowWaitsMinimised) {
    {
        TTestWindow fm;
        fm.Tray().SetTrayAvailable(true);
        fm.btnActivate->click();
        ASSERT_FALSE(fm.isVisible());
        fm.Tray().SetTrayAvailable(false);
        EXPECT_TRUE(fm.isVisible());
        EXPECT_TRUE(fm.isMinimized());
        EXPECT_TRUE(fm.Engine().Scheduler().IsWaiting());
        // The tray back, the window hides in it again.
        fm.Tray().SetTrayAvailable(true);
        EXPECT_FALSE(fm.isVisible());
        EXPECT_TRUE(fm.Engine().Scheduler().IsWaiting());
    }
    PutAutostart(AutoStartValueName, "[Desktop Entry]\nType=Application\nName=Halvorix\nExec=/elsewhere/halvorix\n");
    TTestWindow fm;
    ASSERT_FALSE(fm.HasTray());
    EXPECT_TRUE(fm.isVisible());
    EXPECT_TRUE(fm.isMinimized());
    EXPECT_TRUE(fm.Engine().Scheduler().IsWaiting());
}

// Where the desktop maps a window asked to be minimised before its first map on
// the screen all the same (labwc 0.8.3, natively and for XWayland), the window
// started at log-in without a tray is shown first and minimised once it is on
// the screen, splashing all the while.
TEST_F(SettingsWindow, WithoutATrayAWindowThatCannotStartMinimisedIsMinimisedOnceShown) {
    PutAutostart(AutoStartValueName, "[Desktop Entry]\nType=Application\nName=Halvorix\nExec=/elsewhere/halvorix\n");
    auto desktop = std::make_unique<TStandInDesktop>();
    desktop->minimisesBeforeMap = false;
    TTestWindow fm(std::move(desktop));
    ASSERT_FALSE(fm.HasTray());
    EXPECT_TRUE(fm.isVisible());
    EXPECT_FALSE(fm.isMinimized()) << "asked to be minimised before it was on the screen";
    EXPECT_TRUE(fm.Engine().Scheduler().IsWaiting());
    ASSERT_TRUE(WaitFor([&] { return fm.isMinimized(); }));
    EXPECT_TRUE(fm.windowHandle()->isExposed());
    EXPECT_TRUE(fm.Engine().Scheduler().IsWaiting());
}

// A window manager may leave the window on the screen when it is minimised
// (weston's does; so does the offscreen platform). The first click or key into
// it brings it back and pauses splashing; "Activate" splashes again.
TEST_F(SettingsWindow, WithoutATrayInputIntoTheMinimisedWindowBringsItBack) {
    TTestWindow fm;
    ASSERT_FALSE(fm.HasTray());
    QWindow *window = fm.windowHandle();
    ASSERT_NE(window, nullptr);
    const struct {
        const char *name;
        std::function<void()> input;
    } cases[] = {
        {"click", [&] { QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(2, 2)); }},
        {"key", [&] { QTest::keyClick(window, Qt::Key_Tab); }},
    };
    for (const auto &c : cases) {
        fm.btnActivate->click();
        ASSERT_TRUE(fm.isMinimized()) << c.name;
        EXPECT_TRUE(fm.Engine().Scheduler().IsWaiting()) << c.name;
        c.input();
        EXPECT_FALSE(fm.isMinimized()) << c.name;
        EXPECT_FALSE(fm.IsSplashingActive()) << c.name;
        EXPECT_FALSE(fm.Engine().Scheduler().IsWaiting()) << c.name;
    }
}

// The check mark is read from the Run entry each time the menu opens.
TEST_F(SettingsWindow, TheMenuCheckMarkFollowsTheRunEntry) {
    TTestWindow fm;
    emit fm.pmMain->aboutToShow();
    EXPECT_FALSE(fm.acAutoStart->isChecked());
    PutAutostart(AutoStartValueName, "[Desktop Entry]\nType=Application\nName=Halvorix\nExec=/elsewhere/halvorix\n");
    emit fm.pmMain->aboutToShow();
    EXPECT_TRUE(fm.acAutoStart->isChecked());
    fm.acAutoStart->trigger();  // toggles it off again
    EXPECT_FALSE(Exists(AutostartFile(AutoStartValueName)));
    EXPECT_EQ(fm.cbAutoStart->currentIndex(), 1);
}

namespace {
// Answers every question of the list frame with Yes.
class YesPrompts : public TFileListPrompts {
public:
    bool AskYesNo(QWidget *, const QString &, const QString &) override { return true; }
};
}  // namespace

// Five quick arrow presses in the list decode one picture, the last, 0.3 s
// after the last key; clearing the selection keeps it, and removing the
// previewed entry through the frame hides it and disables "Test Splash".
TEST_F(SettingsWindow, ThePreviewWaitsForASteadySelection) {
    for (int i = 0; i < 5; ++i) Picture("p" + std::to_string(i) + ".png", 400 + i, 300);
    TTestWindow fm;
    fm.frmFiles->SetPrompts(std::make_unique<YesPrompts>());
    QTreeView *list = fm.frmFiles->lvView;
    ASSERT_EQ(list->model()->rowCount(), 5);
    MakeActive(&fm);
    list->setFocus();
    for (int i = 0; i < 5; ++i) {
        if (i == 0)
            list->setCurrentIndex(list->model()->index(0, 0));
        else
            QTest::keyClick(list, Qt::Key_Down);
        Advance(0.05);
        ASSERT_NO_FATAL_FAILURE(NextStep(fm));
    }
    EXPECT_EQ(fm.Preview().Decodes(), 0);
    Advance(0.3);
    ASSERT_TRUE(WaitFor([&] { return fm.btnSplash->isEnabled() && !fm.imgPreview->pixmap().isNull(); }));
    EXPECT_EQ(fm.Preview().Decodes(), 1);
    EXPECT_EQ(fm.imgPreview->pixmap().size(), QSize(171, 127));  // the last one, 404 x 300, fitted
    // Clearing the selection keeps the picture.
    list->clearSelection();
    Advance(1);
    EXPECT_FALSE(fm.Preview().IsWaiting());  // nothing more is to come
    EXPECT_TRUE(fm.btnSplash->isEnabled());
    EXPECT_FALSE(fm.imgPreview->isHidden());
    // Removing it hides the preview.
    list->setCurrentIndex(list->model()->index(4, 0));
    fm.frmFiles->acRemove->trigger();
    ASSERT_EQ(list->model()->rowCount(), 4);
    ASSERT_TRUE(WaitFor([&] { return !fm.btnSplash->isEnabled(); }));
    EXPECT_TRUE(fm.imgPreview->isHidden());
}

// A big photo is previewed from a reduced decode, fitted into the panel; a small
// picture is shown centred at its natural size. "Test Splash" decodes the
// previewed picture on a worker, fitted to the screen when it is larger, once however often it is clicked meanwhile, and splashes it whole.
TEST_F(SettingsWindow, ThePreviewDecodesSmallAndTestSplashWhole) {
    Picture("a-photo.jpg", 2000, 1500, "JPEG");
    Picture("b-small.jpg", 100, 80, "JPEG");
    TTestWindow fm;
    fm.SetTime(60000);  // splashes stay until the test deletes them
    fm.SetPosition(0);  // "Centered at screen"
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    // 2/8 of the photo: the smallest DCT scale that still gives the desktop's
    // 256-pixel thumbnail in full.
    EXPECT_EQ(fm.Preview().DecodedSize(), QSize(500, 375));
    EXPECT_EQ(fm.imgPreview->pixmap().size(), QSize(169, 127));

    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    EXPECT_EQ(fm.Preview().TestSplashDecodes(), 1);
    ASSERT_TRUE(WaitFor([&] { return !fm.Preview().IsTestSplashPending(); }));
    ASSERT_TRUE(WaitFor([&] { return !Splashes().empty(); }));
    ASSERT_EQ(Splashes().size(), 1u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize fitted = QSize(2000, 1500).scaled(screen.size(), Qt::KeepAspectRatio);
    EXPECT_EQ(fm.Engine().Presenter().LastDecodedSize(), fitted);
    EXPECT_EQ(Splashes()[0]->Picture().size(), fitted);
    EXPECT_EQ(Splashes()[0]->SplashRect(), QRect(screen.topLeft() + QPoint((screen.width() - fitted.width()) / 2,
                                                                         (screen.height() - fitted.height()) / 2),
                                                 fitted));
    DeleteSplashes();
    // Once it has come, the next click splashes again.
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    EXPECT_EQ(fm.Preview().TestSplashDecodes(), 2);
    ASSERT_TRUE(WaitFor([&] { return !Splashes().empty(); }));
    DeleteSplashes();

    ASSERT_NO_FATAL_FAILURE(Preview(fm, 1));
    EXPECT_EQ(fm.Preview().DecodedSize(), QSize(100, 80));
    EXPECT_EQ(fm.imgPreview->pixmap().size(), QSize(100, 80));
    EXPECT_EQ(fm.imgPreview->alignment(), Qt::AlignCenter);
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Splashes().empty(); }));
    EXPECT_EQ(Splashes()[0]->Picture().size(), QSize(100, 80));
    DeleteSplashes();
}

// The desktop's shared thumbnails: the first preview of a photo decodes it and
// writes its large thumbnail; the next one shows the thumbnail (here one of
// another colour, to tell them apart) without decoding, while "Test Splash"
// still decodes the photo itself; a newer version of the file decodes again and
// leaves a thumbnail of itself.
TEST_F(SettingsWindow, ThePreviewSharesTheDesktopsThumbnails) {
    const std::string photo = Picture("a-photo.jpg", 2000, 1500, "JPEG");
    Picture("b-small.png", 100, 80);
    const auto thumbnailRed = [&] {
        const QImage thumbnail = ReadLargeThumbnail(photo);
        return thumbnail.size() == QSize(256, 192) && qRed(thumbnail.pixel(128, 96)) > 200;
    };
    TTestWindow fm;
    fm.SetTime(60000);  // splashes stay until the test deletes them
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    EXPECT_EQ(fm.Preview().ThumbnailPreviews(), 0);
    ASSERT_TRUE(WaitFor(thumbnailRed));
    ASSERT_TRUE(LargeThumbnailPath(photo).rfind(CacheHome() + "/thumbnails/large/", 0) == 0);
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 1));  // fits 256 x 256: no thumbnail of its own
    EXPECT_EQ(fm.Preview().ThumbnailPreviews(), 0);

    QImage blue(256, 192, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(WriteLargeThumbnail(photo, blue, QSize(2000, 1500)));
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    EXPECT_EQ(fm.Preview().Decodes(), 3);
    EXPECT_EQ(fm.Preview().ThumbnailPreviews(), 1);
    const QImage shown = fm.imgPreview->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(169, 127));
    EXPECT_EQ(QColor(shown.pixel(80, 60)), QColor(Qt::blue));
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Splashes().empty(); }));
    // Fitted to the screen from the photo, larger than any thumbnail.
    const QImage splashed = Splashes()[0]->Picture();
    EXPECT_GT(splashed.width(), 256);
    EXPECT_GT(qRed(splashed.pixel(splashed.width() / 2, splashed.height() / 2)), 200);
    DeleteSplashes();

    ASSERT_NO_FATAL_FAILURE(Preview(fm, 1));
    const int64_t modified = FileModifiedSeconds(photo);
    utimbuf touched{time_t(modified + 10), time_t(modified + 10)};
    ASSERT_EQ(::utime(photo.c_str(), &touched), 0);
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    EXPECT_EQ(fm.Preview().ThumbnailPreviews(), 1);
    EXPECT_GT(qRed(fm.imgPreview->pixmap().toImage().pixel(80, 60)), 200);
    ASSERT_TRUE(WaitFor(thumbnailRed));
    EXPECT_EQ(ReadLargeThumbnail(photo).text("Thumb::MTime"), QString::number(modified + 10));
}

// "Test Splash" for a file that no longer decodes splashes nothing, notes the
// failure on the entry (so the list file drops it) and hides the preview; an
// entry removed while its picture decodes is not splashed either.
TEST_F(SettingsWindow, TestSplashOfAPictureGoneBadOrRemoved) {
    const std::string bad = Picture("a.png", 400, 300);
    Picture("b.png", 400, 300);
    TTestWindow fm;
    fm.SetTime(60000);  // splashes stay until the test deletes them
    fm.frmFiles->SetPrompts(std::make_unique<YesPrompts>());
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    ASSERT_TRUE(WriteBytes(bad, "no longer a picture"));
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !fm.Preview().IsTestSplashPending(); }));
    EXPECT_TRUE(List().Find(bad)->DecodeFailed());
    EXPECT_TRUE(fm.imgPreview->isHidden());
    ASSERT_TRUE(WaitFor([&] { return !fm.btnSplash->isEnabled(); }));

    ASSERT_NO_FATAL_FAILURE(Preview(fm, 1));
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    ASSERT_TRUE(fm.Preview().IsTestSplashPending());
    fm.frmFiles->acRemove->trigger();  // the selected row: the previewed entry
    ASSERT_EQ(List().GetCount(), 1);
    // The decode's result is handled in the same call that ends the pending state.
    ASSERT_TRUE(WaitFor([&] { return !fm.Preview().IsTestSplashPending(); }));
    EXPECT_TRUE(Splashes().empty());
    DeleteSplashes();
}

// The preview moves on to another picture while "Test Splash" decodes the first:
// the first is not splashed, since the preview no longer shows it. The whole
// decode is held until the preview has moved on.
TEST_F(SettingsWindow, TestSplashIsDroppedWhenThePreviewMovesOn) {
    const std::string first = Picture("a.png", 400, 300);
    Picture("b-small.png", 100, 80);
    TTestWindow fm;
    fm.SetTime(60000);  // splashes stay until the test deletes them
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    THeldDecode held(first);
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    EXPECT_TRUE(fm.Preview().IsTestSplashPending());
    const int before = fm.Preview().Decodes();
    fm.frmFiles->lvView->setCurrentIndex(fm.frmFiles->lvView->model()->index(1, 0));
    Advance(0.31);
    const bool movedOn = WaitFor([&] { return fm.Preview().Decodes() > before && !fm.Preview().IsPending(); });
    EXPECT_TRUE(fm.Preview().IsTestSplashPending());
    held.Release();
    ASSERT_TRUE(movedOn);
    ASSERT_TRUE(WaitFor([&] { return !fm.Preview().IsTestSplashPending(); }));
    EXPECT_TRUE(Splashes().empty());
    EXPECT_FALSE(fm.imgPreview->isHidden());
    DeleteSplashes();
}

// While the next selection's picture is on its way, the preview shows the
// last one greyed, and "Test Splash" waits for the picture it would splash.
TEST_F(SettingsWindow, TestSplashWaitsForThePictureOnItsWay) {
    Picture("a.png");
    const std::string second = Picture("b.png", 320, 200);
    TTestWindow fm;
    fm.SetTime(60000);
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    EXPECT_TRUE(fm.imgPreview->isEnabled());
    THeldDecode held(second);
    fm.frmFiles->lvView->setCurrentIndex(fm.frmFiles->lvView->model()->index(1, 0));
    Advance(0.31);
    ASSERT_TRUE(WaitFor([&] { return fm.Preview().Decodes() == 2; }));
    EXPECT_FALSE(fm.imgPreview->isHidden());
    EXPECT_FALSE(fm.imgPreview->isEnabled());
    EXPECT_FALSE(fm.btnSplash->isEnabled());
    fm.btnSplashClick();  // as a click that came before the button greyed
    EXPECT_EQ(fm.Preview().TestSplashDecodes(), 0);
    held.Release();
    ASSERT_TRUE(WaitFor([&] { return fm.btnSplash->isEnabled(); }));
    EXPECT_TRUE(fm.imgPreview->isEnabled());
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    EXPECT_EQ(fm.Preview().TestSplashDecodes(), 1);
    ASSERT_TRUE(WaitFor([&] { return !Splashes().empty(); }));
    EXPECT_EQ(Splashes().back()->Picture().size(), QSize(320, 200));
    DeleteSplashes();
}

// The tray menu keeps its three items first; the pauses follow below a
// separator, "Resume" only while paused. "Test Splash" is the user's own request:
// a pause and every reason to keep quiet let it through.
TEST_F(SettingsWindow, TheMenuPausesAndTestSplashIgnoresPauseAndQuiet) {
    Picture("a.png");
    TTestWindow fm;
    fm.SetTime(60000);
    QStringList texts;
    for (QAction *action : fm.pmMain->actions()) texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"&Settings", "-", "Start with Windows", "-", "&Exit", "-", "Pause for 15 minutes",
                                  "Pause for 1 hour", "Pause until tomorrow", "Resume"}));
    EXPECT_FALSE(fm.acResume->isVisible());
    fm.acPauseHour->trigger();
    ASSERT_TRUE(WaitFor([&] { return fm.acResume->isVisible(); }));
    EXPECT_TRUE(fm.isVisible());  // pausing leaves the window as it is

    fm.Engine().Quiet().SetHeld(TQuietSource::ScreenSaver, true);
    fm.Engine().Quiet().SetFullScreenQuery([] { return true; });
    ASSERT_NO_FATAL_FAILURE(Preview(fm, 0));
    QTest::mouseClick(fm.btnSplash, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Splashes().empty(); }));
    DeleteSplashes();
}
