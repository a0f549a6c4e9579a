// Writes a file soon after a change (the list file, the stored settings), so a
// crash or a killed process does not lose what changed in a run. A burst of
// changes is written once: the first change arms a short timer and the changes
// until it fires ride along.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class TCoalescingSaver : public QObject {
    Q_OBJECT
public:
    // save writes the file; delayMs is the longest a change waits for it.
    explicit TCoalescingSaver(std::function<bool()> save, int delayMs = 500, QObject *parent = nullptr);
    // Writes what is pending.
    ~TCoalescingSaver() override;

    void Changed();
    // Writes now when a change is pending.
    void Flush();
    bool Pending() const { return FTimer.isActive(); }
    // How many times the file was written.
    int Writes() const { return FWrites; }

private:
    std::function<bool()> FSave;
    QTimer FTimer;
    int FWrites = 0;
};
