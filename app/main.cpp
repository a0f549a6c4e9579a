// The entry point: the application object, its title, the splash engine and the
// settings window as its view (which decides for itself whether it shows), and
// the message loop.
// The command line is not read. One copy runs per user.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "Ufontwarmup.h"
#include "Uplatformstart.h"
#include "Uicons.h"
#include "Ulightstyle.h"
#include "Umemory.h"
#include "Upalettecolors.h"
#include "Usavefailurereporter.h"
#include "Usignalwatcher.h"
#include "Usingleinstance.h"
#include "uApplication.h"
#include "Usplashengine.h"
#include "uMain.h"
#include "uSplash.h"

int main(int, char **argv) {
    KeepBigBlocksOffTheHeap();  // the program runs for months: freed pictures go back
    ChoosePlatform();
    if (const std::string missing = MissingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 0;
    }

    const TFontWarmup fonts;
    // Only the program's own name reaches Qt, so no argument changes what it does.
    int argc = 1;
    char *args[] = {argv[0], nullptr};
    auto platformStart = std::make_unique<TPlatformStartWatch>();
    THalvorixApplication app(argc, args);
    platformStart.reset();
    // A second start shows the running copy's window and ends: it draws no icon
    // and writes nothing, so no copy overwrites what another changed.
    TSingleInstance instance(TSingleInstance::DefaultFolders());
    // Shown while the program runs on: without a guard it still starts.
    std::unique_ptr<QMessageBox> noGuard;
    switch (instance.Claim()) {
    case TSingleInstance::TRole::Handed: return 0;
    case TSingleInstance::TRole::Silent:
        std::fputs("Halvorix is running already, but does not answer.\n", stderr);
        return 0;
    case TSingleInstance::TRole::Unguarded: {
        // Two copies would each save their own list over the other's: say so.
        const QString text =
            QStringLiteral("Halvorix cannot make sure that only one copy of it runs: %1. It runs anyway; a "
                           "second start now runs a second copy, and the copy that ends last saves its list "
                           "of pictures over the other's.")
                .arg(QString::fromLocal8Bit(instance.Failure().c_str()));
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        noGuard = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Halvorix"), text,
                                                QMessageBox::Ok);
        noGuard->show();
        break;
    }
    case TSingleInstance::TRole::First: break;
    }
    app.setStyle(new TLightStyle);
    // The tray icon starts with the program's icon, as every window does.
    app.setWindowIcon(ProgramIcon());
    TSignalWatcher signals_;
    // Outside Windows the colour scheme the components resolve is the palette.
    InstallPaletteColorScheme();
    try {
        app.setApplicationName("Halvorix");
        // The window goes first: the engine writes the catalogue once nothing shows it.
        TSplashEngine engine(&TfmSplash::Make);
        auto fmMain = std::make_unique<TfmMain>(engine);
        // The session's end ends the program as "Terminate" does.
        QObject::connect(&app, &THalvorixApplication::endRequested, fmMain.get(), &TfmMain::EndProgram);
        // SIGTERM, SIGINT and SIGHUP end the program as "Terminate" does.
        QObject::connect(&signals_, &TSignalWatcher::endRequested, fmMain.get(), &TfmMain::EndProgram);
        // A later start asks for the window, as "&Settings" in the tray menu does.
        QObject::connect(&instance, &TSingleInstance::showRequested, fmMain.get(), &TfmMain::acOpenExecute);
        // Should the X server die, Qt ends the program with exit(): what waits to
        // be written is written then too. Files only: the display is gone.
        SaveAtExit([&fmMain] {
            fmMain->SaveFailures().SetEnding();
            fmMain->SessionSaves();
        });
        app.exec();
        SaveAtExit({});  // the window writes as it goes
    } catch (const std::exception &e) {
        SaveAtExit({});
        THalvorixApplication::ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        SaveAtExit({});
        THalvorixApplication::ShowException(QString());
    }
    return 0;
}
