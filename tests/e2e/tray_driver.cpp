// The settings window's tray icon, its menu and its image list, set up exactly as
// the window's layout gives them, beside one option group (frame, caption and the
// transparency strip) at the window's coordinates. Reports on standard output:
//   COLOURS r g b r g b  "ButtonFace" and "GradientActiveTitle" as the palette serves them
//   TRAY wid x y w h     the icon's window and place, once it is in a tray
//   MENU n x y w h cx cy the menu is open (n-th time) at x y, the cursor at cx cy
//   DBLCLICK n           OnDblClick was raised (n-th time); the window is brought back
//   MINIMIZE             the window's minimise reached OnMinimize; the window hides
//   RESTORE              OnRestore was raised
//   EXIT                 "&Exit" was chosen; the program ends
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cstdio>

#include "Ruvoborder.h"
#include "Ruvogradientpanel.h"
#include "Ruvoiconlist.h"
#include "Ruvotrayicon.h"
#include "Uicons.h"
#include "Upalettecolors.h"

namespace {

void Say(const QString &line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The icon's own window in an XEmbed tray, if Qt made one.
QWidget *TrayWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0) return w;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());
    InstallPaletteColorScheme();

    QWidget window;
    window.setWindowTitle("Halvorix");
    window.setFixedSize(534, 541);
    TRuvoBorder group(&window);
    group.setGeometry(5, 164, 221, 51);
    QLabel caption("Transparency", &window);
    caption.setStyleSheet("color: blue");
    caption.move(13, 157);
    caption.setAutoFillBackground(true);
    TRuvoGradientPanel strip(&window);
    strip.setGeometry(32, 201, 185, 8);
    strip.Gradient().setColorFrom(clBtnFace);
    strip.Gradient().setColorTo(clBlack);

    TRuvoIconList ilImages(&window);
    for (const QIcon &icon : {ExitIcon(), TestSplashGlyph(), ActivateGlyph(), ProgramIcon(), ProgramIcon()})
        ilImages.Add(icon);
    QMenu pmMain;
    QAction *acOpen = pmMain.addAction(ilImages.GetIcon(3), "&Settings");
    pmMain.addSeparator();
    pmMain.addAction("Start with Windows");
    pmMain.addSeparator();
    QAction *acExit = pmMain.addAction(ilImages.GetIcon(0), "&Exit");
    (void)acOpen;

    auto *trayIcon = new TRuvoTrayIcon(&window);
    trayIcon->BeginLoading();
    trayIcon->SetVisible(true);
    trayIcon->SetHint("Halvorix");
    trayIcon->SetPopupMenu(&pmMain);
    trayIcon->SetHide(true);
    trayIcon->RestoreOn = imNone;
    trayIcon->PopupMenuOn = imRightClickUp;
    trayIcon->SetIcons(&ilImages);
    trayIcon->SetIconIndex(3);
    trayIcon->HookWindow = false;
    trayIcon->Loaded();

    int opened = 0, doubleClicks = 0;
    QObject::connect(&pmMain, &QMenu::aboutToShow, [&] {
        ++opened;
        // Placed once it is shown.
        QTimer::singleShot(0, [&, n = opened] {
            const QRect r = pmMain.geometry();
            const QPoint c = QCursor::pos();
            Say(QString("MENU %1 %2 %3 %4 %5 %6 %7").arg(n).arg(r.x()).arg(r.y()).arg(r.width())
                    .arg(r.height()).arg(c.x()).arg(c.y()));
        });
    });
    // What the settings window does with these: hide to the tray, come back.
    trayIcon->OnMinimize = [&](QObject *) {
        Say("MINIMIZE");
        window.hide();
    };
    trayIcon->OnRestore = [&](QObject *) { Say("RESTORE"); };
    trayIcon->OnDblClick = [&](QObject *) {
        Say(QString("DBLCLICK %1").arg(++doubleClicks));
        trayIcon->Restore();
    };
    QObject::connect(acExit, &QAction::triggered, [&] {
        Say("EXIT");
        app.quit();
    });

    window.move(20, 20);
    window.show();
    QTimer::singleShot(0, [&] {
        const QColor face = TColorConverter::toQColor(TColorConverter::convertSysColor(clBtnFace));
        const QColor frame = TColorConverter::toQColor(TColorConverter::convertSysColor(clGradientActiveCaption));
        Say(QString("COLOURS %1 %2 %3 %4 %5 %6").arg(face.red()).arg(face.green()).arg(face.blue())
                .arg(frame.red()).arg(frame.green()).arg(frame.blue()));
    });

    // Report the icon once the tray has embedded it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QRect r = trayIcon->NativeIcon()->geometry();
        QWidget *sys = TrayWindow();
        if (!r.isValid() || !sys || !sys->isVisible()) return;
        poll.stop();
        Say(QString("TRAY %1 %2 %3 %4 %5").arg(sys->winId()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    });
    poll.start(50);
    return app.exec();
}
