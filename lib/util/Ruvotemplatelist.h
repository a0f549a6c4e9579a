// A typed list of borrowed pointers. Its storage is made only when an operation
// first needs it; the list never owns or destroys what it points to.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Raised for an index outside the list; the list is left unchanged.
class EListError : public std::out_of_range {
public:
    explicit EListError(int index)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

// T has to be a pointer type, since First and Last return nullptr for an empty list and Pack
// compares items with it. The compound operations go through the virtual IndexOf, Delete, Insert
// and Add, so an override of one of these also changes Remove, MoveToFirst and MoveToLast.
template <class T>
class TRuvoTemplateList {
public:
    TRuvoTemplateList() = default;
    TRuvoTemplateList(const TRuvoTemplateList &) = delete;
    TRuvoTemplateList &operator=(const TRuvoTemplateList &) = delete;
    virtual ~TRuvoTemplateList() = default;

    int Count() const { return FList ? static_cast<int>(FList->size()) : 0; }
    // True once an operation has made the storage.
    bool HasStorage() const { return FList != nullptr; }

    // Put and Get do not check the index: the caller keeps it within the list.
    virtual T Put(int index, T item) { return List()[size_t(index)] = item; }
    virtual T Get(int index) { return List()[size_t(index)]; }
    virtual T Last() { return Count() > 0 ? FList->back() : nullptr; }
    virtual T First() { return Count() > 0 ? FList->front() : nullptr; }

    virtual T Add(T item) {
        List().push_back(item);
        return item;
    }
    virtual T Insert(int index, T item) {
        auto &list = List();
        // An index equal to Count() is allowed and appends.
        if (index < 0 || index > Count()) throw EListError(index);
        list.insert(list.begin() + index, item);
        return item;
    }
    // Takes out the first occurrence only, so later duplicates stay; returns the index it had, or
    // -1 when the item is not there.
    virtual int Remove(T item) {
        const int index = IndexOf(item);
        if (index >= 0) Delete(index);
        return index;
    }
    virtual void Delete(int index) {
        auto &list = List();
        CheckIndex(index);
        list.erase(list.begin() + index);
    }
    virtual int IndexOf(T item) {
        auto &list = List();
        auto it = std::find(list.begin(), list.end(), item);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    }
    // The target is the item's index in the finished list: Move(0, 2) on a, b, c, d erases a,
    // leaving b, c, d, then inserts at 2 to give b, c, a, d.
    virtual void Move(int from, int to) {
        auto &list = List();
        if (from == to) return;
        // Both indexes are checked before the erase, so a throw cannot lose the item.
        CheckIndex(from);
        CheckIndex(to);
        T item = list[size_t(from)];
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, item);
    }
    virtual void Clear() { List().clear(); }
    // Drops the null entries and keeps the rest in order: a, null, b becomes a, b.
    virtual void Pack() {
        auto &list = List();
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    }
    virtual void Exchange(int index1, int index2) {
        auto &list = List();
        CheckIndex(index1);
        CheckIndex(index2);
        std::swap(list[size_t(index1)], list[size_t(index2)]);
    }
    virtual TRuvoTemplateList *AddList(TRuvoTemplateList *other) {
        if (!other) return nullptr;
        auto &list = List();
        // The count is taken before anything is added, so a list added to itself is doubled once
        // (a, b becomes a, b, a, b) and the loop ends.
        const int n = other->Count();
        list.reserve(list.size() + size_t(n));
        for (int i = 0; i < n; ++i) list.push_back(other->Get(i));
        return other;
    }
    virtual void MoveToFirst(T item) {
        const int index = IndexOf(item);
        // Covers both cases with nothing to do: -1 for a missing item and 0 for one already first.
        if (index > 0) {
            Delete(index);
            Insert(0, item);
        }
    }
    virtual int MoveToLast(T item) {
        const int index = IndexOf(item);
        if (index < 0) return -1;
        if (index == Count() - 1) return index;
        Delete(index);
        Add(item);
        return Count() - 1;
    }

private:
    std::vector<T> &List() {
        if (!FList) FList = std::make_unique<std::vector<T>>();
        return *FList;
    }
    // Without storage Count() is 0, so any index throws.
    void CheckIndex(int index) const {
        if (index < 0 || index >= Count()) throw EListError(index);
    }

    std::unique_ptr<std::vector<T>> FList;
};
