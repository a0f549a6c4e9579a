// Shows splashes for the end-to-end tests, exactly as the program makes them, and
// reports on standard output when each is on screen and when it has gone:
//   splash_driver x y width height alpha time colour [delay x y w h alpha time colour]...
// Each group after the first waits `delay` ms after the previous splash was shown;
// the driver ends once every splash has gone.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "Udesktop.h"
#include "Ugraphics.h"
#include "uApplication.h"
#include "uSplash.h"

namespace {
struct Request {
    int delay = 0, x = 0, y = 0, w = 0, h = 0, alpha = 255, time = 0;
    QColor colour;
};

// The splashes not yet gone, shown or still to come: the driver ends after the last.
int g_left = 0;

void ShowSplash(int index, const Request &r, QElapsedTimer *clock, TDesktop *desktop) {
    QImage image(r.w, r.h, QImage::Format_RGB32);
    image.fill(r.colour);
    TBitmap picture(image);
    QPointer<TfmSplash> splash = new TfmSplash(desktop->GetOpacityBlending());
    splash->SetupSplash(picture, uint8_t(r.alpha), r.time, QPoint(r.x, r.y));
    splash->show();
    const qint64 shown = clock->elapsed();
    std::printf("SHOWN %d %llu %lld\n", index, (unsigned long long)splash->winId(), shown);
    std::fflush(stdout);
    QObject::connect(splash, &QObject::destroyed, [index, shown, clock] {
        std::printf("CLOSED %d %lld\n", index, clock->elapsed() - shown);
        std::fflush(stdout);
        if (--g_left == 0) QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    });
}
}  // namespace

int main(int argc, char **argv) {
    ChoosePlatform();
    std::vector<Request> requests;
    int i = 1;
    auto next = [&] { return i < argc ? std::atoi(argv[i++]) : 0; };
    while (i < argc) {
        Request r;
        if (!requests.empty()) r.delay = next();
        r.x = next();
        r.y = next();
        r.w = next();
        r.h = next();
        r.alpha = next();
        r.time = next();
        r.colour = QColor(QString::fromLatin1(i < argc ? argv[i++] : "red"));
        requests.push_back(r);
    }
    if (requests.empty()) {
        std::fputs("usage: splash_driver x y w h alpha time colour [delay x y w h alpha time colour]...\n",
                   stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    app.setQuitOnLastWindowClosed(false);
    auto desktop = CreateDesktop();
    QElapsedTimer clock;
    clock.start();
    g_left = int(requests.size());
    int at = 0;
    for (size_t k = 0; k < requests.size(); ++k) {
        at += requests[k].delay;
        QTimer::singleShot(at, [k, &requests, &clock, &desktop] {
            ShowSplash(int(k), requests[k], &clock, desktop.get());
        });
    }
    return app.exec();
}
