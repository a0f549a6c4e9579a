// Built against halvorix_core alone: the core modules are usable by a program
// without Qt Widgets, their headers included by module name.
#include <QGuiApplication>
#include <cstdio>

#include "Ufileio.h"
#include "Uimagefactory.h"
#include "Usysutils.h"

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const bool ok = !GetAppDirectory().empty() && !LoadGraphicFromFile(GetAppDirectory()) &&
                    SecondsBetween(2.0, 1.0) == 86400.0;
    std::puts(ok ? "core library usable alone" : "core library broken");
    return ok ? 0 : 1;
}
