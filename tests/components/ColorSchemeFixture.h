// A colour scheme of the test's own behind HKEY_CURRENT_USER\Control Panel\Colors,
// and a colour cache as fresh as in a new process.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <map>
#include <string>

#include "TestSupport.h"
#include "Ucolorconverter.h"
#include "Uregistry.h"

class ColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FDir.File("config")));
        TColorConverter::resetSysColorCache();
        SetColorSchemeProvider([this] {
            ++FReads;
            return std::vector<std::pair<std::string, std::string>>(FScheme.begin(), FScheme.end());
        });
    }
    void TearDown() override {
        SetColorSchemeProvider({});
        TColorConverter::resetSysColorCache();
        qputenv("XDG_CONFIG_HOME", FOldConfig);
    }

    // "R G B" of a pixel.
    static std::string Rgb(const QImage &image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::to_string(c.red()) + " " + std::to_string(c.green()) + " " + std::to_string(c.blue());
    }

    std::map<std::string, std::string> FScheme;
    int FReads = 0;

private:
    TempDir FDir;
    QByteArray FOldConfig;
};
