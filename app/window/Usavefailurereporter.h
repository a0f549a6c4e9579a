// Tells the user when one of the program's files cannot be written: once per
// failing file, again only after a write of it succeeded in between. Where there
// is a tray the message is a balloon of the tray icon; elsewhere a message box
// on the settings window. Savers report every attempt; the files themselves are
// never damaged by a failed write, so the next change simply tries again.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Uwritefailure.h"

class QWidget;
class TFactory;
class TRuvoTrayIcon;

class TSaveFailureReporter {
public:
    enum class TFile { Settings, PictureList, Autostart };

    // owner carries the message box; tray gives the tray icon while there is a
    // tray to show balloons in, and null otherwise.
    TSaveFailureReporter(QWidget *owner, std::function<TRuvoTrayIcon *()> tray);

    // The outcome of one attempt to write the file: none when it was written.
    void Outcome(TFile file, const std::optional<TWriteFailure> &failure);
    // Follows every write of the factory's list file.
    void WatchListFile(TFactory &factory);
    // A message of its own, shown at once (autostart that cannot be turned on).
    void Tell(const QString &text);
    // From now on (the program ends) attempts are still made, but no one is told.
    void SetEnding() { FEnding = true; }

    // "Halvorix could not save its settings to ~/.config/...: No space left on device"
    static QString Text(TFile file, const TWriteFailure &failure);
    // Autostart that cannot be turned on for a program at this path.
    static QString AutostartRefused(const std::string &programPath);
    // The path as a person reads it: the home folder as "~".
    static QString ShownPath(const std::string &path);

    // Replaces the message box (tests answer it); an empty function restores it.
    void SetMessageBox(std::function<void(QWidget *owner, const QString &text)> box) { FMessageBox = std::move(box); }

private:
    QWidget *FOwner;
    std::function<TRuvoTrayIcon *()> FTray;
    std::function<void(QWidget *, const QString &)> FMessageBox;
    std::map<TFile, TWriteFailure> FReported;  // told, and not written since
    bool FEnding = false;
};
