// The picture list frame with real widgets, real input events, real pictures in
// a temporary folder and the real list file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "CatalogueTestSupport.h"
#include "Ufactory.h"
#include "Ufileio.h"
#include "Ufilelistprompts.h"
#include "Ucoalescingsaver.h"
#include "Uimagefactory.h"
#include "uFileList.h"
#include "Gate.h"

namespace {

// Answers the frame's questions from a queue and records what was asked.
class TAnsweringPrompts : public TFileListPrompts {
public:
    struct TQuestion {
        QString caption, text;
    };
    std::deque<bool> answers;           // Yes / No, in turn; No when none is left
    std::vector<std::string> chosen;    // what the open dialog returns (empty: cancelled)
    // The log belongs to the fixture, not to this object, because the frame takes ownership of the
    // prompts and destroys them along with itself.
    std::vector<TQuestion> *asked;
    QString dialogTitle, dialogFilter;

    explicit TAnsweringPrompts(std::vector<TQuestion> *log) : asked(log) {}
    // The question is logged before the answers are looked at, so one that gets the default No is
    // still recorded. Each call uses up one answer.
    bool AskYesNo(QWidget *, const QString &caption, const QString &text) override {
        asked->push_back({caption, text});
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    std::vector<std::string> ChooseFiles(QWidget *, const QString &title, const QString &filter) override {
        dialogTitle = title;
        dialogFilter = filter;
        return chosen;
    }
};

// Each test runs on a catalogue, a frame and a temporary folder of its own. Helpers send real
// events to the view and read the results back from the frame's model or from the catalogue, so a
// test can compare what is shown with what is stored.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A factory left by an earlier test would carry its catalogue over, so it goes before the
        // application directory is pointed at this test's folder.
        FreeFactory();
        SetAppDirectoryOverride(FDir.Path());
        frame = std::make_unique<TfrmFileList>();
        // Ctrl clicks can add a row to the selection or take it out only in a mode that allows
        // several rows. A plain click still leaves just the clicked row selected.
        frame->lvView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto prompts = std::make_unique<TAnsweringPrompts>(&asked);
        // The raw pointer is taken before the move hands the object to the frame. It is valid only
        // as long as the frame keeps these prompts.
        this->prompts = prompts.get();
        frame->SetPrompts(std::move(prompts));
        frame->resize(400, 400);
        frame->show();
        // Row and header positions are worked out from the laid-out view, so no click may be sent
        // before the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        // The frame goes first: its rows hold plain pointers to entries of the catalogue that the
        // factory hands out, and its prompts point at the question log.
        frame.reset();
        FreeFactory();
        SetAppDirectoryOverride("");
    }

    // Pictures named so, each of its own size in bytes (bigger for later names).
    std::vector<std::string> Pictures(const std::vector<std::string> &names) {
        std::vector<std::string> paths;
        // The side grows by 8 pixels per name: three names give 8x8, 16x16 and 24x24. Paths come
        // back in the order of the names given.
        int side = 8;
        for (const std::string &name : names) {
            paths.push_back(FDir.File(name));
            EXPECT_TRUE(WritePicture(paths.back(), side, side));
            side += 8;
        }
        return paths;
    }
    // Adds through the dialog and waits until the rows are there.
    void AddThroughDialog(const std::vector<std::string> &paths) {
        // The answer of the open dialog must be in place before the trigger, since the action asks
        // for the files as it runs.
        prompts->chosen = paths;
        frame->acAddFile->trigger();
        // Adding goes on after the trigger returns, so the rows can be counted only once it has
        // ended. A failed assertion here leaves this helper but not the test that called it.
        ASSERT_TRUE(WaitFor([&] { return !frame->IsAdding(); }));
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> captions;
        // Rows are read in model order, which is the order on screen after sorting, not the order
        // in which files were added.
        for (int i = 0; i < frame->Model().Count(); ++i) captions.push_back(frame->Model().Row(i).caption);
        return captions;
    }
    QPoint RowCentre(int row) {
        // The rectangle is in viewport coordinates, so mouse events for this point must go to the
        // viewport and not to the view itself.
        return frame->lvView->visualRect(frame->Model().index(row, 0)).center();
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(frame->lvView->viewport(), Qt::LeftButton, modifiers, RowCentre(row));
    }
    // What the window system delivers for a double click.
    void DoubleClick(QPoint at) {
        QWidget *viewport = frame->lvView->viewport();
        // An item view takes a double click as a plain press unless the same index was pressed
        // just before, so a full click comes first. That click also makes the row the selection.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }
    void ClickHeader(int column) {
        QHeaderView *header = frame->lvView->header();
        // The middle of the section keeps clear of its edges, where a press would start resizing
        // the column instead of sorting by it.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // The file is read afresh on each call, so a wait can poll it until the delayed write has
    // arrived.
    std::string ListFile() { return ReadBytes(FDir.File("images.lst")); }
    TImagesList *Catalogue() { return GetFactory()->GetImagesList(); }

    TempDir FDir;
    std::unique_ptr<TfrmFileList> frame;
    TAnsweringPrompts *prompts = nullptr;
    std::vector<TAnsweringPrompts::TQuestion> asked;
};

}  // namespace

TEST_F(FileListTest, FormHasItsColumnsActionsAndMenu) {
    QHeaderView *header = frame->lvView->header();
    const char *captions[] = {"Name", "Type", "Dimension", "Size, kb"};
    const int widths[] = {100, 50, 70, 50};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(frame->Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
        // Wider only where the caption with the sort arrow needs it at this font.
        EXPECT_GE(header->sectionSize(c), widths[c]) << c;
    }
    EXPECT_EQ(header->sectionSize(0), widths[0]);
    const QList<QAction *> buttons = frame->ToolBar1->actions();
    // Separators have no text and are left out. Comparing the pointers then checks both which
    // actions are on the bar and their order.
    std::vector<QAction *> bound;
    for (QAction *a : buttons)
        if (!a->text().isEmpty()) bound.push_back(a);
    ASSERT_EQ(bound, (std::vector<QAction *>{frame->acAddFile, frame->acRemove, frame->acView, frame->acClear}));
    struct {
        QAction *action;
        const char *text, *hint;
    } texts[] = {{frame->acAddFile, "Add new image", "Add new image"},
                 {frame->acRemove, "Remove File", "Remove selected image"},
                 {frame->acView, "View Image", "View selected Image"},
                 {frame->acClear, "Clear image list", "Clear image list"}};
    for (const auto &t : texts) {
        EXPECT_EQ(t.action->text(), t.text);
        EXPECT_EQ(t.action->toolTip(), t.hint);
        // Never a blank button or menu item, in any state.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled}) {
            // Every mode is rendered and searched for one pixel that is not fully transparent,
            // because a pixmap can have a size and still show nothing.
            const QImage image = t.action->icon().pixmap(24, 24, mode).toImage();
            ASSERT_FALSE(image.isNull()) << t.text;
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
            EXPECT_TRUE(drawn) << t.text << " mode " << mode;
        }
        EXPECT_FALSE(t.action->icon().pixmap(16, 16).isNull());
    }
    EXPECT_EQ(frame->acRemove->shortcut(), QKeySequence(Qt::Key_Delete));
    std::vector<QAction *> menu;
    for (QAction *a : frame->pmPopup->actions())
        if (!a->isSeparator()) menu.push_back(a);
    // Clearing the whole list is offered on the tool bar but not in the popup menu.
    EXPECT_EQ(menu, (std::vector<QAction *>{frame->acAddFile, frame->acRemove, frame->acView}));
    EXPECT_EQ(frame->pmPopup->defaultAction(), frame->acView);
    EXPECT_TRUE(frame->acView->font().bold());
}

TEST_F(FileListTest, ConfirmationTextsForOneFourAndSixPictures) {
    const std::vector<std::string> names = {"a1.png", "b2.png", "c3.png", "d4.png", "e5.png", "f6.png"};
    AddThroughDialog(Pictures(names));
    ASSERT_EQ(frame->Model().Count(), 6);
    // At most four names are listed, each followed by a line break. With six selected, the fifth
    // and sixth are replaced by five dots after the fourth line, while exactly four get no dots.
    struct Case {
        int selected;
        QString caption, text;
    } cases[] = {
        {1, "Remove image?", "Are you sure you want to remove image\n\"a1.png\" from list?"},
        {4, "Remove selected images?",
         "Are you sure you want to remove selected images?\na1.png\nb2.png\nc3.png\nd4.png\n"},
        {6, "Remove selected images?",
         "Are you sure you want to remove selected images?\na1.png\nb2.png\nc3.png\nd4.png\n....."},
    };
    for (const Case &c : cases) {
        asked.clear();
        // The plain click drops the selection of the previous case, so the Ctrl clicks build up
        // from one row: for four pictures, row 0 and then rows 1 to 3.
        ClickRow(0);
        for (int row = 1; row < c.selected; ++row) ClickRow(row, Qt::ControlModifier);
        // No answers are queued, so the prompts say No and all six rows are still there for the
        // next case.
        QTest::keyClick(frame->lvView, Qt::Key_Delete);  // answered No
        ASSERT_EQ(asked.size(), 1u) << c.selected;
        EXPECT_EQ(asked[0].caption, c.caption);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(frame->Model().Count(), 6);
        EXPECT_EQ(Catalogue()->GetCount(), 6);
    }
}

TEST_F(FileListTest, EnablingRulesFollowRowsAndSelection) {
    auto state = [&] {
        // The order is add, remove, view, clear, and the expected vectors below follow it.
        return std::vector<bool>{frame->acAddFile->isEnabled(), frame->acRemove->isEnabled(),
                                 frame->acView->isEnabled(), frame->acClear->isEnabled()};
    };
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, false}));
    // Delete and a double click with nothing selected do nothing.
    int viewed = 0;
    frame->OnViewImage = [&](TImageListItem *) { ++viewed; };
    QTest::keyClick(frame->lvView, Qt::Key_Delete);
    // The action is triggered directly although it is disabled, so that the empty list itself has
    // to prevent the question.
    frame->acClear->trigger();
    EXPECT_TRUE(asked.empty());

    AddThroughDialog(Pictures({"a.png", "b.png", "c.png"}));
    // Adding selects nothing: clearing becomes possible because there are rows, while remove and
    // view still wait for a selection.
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, true}));
    // Three rows do not reach the bottom of the viewport, so this point lies on empty space below
    // them.
    DoubleClick(QPoint(5, frame->lvView->viewport()->height() - 5));
    EXPECT_EQ(viewed, 0);

    ClickRow(1);
    EXPECT_EQ(state(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(frame->GetSelectedImage()->GetName(), "b.png");
    ClickRow(1, Qt::ControlModifier);  // deselected again
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, true}));
}

TEST_F(FileListTest, ViewingCallsTheHostForEachSelectedRowTopFirst) {
    AddThroughDialog(Pictures({"a.png", "b.png", "c.png", "d.png"}));
    std::vector<std::string> viewed, selections;
    frame->OnViewImage = [&](TImageListItem *e) { viewed.push_back(e->GetName()); };
    // The handler can be called with a null entry when nothing is selected, so the name is read
    // only after a check.
    frame->OnSelectImage = [&](TImageListItem *e) { selections.push_back(e ? e->GetName() : "none"); };
    ClickRow(3);
    ClickRow(0, Qt::ControlModifier);
    ClickRow(2, Qt::ControlModifier);
    // The host gets the topmost selected row, not the one just clicked. Clicking rows 3, 0 and 2
    // gives d, then a, then a again, so a change of selection is announced even if the top row
    // stays the same.
    EXPECT_EQ(selections, (std::vector<std::string>{"d.png", "a.png", "a.png"}));
    frame->acView->trigger();
    // Rows are viewed from top to bottom whatever the order of the clicks, which was 3, 0, 2.
    EXPECT_EQ(viewed, (std::vector<std::string>{"a.png", "c.png", "d.png"}));
    viewed.clear();
    // Row 1 was not selected before. The press of the double click replaces the three selected
    // rows with it, so only this one is viewed.
    DoubleClick(RowCentre(1));
    EXPECT_EQ(viewed, (std::vector<std::string>{"b.png"}));
}

TEST_F(FileListTest, ColumnClicksSortAndFlipTheOrder) {
    // Sizes in bytes grow with the pictures; names in another order, mixed case.
    AddThroughDialog(Pictures({"Delta.png", "alpha.bmp", "charlie.png", "Bravo.bmp"}));
    // Before any header click the rows are sorted by name, ascending and without regard to case:
    // by plain byte values \"Bravo.bmp\" would come before \"alpha.bmp\".
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha.bmp", "Bravo.bmp", "charlie.png", "Delta.png"}));
    auto bySize = [&](bool ascending) {
        std::vector<std::string> names = {"Delta.png", "alpha.bmp", "charlie.png", "Bravo.bmp"};
        std::vector<std::pair<int32_t, std::string>> sized;
        // The expected order is built from the sizes the catalogue holds, so it does not depend on
        // how well each format packs its pixels.
        for (auto &n : names) sized.push_back({Catalogue()->Find(FDir.File(n))->GetFileSize(), n});
        std::sort(sized.begin(), sized.end());
        if (!ascending) std::reverse(sized.begin(), sized.end());
        std::vector<std::string> out;
        for (auto &s : sized) out.push_back(s.second);
        return out;
    };
    ClickHeader(3);
    EXPECT_EQ(frame->SortColumn(), 3);
    EXPECT_EQ(Captions(), bySize(true));
    ClickHeader(3);
    EXPECT_FALSE(frame->Ascending());
    EXPECT_EQ(Captions(), bySize(false));
    // The size column was left descending, yet another column starts ascending again. Only a
    // second click on the same column flips the direction.
    ClickHeader(0);
    EXPECT_TRUE(frame->Ascending());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha.bmp", "Bravo.bmp", "charlie.png", "Delta.png"}));
    ClickHeader(1);  // by type: BMP before PNG
    EXPECT_EQ(frame->Model().Row(0).type, "BMP");
    EXPECT_EQ(frame->Model().Row(3).type, "PNG");
    // The order survives a refill; the selection survives a sort.
    ClickRow(0);
    // The entry's pointer is kept, not its row number: after the flip row 0 shows another picture,
    // and the selection has to have moved with its entry.
    TImageListItem *selected = frame->GetSelectedImage();
    ClickHeader(1);
    EXPECT_EQ(frame->GetSelectedImage(), selected);
    // The refill builds the rows again from the catalogue and must apply the column and direction
    // in force, type descending, so PNG comes first.
    frame->FillList();
    EXPECT_EQ(frame->SortColumn(), 1);
    EXPECT_FALSE(frame->Ascending());
    EXPECT_EQ(frame->Model().Row(0).type, "PNG");
}

TEST_F(FileListTest, NameOrderFoldsLettersOnlyAndComparesBytes) {
    // Long shared beginnings, a name that begins another, bytes above the
    // letters and beyond ASCII, names equal but for case.
    AddThroughDialog(Pictures({"holidays2.png", "HOLIDAYS10.png", "holiday.png", "_first.png",
                               "zebra.png", "\xc3\xa9t\xc3\xa9.png", "Zebra.png", "holidays2.PNG"}));
    // Name ascending is already the order at the start, so a click on that header alone would flip
    // it. Going by type first makes the second click a new ascending sort by name.
    ClickHeader(1);
    ClickHeader(0);  // Name, ascending
    // Letters compare as capitals: \"HOLIDAY.\" comes before \"HOLIDAYS\" because '.' is 46 and
    // 'S' is 83. The underscore, 95, follows 'Z', 90, which it would not do if letters were folded
    // to small ones. The byte 0xC3 comes last, so bytes compare as unsigned.
    const std::vector<std::string> ascending = {"holiday.png", "HOLIDAYS10.png", "holidays2.PNG", "holidays2.png",
                                                "Zebra.png", "zebra.png", "_first.png", "\xc3\xa9t\xc3\xa9.png"};
    // Names equal but for case compare equal: either order will do.
    auto folded = [](std::vector<std::string> names) {
        for (std::string &n : names)
            for (char &c : n)
                if (c >= 'a' && c <= 'z') c = char(c - 32);
        return names;
    };
    EXPECT_EQ(folded(Captions()), folded(ascending)) << ::testing::PrintToString(Captions());

    // Dimension keys alike in their first eight bytes: the rest decides.
    ASSERT_TRUE(WritePicture(FDir.File("w8h20.png"), 8, 20));
    ASSERT_TRUE(WritePicture(FDir.File("w8h12.png"), 8, 12));
    AddThroughDialog({FDir.File("w8h20.png"), FDir.File("w8h12.png")});
    ClickHeader(2);
    // Sorted by the text shown, \"8x12\" would come before \"8x8\". Here 8x8, 8x12 and 8x20 follow
    // each other by number, with the height deciding between equal widths.
    EXPECT_EQ(frame->Model().Row(0).dimension, "8x8");
    EXPECT_EQ(frame->Model().Row(1).dimension, "8x12");
    EXPECT_EQ(frame->Model().Row(2).dimension, "8x20");
    EXPECT_EQ(frame->Model().Row(3).dimension, "16x16");
}

// The Type and Dimension columns sort by the numbers the entries keep, as
// their texts would sort, and the size column by bytes, both ways.
TEST_F(FileListTest, TypeDimensionAndSizeColumnsSortAsTheirKeys) {
    // These entries go straight into the catalogue, past the frame, so the rows appear only after
    // the refill that follows.
    Catalogue()->InsertItems(KeyEdgeItems());
    frame->FillList();
    std::vector<TImageListItem *> inPathOrder;
    for (int i = 0; i < Catalogue()->GetCount(); ++i) inPathOrder.push_back(Catalogue()->GetItem(i));
    auto column = [&](int code, bool ascending) {
        while (frame->SortColumn() != code || frame->Ascending() != ascending) ClickHeader(code);
        // Keys are collected instead of entries, so entries with equal keys may stand in either
        // order without failing the test. Reading a key as a string throws if it is held as
        // another type.
        std::vector<std::string> keys;
        for (int i = 0; i < frame->Model().Count(); ++i)
            keys.push_back(std::get<std::string>(frame->Model().Row(i).item->GetSortKey(code)));
        return keys;
    };
    for (int code : {soType, soDimension}) {
        std::vector<std::string> expected;
        for (TImageListItem *item : SortedByKeyTexts(inPathOrder, code))
            expected.push_back(std::get<std::string>(item->GetSortKey(code)));
        EXPECT_EQ(column(code, true), expected) << code;
        // The descending order has to be the exact mirror of the ascending one. Comparing keys
        // makes that hold for ties as well.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(column(code, false), expected) << code;
    }
    // Sizes, negative ones (files of 2 GB and more) included.
    std::vector<std::unique_ptr<TImageListItem>> sized;
    // The list holds both ends of the 32-bit range, zero and a size that occurs twice. The lowest
    // value is written as a subtraction because 2147483648 does not fit an int before the minus
    // sign is applied.
    for (int32_t size : {5, -7, 2147483647, 0, -2147483647 - 1, 5, 70000, -1})
        sized.push_back(MakeItem("/s/" + std::to_string(size) + ".png", 1, 1, size));
    // The move hands the entries over to the catalogue, and the local vector is not used after it.
    Catalogue()->InsertItems(std::move(sized));
    frame->FillList();
    for (bool ascending : {true, false}) {
        while (frame->SortColumn() != soFileSize || frame->Ascending() != ascending) ClickHeader(soFileSize);
        std::vector<int32_t> sizes;
        for (int i = 0; i < frame->Model().Count(); ++i) sizes.push_back(frame->Model().Row(i).item->GetFileSize());
        // The shown sizes are sorted as signed numbers to get the expected order, so -7 must stand
        // before -1 and both before 0.
        std::vector<int32_t> expected = sizes;
        std::sort(expected.begin(), expected.end());
        if (!ascending) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(sizes, expected) << ascending;
    }
}

TEST_F(FileListTest, EqualKeysNeverCompareEqual) {
    std::vector<std::unique_ptr<TImageListItem>> items;
    std::vector<TFileListRow> rows;
    for (int i = 0; i < 40; ++i) {
        items.push_back(MakeItem("/p/" + std::to_string(i) + ".png", 10, 10, 4096));
        rows.push_back({items.back().get(), items.back()->GetName(), "", "", "", items.back()->GetSortKey(soFileSize), 0, 0,
                        items.back()->GetFileSize(), {}});
    }
    ClickHeader(3);
    EXPECT_EQ(frame->lvViewCompare(rows[0], rows[1]), -1);
    EXPECT_EQ(frame->lvViewCompare(rows[1], rows[0]), -1);
    ClickHeader(3);
    EXPECT_EQ(frame->lvViewCompare(rows[0], rows[1]), 1);
    EXPECT_EQ(frame->lvViewCompare(rows[1], rows[0]), 1);
    // Sorting rows that all compare so ends, with every row kept.
    std::vector<uint32_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    frame->Model().SetRows(rows, order);
    frame->SortList();
    ASSERT_EQ(frame->Model().Count(), 40);
    std::vector<TImageListItem *> after;
    for (int i = 0; i < 40; ++i) after.push_back(frame->Model().Row(i).item);
    std::sort(after.begin(), after.end());
    std::vector<TImageListItem *> before;
    for (auto &item : items) before.push_back(item.get());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    frame->Model().SetRows({}, {});
}

TEST_F(FileListTest, DialogCancelAndNonPicturesLeaveNoTrace) {
    prompts->chosen = {};
    frame->acAddFile->trigger();
    EXPECT_EQ(prompts->dialogTitle, "Select Image File");
    // Every extension of the factory's table, in its order.
    QStringList patterns;
    for (const std::string &extension : GraphicExtensions()) patterns << "*" + QString::fromStdString(extension);
    EXPECT_EQ(prompts->dialogFilter, "Image Files (" + patterns.join(' ') + ");;All Files (*)");
    EXPECT_TRUE(prompts->dialogFilter.startsWith("Image Files (*.bmp *.dib *.jpg *.jpeg *.png"));
    EXPECT_FALSE(frame->IsAdding());
    EXPECT_EQ(Catalogue()->GetCount(), 0);

    std::vector<std::string> files = Pictures({"one.png", "two.jpg"});
    ASSERT_TRUE(WriteBytes(FDir.File("notes.png"), "not a picture"));
    files.insert(files.begin() + 1, FDir.File("notes.png"));
    AddThroughDialog(files);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"one.png", "two.jpg"}));
    EXPECT_EQ(Catalogue()->GetCount(), 2);
    EXPECT_TRUE(asked.empty());
    // Only non-pictures: the rows stay as they were.
    AddThroughDialog({FDir.File("notes.png")});
    EXPECT_EQ(frame->Model().Count(), 2);
    EXPECT_TRUE(asked.empty());
}

TEST_F(FileListTest, RowsEqualOneAddAfterAnother) {
    std::vector<std::string> files = Pictures({"z.png", "m.gif", "a.tif", "k.bmp"});
    files.push_back(files[1]);  // the same file twice: two entries
    files.push_back(FDir.File("missing.png"));
    AddThroughDialog(files);
    // This list stands apart from the factory's and gets the same paths one at a time, as the
    // reference for the result of the batch.
    TImagesList oneByOne;
    for (const std::string &f : files) oneByOne.Add(f);
    EXPECT_EQ(DescribeAll(*Catalogue()), DescribeAll(oneByOne));
    // Four pictures and the repeated m.gif make five rows. The missing file adds none.
    EXPECT_EQ(frame->Model().Count(), 5);
}

TEST_F(FileListTest, RemovalAnnouncesEachEntryBeforeItGoes) {
    AddThroughDialog(Pictures({"a.png", "b.png", "c.png", "d.png"}));
    std::vector<std::string> announced;
    frame->OnRemoveImage = [&](TImageListItem *entry) {
        // Still in the catalogue and readable when announced.
        EXPECT_EQ(Catalogue()->Find(std::string(entry->FileName())), entry);
        announced.push_back(entry->GetName());
    };
    ClickRow(1);
    ClickRow(3, Qt::ControlModifier);
    // One answer is queued for one question. It is used up here, so each later question needs its
    // own.
    prompts->answers = {true};
    QTest::keyClick(frame->lvView, Qt::Key_Delete);
    EXPECT_EQ(announced, (std::vector<std::string>{"b.png", "d.png"}));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a.png", "c.png"}));
    EXPECT_EQ(Catalogue()->GetCount(), 2);
    EXPECT_EQ(Catalogue()->Find(FDir.File("b.png")), nullptr);

    announced.clear();
    prompts->answers = {false};
    frame->acClear->trigger();  // No: nothing goes
    EXPECT_TRUE(announced.empty());
    prompts->answers = {true};
    frame->acClear->trigger();
    // The log also holds the earlier questions of this test, so the last one is the one to look
    // at.
    EXPECT_EQ(asked.back().caption, "Clear image list?");
    EXPECT_EQ(asked.back().text, "Are you sure you want to clear image list?");
    EXPECT_EQ(announced, (std::vector<std::string>{"a.png", "c.png"}));
    EXPECT_EQ(Catalogue()->GetCount(), 0);
    EXPECT_EQ(frame->Model().Count(), 0);
    EXPECT_FALSE(frame->acClear->isEnabled());
}

TEST_F(FileListTest, DropOfFilesAndOfAFolder) {
    const std::vector<std::string> loose = Pictures({"x.png", "y.bmp"});
    const std::string folder = FDir.File("holiday");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/deeper").c_str(), 0755), 0);
    for (const char *name : {"b.png", "a.jpg", "deeper/c.png", ".hidden.png"})
        ASSERT_TRUE(WritePicture(folder + "/" + name, 12, 12));
    ASSERT_TRUE(WriteBytes(folder + "/readme.txt", "text"));

    QMimeData data;
    // The folder stands between the two loose files, so its contents must be taken in without
    // losing the file that follows it.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(loose[0])),
                  QUrl::fromLocalFile(QString::fromStdString(folder)),
                  QUrl::fromLocalFile(QString::fromStdString(loose[1]))});
    QWidget *target = frame->lvView->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Waiting for rows as well keeps the wait from ending before any adding has begun.
    ASSERT_TRUE(WaitFor([&] { return !frame->IsAdding() && frame->Model().Count() > 0; }));
    // From the folder come only the pictures directly inside it: the subfolder's c.png, the hidden
    // picture and the text file are left out.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a.jpg", "b.png", "x.png", "y.bmp"}));
    EXPECT_TRUE(asked.empty());

    // Something that is no local file is not taken.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // The event starts out refused, so it can end up accepted only if the view accepts it.
    refused.ignore();
    QApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(FileListTest, ListFileFollowsAddRemoveAndClear) {
    const std::vector<std::string> files = Pictures({"a.png", "b.png"});
    auto line = [&](const std::string &name) {
        TImageListItem *e = Catalogue()->Find(FDir.File(name));
        // A line is the path, the dimension and the size in bytes, separated by tabs and ended by
        // CR LF.
        return FDir.File(name) + "\t" + e->GetDimension() + "\t" + std::to_string(e->GetFileSize()) + "\r\n";
    };
    AddThroughDialog(files);
    // Both texts are made while the entries exist, since the lookup for a.png would give null
    // after its removal.
    const std::string both = line("a.png") + line("b.png"), onlyB = line("b.png");
    ASSERT_TRUE(WaitFor([&] { return ListFile() == both; })) << ListFile();
    ClickRow(0);
    prompts->answers = {true};
    QTest::keyClick(frame->lvView, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return ListFile() == onlyB; })) << ListFile();
    prompts->answers = {true};
    frame->acClear->trigger();
    // An empty file alone does not show that the saver is done, so the wait also asks that no
    // write is pending before the writes are counted.
    ASSERT_TRUE(WaitFor([&] { return ListFile().empty() && !frame->ListFileSaver().Pending(); }));
    // Adding, removing and clearing make one write each. The waits between them keep the changes
    // from being merged, and the two pictures of one batch count as one change to the file.
    EXPECT_EQ(frame->ListFileSaver().Writes(), 3);
}

// A list file whose pictures' folder went away between the save and the load
// (a disk unmounted): each line shows as a greyed row, "away" in its Type
// column (its tooltip says more), with the sizes it stores; the rows sort, Clear counts them, Delete removes one
// from the list file. Once the disk is back, adding one of them lists it once,
// and the next show makes the rest entries again.
TEST_F(FileListTest, RowsOfAFolderThatIsAwayShowAndCanBeRemoved) {
    ASSERT_EQ(mkdir(FDir.File("usb").c_str(), 0755), 0);
    const std::vector<std::string> files = Pictures({"usb/a.png", "usb/b.png", "usb/c.png"});
    std::vector<std::string> lines;
    std::string listed;
    for (size_t i = 0; i < files.size(); ++i) {
        const int side = 8 + 8 * int(i);
        lines.push_back(files[i] + "\t" + std::to_string(side) + "x" + std::to_string(side) + "\t" +
                        std::to_string(2048 * (i + 1)));
        listed += lines.back() + "\r\n";
    }
    ASSERT_TRUE(WriteBytes(FDir.File("images.lst"), listed));
    ASSERT_EQ(std::rename(FDir.File("usb").c_str(), FDir.File("usb.away").c_str()), 0);
    frame->UpdateList();  // the first show, the list just read

    ASSERT_EQ(Captions(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    TFileListModel &model = frame->Model();
    const QBrush grey = QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(model.Row(row).Unreachable());
        EXPECT_EQ(model.index(row, 1).data().toString(), "away");
        EXPECT_EQ(model.index(row, 0).data(Qt::ForegroundRole).value<QBrush>(), grey);
        EXPECT_TRUE(model.index(row, 0).data(Qt::ToolTipRole).toString().contains(QString::fromStdString(files[size_t(row)])));
    }
    EXPECT_EQ(model.index(1, 2).data().toString(), "16x16");
    EXPECT_EQ(model.index(1, 3).data().toString(), "4");
    EXPECT_TRUE(frame->acClear->isEnabled());
    EXPECT_FALSE(frame->acRemove->isEnabled());
    // Sorted by their stored sizes: the Dimension column descending.
    ClickHeader(2);
    ClickHeader(2);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"c.png", "b.png", "a.png"}));
    ClickHeader(1);  // all "away": ties settle without an entry
    EXPECT_EQ(model.Count(), 3);
    ClickHeader(0);
    ASSERT_EQ(Captions(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));

    ClickRow(0);
    EXPECT_TRUE(frame->acRemove->isEnabled());
    EXPECT_FALSE(frame->acView->isEnabled());
    prompts->answers = {true};
    QTest::keyClick(frame->lvView, Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked.back().text.contains("\"a.png\""));
    const std::string withoutA = lines[1] + "\r\n" + lines[2] + "\r\n";
    ASSERT_TRUE(WaitFor([&] { return ListFile() == withoutA; })) << ListFile();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"b.png", "c.png"}));

    // The disk is back; b.png chosen again is one row and one line.
    ASSERT_EQ(std::rename(FDir.File("usb.away").c_str(), FDir.File("usb").c_str()), 0);
    AddThroughDialog({files[1]});
    ASSERT_EQ(Captions(), (std::vector<std::string>{"b.png", "c.png"}));
    EXPECT_FALSE(model.Row(0).Unreachable());
    const std::string bEntry = files[1] + "\t16x16\t" + std::to_string(FileSizeOf(files[1])) + "\r\n";
    ASSERT_TRUE(WaitFor([&] { return ListFile() == bEntry + lines[2] + "\r\n"; })) << ListFile();
    frame->UpdateList();
    ASSERT_EQ(Captions(), (std::vector<std::string>{"b.png", "c.png"}));
    EXPECT_FALSE(model.Row(1).Unreachable());
    EXPECT_EQ(model.index(1, 1).data().toString(), "PNG");
    const std::string cEntry = files[2] + "\t24x24\t" + std::to_string(FileSizeOf(files[2])) + "\r\n";
    ASSERT_TRUE(WaitFor([&] { return ListFile() == bEntry + cEntry; })) << ListFile();
}

// With only rows of a folder that is away, Clear is there and empties the list file.
TEST_F(FileListTest, ClearTakesTheRowsOfAFolderThatIsAway) {
    const std::string away = FDir.File("gone/a.png") + "\t8x8\t100";
    ASSERT_TRUE(WriteBytes(FDir.File("images.lst"), away + "\r\n"));
    frame->UpdateList();
    ASSERT_EQ(Captions(), std::vector<std::string>{"a.png"});
    EXPECT_EQ(frame->Model().index(0, 3).data().toString(), "0");
    ASSERT_TRUE(frame->acClear->isEnabled());
    prompts->answers = {true};
    frame->acClear->trigger();
    EXPECT_EQ(frame->Model().Count(), 0);
    ASSERT_TRUE(WaitFor([&] { return ListFile().empty() && !frame->ListFileSaver().Pending(); })) << ListFile();
    EXPECT_FALSE(frame->acClear->isEnabled());
}

TEST(ListFileSaver, ABurstOfChangesWritesOnce) {
    int writes = 0;
    {
        // The delay is far longer than the test runs, so any write seen here comes from a flush or
        // from the destructor, not from the timer.
        TCoalescingSaver saver([&] { return ++writes > 0; }, 60'000);
        for (int i = 0; i < 100; ++i) saver.Changed();
        EXPECT_EQ(writes, 0);
        EXPECT_TRUE(saver.Pending());
        saver.Flush();
        EXPECT_EQ(writes, 1);
        saver.Flush();  // nothing pending
        EXPECT_EQ(writes, 1);
        saver.Changed();
    }  // a pending change is written when the saver goes
    EXPECT_EQ(writes, 2);
}

// An add on the pool the frame is given, or on the catalogue's when it is given none.
class FileListAddTest : public FileListTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FileListTest::SetUp();
        if (GetParam()) frame->SetWorkPool(&pool);
    }
    // The thread of a decode is one of the given pool's.
    bool OnGivenPool() const { return !GetParam() || pool.RanHere(std::this_thread::get_id()); }

    TCountingPool pool{3};  // outlives the frame, which goes in TearDown
};
INSTANTIATE_TEST_SUITE_P(Pools, FileListAddTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "GivenPool" : "CataloguePool"; });

TEST_P(FileListAddTest, SlowBatchShowsProgressAndCancelKeepsWhatWasDone) {
    const int total = 12, quick = 3;
    std::vector<std::string> names;
    for (int i = 0; i < total; ++i) names.push_back("p" + std::to_string(10 + i) + ".png");
    const std::vector<std::string> files = Pictures(names);
    // Pictures after the first few wait until the test lets them go.
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::atomic<bool> offPool{false};
    frame->SetDecodeHook([&](size_t index) {
        if (!OnGivenPool()) offPool = true;
        if (index < size_t(quick)) return;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return released; });
    });
    prompts->chosen = files;
    frame->acAddFile->trigger();
    EXPECT_TRUE(frame->IsAdding());
    // The window stays responsive meanwhile: its events are handled.
    ClickHeader(3);
    EXPECT_EQ(frame->SortColumn(), 3);
    ASSERT_TRUE(WaitFor([&] {
        return frame->ProgressDialog() && frame->ProgressDialog()->isVisible() &&
               frame->ProgressDialog()->value() == quick;
    }));
    EXPECT_EQ(frame->ProgressDialog()->maximum(), total);
    QPushButton *cancel = frame->ProgressDialog()->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsAdding(); }));
    EXPECT_EQ(frame->ProgressDialog(), nullptr);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"p10.png", "p11.png", "p12.png"}));
    EXPECT_EQ(Catalogue()->GetCount(), quick);
    EXPECT_FALSE(offPool.load());
    if (GetParam()) {
        EXPECT_GT(pool.started.load(), 0);
    }
    // The list file has them once the change is written.
    frame->ListFileSaver().Flush();
    EXPECT_NE(ListFile().find("p12.png"), std::string::npos);
}

// Closing the frame during an add stops it and waits for its task: nothing of
// the frame is used after it has gone.
TEST_P(FileListAddTest, ClosingDuringAnAddWaitsForItsTask) {
    const std::vector<std::string> files = Pictures({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"});
    std::atomic<int> inside{0};
    TGate first;
    frame->SetDecodeHook([&](size_t) {
        ++inside;
        first.Open();
        // Long enough for a frame that does not wait to be gone meanwhile.
        TGate().Wait(std::chrono::milliseconds(100));
        --inside;
    });
    frame->AddFiles(files);
    ASSERT_TRUE(first.Wait());
    frame.reset();
    EXPECT_EQ(inside.load(), 0);
}

namespace {
// How many lines of the list file name each path.
std::map<std::string, int> ListedPaths(const std::string &text) {
    std::map<std::string, int> listed;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        ++listed[line.substr(0, line.find('\t'))];
        start = end + 2;
    }
    return listed;
}

std::map<std::string, int> OnceEach(const std::vector<std::string> &paths) {
    std::map<std::string, int> once;
    for (const std::string &path : paths) once[path] = 1;
    return once;
}
}  // namespace

// The frame going (the end of the program) in the middle of an add: the end
// does not wait for the pictures still to come, yet the list file names every
// chosen picture once, and the next load lists them all.
TEST_P(FileListAddTest, EndDuringAnAddKeepsEveryChosenPicture) {
    const std::vector<std::string> files = Pictures({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png"});
    TGate later;
    frame->SetDecodeHook([&](size_t index) {
        if (index == 0) return;
        later.Open();
        TGate().Wait(std::chrono::milliseconds(300));  // still decoding when the frame goes
    });
    // The first in the list already, the last waiting for the one before it.
    AddThroughDialog({files[0]});
    frame->AddFiles({files.begin(), files.end() - 1});
    frame->AddFiles({files.back()});
    ASSERT_TRUE(later.Wait());
    frame.reset();
    std::map<std::string, int> want = OnceEach(files);
    want[files[0]] = 2;  // chosen twice
    EXPECT_EQ(ListedPaths(ListFile()), want) << ListFile();
    TImagesList loaded;
    ASSERT_TRUE(loaded.Load(FDir.File("images.lst")));
    EXPECT_EQ(loaded.GetCount(), int(files.size()) + 1);
}

// A logout's save in the middle of an add writes the pictures still to come;
// the add then goes on and lists each once.
TEST_P(FileListAddTest, SessionSaveDuringAnAddWritesItsPicturesOnce) {
    const std::vector<std::string> files = Pictures({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"});
    TGate later, release;
    frame->SetDecodeHook([&](size_t index) {
        if (index == 0) return;
        later.Open();
        release.Wait();
    });
    frame->AddFiles({files.begin(), files.end() - 2});
    frame->AddFiles({files.end() - 2, files.end()});
    ASSERT_TRUE(later.Wait());
    frame->FlushListFile();
    EXPECT_EQ(ListedPaths(ListFile()), OnceEach(files)) << ListFile();
    EXPECT_TRUE(frame->IsAdding());
    release.Open();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsAdding() && !frame->ListFileSaver().Pending(); }));
    EXPECT_EQ(frame->Model().Count(), int(files.size()));
    std::string want;
    for (const std::string &path : files) {
        TImageListItem *entry = Catalogue()->Find(path);
        ASSERT_NE(entry, nullptr) << path;
        want += path + "\t" + entry->GetDimension() + "\t" + std::to_string(entry->GetFileSize()) + "\r\n";
    }
    EXPECT_EQ(ListFile(), want);
    frame.reset();
    EXPECT_EQ(ListFile(), want);
}
