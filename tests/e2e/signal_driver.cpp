// Ends the way the program ends on a request to stop: on SIGTERM, SIGINT or
// SIGHUP it saves a file and leaves its event loop. Reports on standard output:
//   READY     the watcher is installed; the loop waits
//   END n     signal n arrived on the event loop; the file is saved
// Usage: signal_driver FILE
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "Usignalwatcher.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    TSignalWatcher watcher;
    if (!watcher.IsWatching()) return 3;
    const QString file = QFile::decodeName(argv[1]);
    QObject::connect(&watcher, &TSignalWatcher::endRequested, [&](int n) {
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) out.write(QByteArray("saved on signal ") + QByteArray::number(n));
        out.close();
        std::printf("END %d\n", n);
        std::fflush(stdout);
        app.quit();
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
