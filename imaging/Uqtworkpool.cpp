#include "Uqtworkpool.h"

#include <utility>

namespace {
// A task's own exception ends with the task, not with the program.
std::function<void()> Guarded(std::function<void()> task) {
    return [task = std::move(task)] {
        try {
            task();
        } catch (...) {
        }
    };
}
}  // namespace

TQtWorkPool::TQtWorkPool(int maxWorkers) {
    if (maxWorkers > 0) FPool.setMaxThreadCount(maxWorkers);
}

TQtWorkPool::~TQtWorkPool() { FPool.waitForDone(); }

void TQtWorkPool::Start(std::function<void()> task) { FPool.start(Guarded(std::move(task))); }

bool TQtWorkPool::TryStart(std::function<void()> task) { return FPool.tryStart(Guarded(std::move(task))); }
