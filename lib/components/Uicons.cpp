#include "Uicons.h"

#include <initializer_list>

// Outside any namespace: the resource initialiser's name is global.
static void InitIconResources() {
    // The resources sit in a static library, so nothing else pulls them in.
    static const bool once = [] {
        Q_INIT_RESOURCE(halvorix);
        return true;
    }();
    (void)once;
}

namespace {

QIcon Load(const char *name, std::initializer_list<int> sizes) {
    InitIconResources();
    QIcon icon;
    for (int size : sizes)
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(name)).arg(size), QSize(size, size));
    return icon;
}

}  // namespace

QIcon ProgramIcon() { return Load("halvorix", {16, 22, 24, 32, 48, 64, 128, 256}); }
QIcon ExitIcon() { return Load("exit", {16, 32}); }
QIcon TestSplashGlyph() { return Load("splash", {16, 32}); }
QIcon ActivateGlyph() { return Load("activate", {16, 32}); }
