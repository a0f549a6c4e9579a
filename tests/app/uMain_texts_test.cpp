// Every text of the settings window fits its control at the program's font and
// style: combo entries, labels, buttons and the list's headers (with the sort
// arrow beside whichever header it stands at), measured with the font metrics
// and the rectangles the style draws them in.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QTreeView>
#include <string>
#include <vector>

#include "Ulightstyle.h"
#include "WindowTestSupport.h"
#include "uFileList.h"
#include "uMain.h"

namespace {

class WindowTexts : public WindowTest {
protected:
    WindowTexts() : WindowTest(46000.5) {}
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

TEST_F(WindowTexts, EveryTextFitsItsControl) {
    TfmMain fm;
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
