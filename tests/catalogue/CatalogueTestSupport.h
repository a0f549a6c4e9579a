// Shared helpers of the catalogue's tests.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PictureFiles.h"
#include "TestSupport.h"
#include "Uimageslist.h"
#include "Uthreadworkpool.h"

// All the texts an entry shows or writes, for comparing entries in one go.
std::string Describe(TImageListItem &item);
// Describe of every entry of the list in path order, one per line.
std::string DescribeAll(TImagesList &list);

// A ready entry with the given picture size and file size (no file).
std::unique_ptr<TImageListItem> MakeItem(const std::string &path, int width = 10, int height = 10,
                                         int32_t fileSize = 100);

// Entries whose Type and Dimension keys are hard to sort as their texts: long
// widths (100000 sorts before 99999 as text), zero sizes, types that begin
// others, long types, many alike; in no order.
std::vector<std::unique_ptr<TImageListItem>> KeyEdgeItems();
// The entries stable-sorted by their key texts for code (the plain reference).
std::vector<TImageListItem *> SortedByKeyTexts(std::vector<TImageListItem *> items, int32_t code);

// A real pool that counts the tasks it takes and notes the threads they run on.
class TCountingPool : public TThreadWorkPool {
public:
    using TThreadWorkPool::TThreadWorkPool;
    void Start(std::function<void()> task) override {
        ++started;
        TThreadWorkPool::Start(Noted(std::move(task)));
    }
    bool TryStart(std::function<void()> task) override {
        const bool taken = TThreadWorkPool::TryStart(Noted(std::move(task)));
        if (taken) ++started;
        return taken;
    }
    bool RanHere(std::thread::id thread) const {
        std::lock_guard lock(FMutex);
        return FThreads.count(thread) != 0;
    }
    std::atomic<int> started{0};

private:
    std::function<void()> Noted(std::function<void()> task) {
        return [this, task = std::move(task)] {
            {
                std::lock_guard lock(FMutex);
                FThreads.insert(std::this_thread::get_id());
            }
            task();
        };
    }
    mutable std::mutex FMutex;
    std::set<std::thread::id> FThreads;
};

// A catalogue whose check of a listed picture runs out of memory on the
// pictures whose path ends so.
class TFailingLoadList : public TImagesList {
public:
    explicit TFailingLoadList(std::string failOn) : FFailOn(std::move(failOn)) {}

protected:
    bool ValidateListed(TImageListItem &item) override {
        const std::string_view path = item.FileName();
        if (path.size() >= FFailOn.size() && path.substr(path.size() - FFailOn.size()) == FFailOn)
            throw std::bad_alloc();
        return TImagesList::ValidateListed(item);
    }

private:
    const std::string FFailOn;
};
