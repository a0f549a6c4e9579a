// A colour scheme of the test's own behind HKEY_CURRENT_USER\Control Panel\Colors,
// and a colour cache as fresh as in a new process.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <string>

#include "RegistryTestSupport.h"
#include "Ucolorconverter.h"

class ColorSchemeTest : public XdgConfigTest {
protected:
    void SetUp() override {
        XdgConfigTest::SetUp();
        TColorConverter::resetSysColorCache();
        ServeScheme();
    }
    void TearDown() override {
        TColorConverter::resetSysColorCache();
        XdgConfigTest::TearDown();
    }

    // The registry serves FScheme, counting the reads.
    void ServeScheme() {
        SetColorSchemeProvider([this] {
            ++FReads;
            return std::vector<std::pair<std::string, std::string>>(FScheme.begin(), FScheme.end());
        });
    }

    // "R G B" of a pixel.
    static std::string Rgb(const QImage &image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::to_string(c.red()) + " " + std::to_string(c.green()) + " " + std::to_string(c.blue());
    }

    std::map<std::string, std::string> FScheme;
    int FReads = 0;
};
