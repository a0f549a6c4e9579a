// Drives the splash engine, without a settings window, for the end-to-end
// tests, one command per line on standard input, one answer per line on
// standard output:
//   splash CODE W H ALPHA TIME PATTERN   a splash by hand with the working copy's
//                                        position CODE; PATTERN is a colour
//                                        (#rrggbb) or "checker" (red and blue
//                                        pixels by turns) -> SHOWN window-id
//   foreground                           -> FOREGROUND id x y w h (id 0: none)
//   handback ID                          SetForegroundWindow(ID) -> DONE
//   kwin                                 -> KWIN running heard plugin (the script
//                                        runs in KWin: 1 or 0; the reports taken;
//                                        the script's name in KWin)
//   quit                                 (or the end of the input)
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Uabstractsettings.h"
#include "Udesktop.h"
#include "Ukwinwindowwatch.h"
#include "Ugraphics.h"
#include "Usplashengine.h"
#include "Usplashpresenter.h"
#include "uApplication.h"
#include "uSplash.h"

namespace {
void Say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

QImage Pattern(int w, int h, const std::string &pattern) {
    QImage image(w, h, QImage::Format_RGB32);
    if (pattern == "checker") {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    } else {
        image.fill(QColor(QString::fromStdString(pattern)));
    }
    return image;
}

// The splash shown last, caught as it is shown.
class SplashCatcher : public QObject {
public:
    TfmSplash *last = nullptr;
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *splash = qobject_cast<TfmSplash *>(object)) last = splash;
        return false;
    }
};

void Run(const std::string &line, TSplashEngine &engine, TDesktop &desktop, SplashCatcher &catcher) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "splash") {
        int code = 0, w = 0, h = 0, alpha = 255, time = 0;
        std::string pattern;
        in >> code >> w >> h >> alpha >> time >> pattern;
        engine.WorkingSettings().SetPosition(int8_t(code));
        engine.WorkingSettings().SetAlpha(alpha);
        engine.WorkingSettings().SetTime(time);
        catcher.last = nullptr;
        engine.Presenter().SplashNow(TBitmap(Pattern(w, h, pattern)));
        Say("SHOWN " + std::to_string(catcher.last ? catcher.last->winId() : 0));
    } else if (command == "foreground") {
        const TNativeWindow window = desktop.GetForegroundWindow();
        TScreenRect r;
        if (window) desktop.GetWindowRect(window, r);
        Say("FOREGROUND " + std::to_string(window) + " " + std::to_string(r.left) + " " +
            std::to_string(r.top) + " " + std::to_string(r.width) + " " + std::to_string(r.height));
    } else if (command == "handback") {
        TNativeWindow window = 0;
        in >> window;
        desktop.SetForegroundWindow(window);
        Say("DONE");
    } else if (command == "kwin") {
        const TKWinWindowWatch *watch = engine.KWinWatch();
        Say("KWIN " + std::to_string(watch && watch->Running()) + " " + std::to_string(watch ? watch->Heard() : 0) +
            " " + (watch && !watch->Plugin().isEmpty() ? watch->Plugin().toStdString() : "-"));
    }
}
}  // namespace

int main(int argc, char **argv) {
    ChoosePlatform();
    THalvorixApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TSplashEngine engine(&TfmSplash::Make);
    engine.WorkingSettings().SetPeriod(0);  // no scheduled splashes
    // The engine's own queries, KWin's reports among them.
    TDesktop *desktop = &engine.Desktop();
    SplashCatcher catcher;
    app.installEventFilter(&catcher);

    // Lines are read on a thread of their own and run on the GUI thread; the
    // reader stops at "quit", so it never posts to an application that is gone.
    std::thread([&engine, &desktop, &catcher] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit")
            QMetaObject::invokeMethod(
                qApp, [&, line] { Run(line, engine, *desktop, catcher); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            qApp, [] { qApp->quit(); }, Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(300, [] { Say("READY"); });
    return app.exec();
}
