// One running copy per user. The first copy holds a lock file for its whole
// life and listens on a local socket beside it; a later start finds the lock
// held, asks the running copy over the socket to show its settings window, and
// ends. The lock, not the socket, says whether a copy runs: a dead copy's lock
// goes with its process, so the socket it left behind never blocks a new start,
// and of two starts at the same moment exactly one gets the lock.
// The lock's folder must be the user's alone: where others may write, they could
// hold the lock first and keep the program from starting. A folder that fails
// that, or where no lock can be made, gives way to the next one.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "Ufilesystem.h"

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TRole {
        First,    // this copy runs; showRequested reports later starts
        Handed,   // a running copy was asked to show its window: end now
        Silent,   // a copy holds the lock but does not answer: end now
        Unguarded // no lock could be made (no private folder): run without a guard
    };

    // folder: where the lock file and the socket live (made when missing).
    explicit TSingleInstance(std::string folder);
    // folders: tried in turn until one holds a guard.
    explicit TSingleInstance(std::vector<std::string> folders);
    ~TSingleInstance() override;

    // Takes the lock or hands over to the copy that has it, waiting at most
    // timeoutMs for that copy to answer.
    TRole Claim(int timeoutMs = 10000);

    // The user's folders for it, in turn: $XDG_RUNTIME_DIR/halvorix when the
    // runtime folder is the user's alone, then the program's data folder.
    static std::vector<std::string> DefaultFolders();

    // The folder whose guard Claim found (held or handed over); empty when
    // unguarded.
    const std::string &Folder() const { return FFolder; }
    // Why the last folder tried gave no guard ("path: reason"), for telling the
    // user; empty when one did.
    const std::string &Failure() const { return FFailure; }

signals:
    // A later start asked for the settings window.
    void showRequested();

private:
    TRole ClaimIn(const std::string &folder, const QDeadlineTimer &deadline);
    bool Listen();
    bool AskRunningCopy(int timeoutMs);
    void Serve(QLocalSocket *socket);

    std::vector<std::string> FFolders;
    std::string FFolder;
    std::string FFailure;
    QString FName;
    TFileHandle FLock;
    std::unique_ptr<QLocalServer> FServer;
};
