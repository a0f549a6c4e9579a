// The workers the program's background work runs on: decoding, reading the
// list file's pictures, adding pictures, giving memory back. One pool for all
// of it keeps the thread count small over a long run.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class TWorkPool {
public:
    TWorkPool() = default;
    TWorkPool(const TWorkPool &) = delete;
    TWorkPool &operator=(const TWorkPool &) = delete;
    // A pool's owner waits for every task it started before it goes.
    virtual ~TWorkPool() = default;

    // Runs task on a worker, after the tasks started before it once all
    // workers are busy. Whatever task throws is lost: a task handles its own.
    virtual void Start(std::function<void()> task) = 0;
    // Runs task on a worker only when one is free (or may be made) now;
    // false, and task is dropped, otherwise.
    virtual bool TryStart(std::function<void()> task) = 0;
    // How many tasks run at once at most.
    virtual int MaxWorkers() const = 0;

    // Runs work(i) for every i below count, each once, on the free workers and
    // on the calling thread, which works too; returns when all are done. When
    // a work item throws, no further item is begun and the first exception is
    // rethrown here once every worker has stopped.
    // A worker hands its turn back after each item, so other tasks of the pool
    // (a splash's decode) do not wait for a long loop to end.
    void ForEach(size_t count, const std::function<void(size_t index)> &work);

    // Drops a reference on a worker. Freeing a big picture's memory takes tens of
    // milliseconds (400 MB for 100 megapixels), which the GUI thread must not
    // wait for when this is the last reference.
    void Release(std::shared_ptr<const void> reference);
};
