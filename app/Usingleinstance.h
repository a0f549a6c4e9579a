// One running copy per user. The first copy holds a lock file for its whole
// life and listens on a local socket beside it; a later start finds the lock
// held, asks the running copy over the socket to show its settings window, and
// ends. The lock, not the socket, says whether a copy runs: a dead copy's lock
// goes with its process, so the socket it left behind never blocks a new start,
// and of two starts at the same moment exactly one gets the lock.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "Ufilesystem.h"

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
    ~TSingleInstance() override;

    // Takes the lock or hands over to the copy that has it, waiting at most
    // timeoutMs for that copy to answer.
    TRole Claim(int timeoutMs = 10000);

    // The user's folder for it: $XDG_RUNTIME_DIR/halvorix, else the program's
    // data folder.
    static std::string DefaultFolder();

signals:
    // A later start asked for the settings window.
    void showRequested();

private:
    bool Listen();
    bool AskRunningCopy(int timeoutMs);
    void Serve(QLocalSocket *socket);

    std::string FFolder;
    QString FName;
    TFileHandle FLock;
    std::unique_ptr<QLocalServer> FServer;
};
