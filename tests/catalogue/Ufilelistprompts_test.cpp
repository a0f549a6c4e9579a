// The list frame's real Yes/No box, answered with the keyboard as a person would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "Ufilelistprompts.h"

namespace {

// Presses key in the message box once it is open; what the box offered is kept.
struct TBoxKey {
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    void Press(int key) {
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            poll->deleteLater();
            defaultButton = box->standardButton(box->defaultButton());
            icon = box->icon();
            QTest::keyClick(box, Qt::Key(key));
        });
        poll->start(10);
    }
};

}  // namespace

// Return takes the default, Yes, as in the Yes/No box of Windows; Escape is No.
TEST(FileListPrompts, ReturnAnswersYesAndEscapeNo) {
    QWidget owner;
    owner.show();
    TFileListPrompts prompts;
    const struct {
        int key;
        bool answer;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    for (const auto &c : cases) {
        TBoxKey box;
        box.Press(c.key);
        EXPECT_EQ(prompts.AskYesNo(&owner, "Clear image list?", "Are you sure you want to clear image list?"),
                  c.answer)
            << c.key;
        EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(box.icon, QMessageBox::Question);
    }
}
