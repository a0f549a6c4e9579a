// The settings window as a person reaches it: every text fits its control at the
// program's font and style (combo entries, labels, buttons and the list's
// headers with the sort arrow beside whichever header it stands at, measured
// with the font metrics in the rectangles the style draws them in); a screen
// reader finds each control's name; the keyboard reaches every control and
// adds and removes pictures in the list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionHeader>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Ufactory.h"
#include "Ufilelistprompts.h"
#include "Uimageslist.h"

#include "Ulightstyle.h"
#include "WindowTestSupport.h"
#include "uFileList.h"
#include "uMain.h"

namespace {

class WindowAccess : public WindowTest {
protected:
    WindowAccess() : WindowTest(46000.5) {}
    void SetUp() override {
        WindowTest::SetUp();
        // The program's own style over the desktop's, as it starts.
        QApplication::setStyle(new TLightStyle);
    }
};

// Where a combo draws its current text (the style's edit field, less the pixel
// each side the label is inset by).
int ComboTextWidth(const QComboBox *combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return field.width() - 2;
}

// Where the header draws a section's caption, with the sort arrow at it.
int HeaderTextWidth(const QHeaderView *header, int section) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal | QStyle::State_Raised;
    option.orientation = Qt::Horizontal;
    option.section = section;
    option.rect = QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
    option.text = header->model()->headerData(section, Qt::Horizontal).toString();
    option.sortIndicator = QStyleOptionHeader::SortDown;
    return header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
}

}  // namespace

TEST_F(WindowAccess, EveryTextFitsItsControl) {
    TTestWindow fm;
    std::vector<std::string> cut;
    const auto check = [&](const QWidget *control, const QString &text, int needed, int room) {
        if (needed > room)
            cut.push_back(control->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                          std::to_string(needed) + " px, has " + std::to_string(room));
    };
    for (const QComboBox *combo : fm.findChildren<QComboBox *>()) {
        const int room = ComboTextWidth(combo);
        for (int i = 0; i < combo->count(); ++i)
            check(combo, combo->itemText(i), combo->fontMetrics().horizontalAdvance(combo->itemText(i)), room);
    }
    for (const QLabel *label : fm.findChildren<QLabel *>()) {
        if (label->text().isEmpty() || label->isHidden()) continue;
        check(label, label->text(), label->fontMetrics().horizontalAdvance(label->text()),
              label->contentsRect().width() - 2 * label->margin());
    }
    for (const QAbstractButton *button : fm.findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(&fm)) continue;
        // A tool bar's buttons show their icons only; the text is their tooltip.
        if (const auto *tool = qobject_cast<const QToolButton *>(button))
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
        check(button, button->text(), button->sizeHint().width(), button->width());
    }
    const QHeaderView *header = fm.frmFiles->lvView->header();
    for (int section = 0; section < header->count(); ++section) {
        const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
        check(header, text, header->fontMetrics().horizontalAdvance(text), HeaderTextWidth(header, section));
    }
    EXPECT_TRUE(cut.empty()) << [&] {
        std::string all;
        for (const std::string &line : cut) all += line + "\n";
        return all;
    }();
}

namespace {

// Answers Yes, and offers the given files in the open dialog; counts both.
class TKeyPrompts : public TFileListPrompts {
public:
    explicit TKeyPrompts(std::vector<std::string> files) : FFiles(std::move(files)) {}
    bool AskYesNo(QWidget *, const QString &, const QString &) override {
        ++asked;
        return true;
    }
    std::vector<std::string> ChooseFiles(QWidget *, const QString &, const QString &) override {
        ++chosen;
        return FFiles;
    }
    int asked = 0;
    int chosen = 0;

private:
    std::vector<std::string> FFiles;
};

}  // namespace

TEST_F(WindowAccess, EachControlIsNamedAfterItsGroup) {
    TTestWindow fm;
    const std::pair<QWidget *, QString> named[] = {
        {fm.cbSplashPeriod, "Splashing period"},
        {fm.edSplashTime, "Splashing time"},
        {fm.cbSplashPosition, "Splashing position"},
        {fm.tbAlpha, "Transparency"},
        {fm.cbSortingOrder, "Splash images sorting order"},
        {fm.cbAutoStart, "Application Startup Mode"},
        {fm.frmFiles->lvView, "Image list"},
    };
    for (const auto &[control, name] : named) EXPECT_EQ(control->accessibleName(), name) << control->objectName().toStdString();
}

// Tab from "Test Splash" goes through the tool bar's four buttons into the list,
// then on to the start-up mode; Insert and Delete in the list add and remove.
TEST_F(WindowAccess, TheKeyboardReachesTheToolBarAndAddsAndRemovesInTheList) {
    TTestWindow fm;
    MakeActive(&fm);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string path = FDir.File("added.png");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    auto prompts = std::make_unique<TKeyPrompts>(std::vector<std::string>{path});
    TKeyPrompts *answers = prompts.get();
    fm.frmFiles->SetPrompts(std::move(prompts));
    QTreeView *list = fm.frmFiles->lvView;
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Insert);
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(answers->chosen, 1);

    // With a row selected every tool button is enabled, and each takes the focus in turn.
    list->setCurrentIndex(list->model()->index(0, 0));
    std::vector<QWidget *> want;
    for (QAction *action : {fm.frmFiles->acAddFile, fm.frmFiles->acRemove, fm.frmFiles->acView, fm.frmFiles->acClear})
        want.push_back(fm.frmFiles->ToolBar1->widgetForAction(action));
    ASSERT_TRUE(WaitFor([&] { return std::all_of(want.begin(), want.end(), [](QWidget *w) { return w->isEnabled(); }); }));
    want.push_back(list);
    want.push_back(fm.cbAutoStart);
    fm.btnSplash->setEnabled(true);
    fm.btnSplash->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == fm.btnSplash; }));
    const auto name = [](const QWidget *w) {
        if (!w) return std::string("none");
        if (!w->objectName().isEmpty()) return w->objectName().toStdString();
        return w->actions().isEmpty() ? std::string(w->metaObject()->className()) : w->actions()[0]->text().toStdString();
    };
    std::vector<std::string> got, wanted;
    for (QWidget *w : want) {
        wanted.push_back(name(w));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        got.push_back(name(QApplication::focusWidget()));
    }
    EXPECT_EQ(got, wanted);

    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 0; }));
    EXPECT_EQ(answers->asked, 1);
    EXPECT_EQ(List().GetCount(), 0);
}
