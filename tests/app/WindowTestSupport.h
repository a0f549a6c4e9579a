// What every test of the settings window needs: a private registry, the list
// file in a temporary folder, and the clocks in the test's hand: the wall clock
// and the monotonic one go on together, unless the wall clock is set.
#pragma once

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <string>

#include "RegistryTestSupport.h"
#include "Ufactory.h"
#include "Uimageslist.h"
#include "Udecodeservice.h"
#include "Uquietsources.h"
#include "Usplashengine.h"
#include "Usplashpause.h"
#include "Usplashpresenter.h"
#include "Usplashscheduler.h"
#include "Usysutils.h"
#include "uMain.h"
#include "uSplash.h"

// Makes a window the application's active one, also while it is hidden, so
// that focus moves as a person's keystrokes would move it. Qt 6.5 deprecated the
// call for programs; a test on the offscreen platform still has no other way.
inline void MakeActive(QWidget *window) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

// Holds the workers' decodes of one file until released, at the latest when
// it goes.
class THeldDecode {
public:
    explicit THeldDecode(std::string path) : FPath(std::move(path)) {
        TDecodeService::SetWorkerHook([this](const std::string &path) {
            if (path != FPath) return;
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FReleased; });
        });
    }
    ~THeldDecode() {
        Release();
        TDecodeService::SetWorkerHook({});
    }
    void Release() {
        {
            std::lock_guard lock(FMutex);
            FReleased = true;
        }
        FWake.notify_all();
    }

private:
    const std::string FPath;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FReleased = false;
};

// The engine as the program makes it, with real splash windows.
inline std::unique_ptr<TSplashEngine> MakeSplashEngine() {
    return std::make_unique<TSplashEngine>(
        &TfmSplash::Make);
}

// Made before the window and gone after it, as in the program.
struct TEngineHolder {
    TEngineHolder() = default;
    explicit TEngineHolder(std::unique_ptr<TDesktop> desktop) { engine->UseDesktop(std::move(desktop)); }
    std::unique_ptr<TSplashEngine> engine = MakeSplashEngine();
};

// The settings window with an engine of its own: made and gone as the program
// makes them, so that a test makes one where the program starts and drops it
// where the program ends.
class TTestWindow : private TEngineHolder, public TfmMain {
public:
    TTestWindow() : TfmMain(*engine) {}
    // The desktop's queries from desktop, in place of the platform's.
    explicit TTestWindow(std::unique_ptr<TDesktop> desktop) : TEngineHolder(std::move(desktop)), TfmMain(*engine) {}
};

class WindowTest : public XdgConfigTest {
protected:
    explicit WindowTest(TDateTime start) : FNow(start) {}
    void SetUp() override {
        XdgConfigTest::SetUp();
        SetAppDirectoryOverride(FDir.Path());
        SetNowSource([this] { return FNow; });
        SetMonotonicSource([this] { return FMonotonicNs; });
    }
    void TearDown() override {
        SetMonotonicSource({});
        SetNowSource({});
        FreeFactory();
        SetAppDirectoryOverride("");
        XdgConfigTest::TearDown();
    }

    TImagesList &List() { return *GetFactory()->GetImagesList(); }
    void Advance(double seconds) {
        FNow += seconds / 86400.0;
        FMonotonicNs += int64_t(seconds * 1e9 + (seconds < 0 ? -0.5 : 0.5));
    }
    // The wall clock alone is set (daylight saving ends, a time sync).
    void SetWallClock(double seconds) { FNow += seconds / 86400.0; }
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
    int64_t FMonotonicNs = int64_t(1) << 40;
    std::map<QRgb, std::string> FNames;
};
