#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "TestSupport.h"
#include "uApplication.h"

namespace {
class ThrowingButton : public QPushButton {
protected:
    void mousePressEvent(QMouseEvent *) override { throw std::runtime_error("disk on fire"); }
};

struct NotAnException {};
class Thrower : public QObject {
protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User) throw NotAnException{};
        return QObject::event(e);
    }
};
}  // namespace

TEST(ExceptionDisplay, AnEscapingExceptionIsShownAndTheProgramGoesOn) {
    ASSERT_TRUE(qobject_cast<THalvorixApplication *>(QCoreApplication::instance()));
    QStringList shown;
    THalvorixApplication::SetExceptionDisplay([&](const QString &m) { shown << m; });

    ThrowingButton button;
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"disk on fire"});

    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    EXPECT_EQ(shown, (QStringList{"disk on fire", QString()}));

    // The loop still runs after both.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(WaitFor([&] { return ran; }));
    THalvorixApplication::SetExceptionDisplay({});
}
