// The requests to end the program that come as signals (SIGTERM from a session or
// `kill`, SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal goes away),
// delivered as one Qt signal on the thread that made the watcher, so the program
// can end the normal way and save what it holds. A signal handler may do almost
// nothing, so it only writes a byte into a pipe the event loop watches. On
// Windows nothing is watched: the session's end comes through Qt there.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Takes over SIGTERM, SIGINT and SIGHUP for the process. One watcher at a
    // time; the signals' previous handling comes back when it is destroyed.
    explicit TSignalWatcher(QObject *parent = nullptr);
    ~TSignalWatcher() override;

    // Whether the signals are watched (false on Windows, or when the pipe could
    // not be made).
    bool IsWatching() const { return FNotifier != nullptr; }

signals:
    // One of the signals arrived; the number says which. Several arriving
    // together may come as one.
    void endRequested(int signalNumber);

private:
    void ReadPipe();

    std::unique_ptr<QSocketNotifier> FNotifier;
};
