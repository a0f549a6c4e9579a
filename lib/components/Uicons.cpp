/*
 * Builds each icon from pixel data compiled into the program, adding one pixmap for each size its
 * function lists.
 */
#include "Uicons.h"

#include <QPixmap>
#include <initializer_list>
#include <string>

#include "Uembeddedpixels.h"

extern const TEmbeddedPixels kIconPixels[];

namespace {

QIcon Load(const char *name, std::initializer_list<int> sizes) {
    QIcon icon;
    // The lookup key is name, hyphen, size: "exit" with 16 and 32 asks for "exit-16" and
    // "exit-32".
    for (int size : sizes)
        icon.addPixmap(QPixmap::fromImage(
            EmbeddedImage(kIconPixels, std::string(name) + '-' + std::to_string(size))));
    return icon;
}

}  // namespace

QIcon ProgramIcon() {
    return Load("halvorix", {16, 22, 24, 32, 48, 64});
}
QIcon ExitIcon() {
    return Load("exit", {16, 32});
}
QIcon TestSplashGlyph() {
    return Load("splash", {16, 32});
}
QIcon ActivateGlyph() {
    return Load("activate", {16, 32});
}
