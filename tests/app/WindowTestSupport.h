// What every test of the settings window needs: a private registry, the list
// file in a temporary folder, and the clock in the test's hand.
#pragma once

#include "RegistryTestSupport.h"
#include "Ufactory.h"
#include "Uimageslist.h"
#include "Usysutils.h"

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

private:
    TDateTime FNow;
};
