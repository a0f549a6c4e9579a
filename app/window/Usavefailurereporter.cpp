/*
 * Turns the outcomes of write attempts into messages for the user. Outcome keeps the last failure
 * told for each kind of file and drops it when a write succeeds; a new one is worded by Text and
 * passed to Tell. Tell takes the first way open to it: tray balloon, replacement box, then a
 * message box.
 */
#include "Usavefailurereporter.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

#include "Ruvotrayicon.h"
#include "Ufactory.h"

namespace {
// Long enough to be read; the tray may keep it shorter or longer.
constexpr unsigned kBalloonMs = 15000;
}  // namespace

TSaveFailureReporter::TSaveFailureReporter(QWidget *owner, std::function<TRuvoTrayIcon *()> tray)
    : FOwner(owner), FTray(std::move(tray)) {}

void TSaveFailureReporter::Outcome(TFile file, const std::optional<TWriteFailure> &failure) {
    if (!failure) {
        FReported.erase(file);
        return;
    }
    const auto it = FReported.find(file);
    // The same path failing for another reason stays quiet; a new path for the same kind of file
    // is told.
    if (it != FReported.end() && it->second.file == failure->file) return;  // told already
    if (FEnding) return;
    FReported[file] = *failure;
    Tell(Text(file, *failure));
}

void TSaveFailureReporter::WatchListFile(TFactory &factory) {
    // The observer holds this object's address, so the reporter must outlive its use by the
    // factory.
    factory.SetWriteObserver(
        [this](const std::optional<TWriteFailure> &failure) { Outcome(TFile::PictureList, failure); });
}

void TSaveFailureReporter::Tell(const QString &text) {
    if (FEnding) return;
    if (TRuvoTrayIcon *tray = FTray ? FTray() : nullptr) {
        tray->ShowBaloon(QStringLiteral("Halvorix"), text, kBalloonMs, bfError);
        return;
    }
    if (FMessageBox) {
        FMessageBox(FOwner, text);
        return;
    }
    // Not waited for: it may come in the middle of a save.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Halvorix"), text, QMessageBox::Ok, FOwner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

QString TSaveFailureReporter::Text(TFile file, const TWriteFailure &failure) {
    const char *what = file == TFile::Settings      ? "its settings"
                       : file == TFile::PictureList ? "its list of pictures"
                                                    : "its autostart entry";
    // One arg call fills all three places in a single pass, so a "%1" inside a path or reason
    // stays as it is.
    return QStringLiteral("Halvorix could not save %1 to %2: %3")
        .arg(QString::fromLatin1(what), ShownPath(failure.file), QString::fromLocal8Bit(failure.reason.c_str()));
}

QString TSaveFailureReporter::AutostartRefused(const std::string &programPath) {
    return QStringLiteral("Halvorix cannot start with the desktop from %1: an autostart entry cannot name a "
                          "program whose path holds \"%\", \"\\\", a control character or text that is not "
                          "UTF-8. Autostart stays off.")
        .arg(ShownPath(programPath));
}

QString TSaveFailureReporter::ShownPath(const std::string &path) {
    const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
    const QString home = QDir::homePath();
    // The slash belongs to the match: with home /home/u, /home/u/a becomes ~/a, while /home/u2/a
    // stays whole.
    if (home.size() > 1 && shown.startsWith(home + u'/')) return u'~' + shown.mid(home.size());
    return shown;
}
