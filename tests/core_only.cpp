// Built against halvorix_core alone: a program without Qt Widgets can include the
// core modules by name and use the catalogue, the image factory and the settings.
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "Uabstractsettings.h"
#include "Ufileio.h"
#include "Uimagefactory.h"
#include "Uimageslist.h"

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);

    QImage(30, 20, QImage::Format_RGB32).save(QString::fromStdString(base + "a.png"));
    TImagesList list;
    const bool catalogue = list.Add(base + "a.png") && list.Save(base + "images.lst") &&
                           FileSizeOf(base + "images.lst") > 0 &&
                           LoadGraphicFromFile(base + "a.png")->Width() == 30;

    TMemoSettings memo;
    memo.SetPeriod(60);
    memo.SetTime(250);
    memo.SetPosition(2);
    memo.SetAlpha(128);
    memo.SetSortOrder(4);
    {
        TPersistentSettings stored("Software\\Core\\Only");
        stored.Assign(memo);
    }
    const bool settings = TPersistentSettings("Software\\Core\\Only").IsEqual(memo);

    std::printf("catalogue %s, settings %s\n", catalogue ? "ok" : "broken", settings ? "ok" : "broken");
    return catalogue && settings ? 0 : 1;
}
