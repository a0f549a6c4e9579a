// What every test of the settings window needs: a private registry, the list
// file in a temporary folder, and the clock in the test's hand.
#pragma once

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "RegistryTestSupport.h"
#include "Ufactory.h"
#include "Uimageslist.h"
#include "Usysutils.h"

// Makes a window the application's active one, also while it is hidden, so
// that focus moves as a person's keystrokes would move it. Qt 6.5 deprecated the
// call for programs; a test on the offscreen platform still has no other way.
inline void MakeActive(QWidget *window) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

class WindowTest : public XdgConfigTest {
protected:
    explicit WindowTest(TDateTime start) : FNow(start) {}
    void SetUp() override {
        XdgConfigTest::SetUp();
        SetAppDirectoryOverride(FDir.Path());
        SetNowSource([this] { return FNow; });
    }
    void TearDown() override {
        SetNowSource({});
        FreeFactory();
        SetAppDirectoryOverride("");
        XdgConfigTest::TearDown();
    }

    TImagesList &List() { return *GetFactory()->GetImagesList(); }
    void Advance(double seconds) { FNow += seconds / 86400.0; }
    TDateTime Clock() const { return FNow; }

    // A 4x4 picture of one colour, added to the catalogue under name.
    std::string AddPicture(const std::string &name, QRgb colour) {
        const std::string path = FDir.File(name);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        EXPECT_TRUE(List().Add(path)) << name;
        FNames[colour | 0xff000000] = name;
        return path;
    }
    // The name the picture of that colour was added under.
    std::string NameOf(QRgb colour) { return FNames[colour | 0xff000000]; }

private:
    TDateTime FNow;
    std::map<QRgb, std::string> FNames;
};
