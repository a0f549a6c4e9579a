// The baseline of the start-up and memory measurements: the least a Qt program
// does to show a tray icon and a window of the settings window's size.
//   minimal_tray            the icon and the window
//   minimal_tray --hidden   the icon only; the window is made but never shown
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstring>

int main(int argc, char **argv) {
    const bool hidden = argc > 1 && std::strcmp(argv[1], "--hidden") == 0;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip("Halvorix");
    tray.show();
    QWidget window;
    window.setWindowTitle("Halvorix");
    window.setFixedSize(534, 541);
    if (!hidden) window.show();
    return app.exec();
}
