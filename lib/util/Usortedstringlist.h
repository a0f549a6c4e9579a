// Sorted string lists used as keyed registers.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A sorted list of byte strings, each with an attached object pointer (borrowed).
// Duplicates are accepted; a new string goes before the equal ones already there,
// and a search finds the first of the equal strings.
template <class T = void>
class TSortedStringList {
public:
    struct Entry {
        std::string text;
        T *object;
    };

    explicit TSortedStringList(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

    bool CaseSensitive() const { return FCaseSensitive; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string &Strings(int index) const { return FItems.at(index).text; }
    T *Objects(int index) const { return FItems.at(index).object; }

    // Inserts s in sorted position and returns its index.
    int Add(const std::string &s, T *object = nullptr) {
        auto it = LowerBound(s);
        auto index = it - FItems.begin();
        FItems.insert(it, Entry{s, object});
        return static_cast<int>(index);
    }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }

    // Index of the first string equal to s under the list's comparison, or -1.
    int Find(const std::string &s) const {
        auto it = LowerBound(s);
        if (it == FItems.end() || Compare(it->text, s) != 0) return -1;
        return static_cast<int>(it - FItems.begin());
    }

    // Byte-wise comparison, with ASCII letters folded when not case-sensitive.
    int Compare(const std::string &a, const std::string &b) const {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char ca = static_cast<unsigned char>(a[i]);
            unsigned char cb = static_cast<unsigned char>(b[i]);
            if (!FCaseSensitive) {
                if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
                if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
            }
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

private:
    typename std::vector<Entry>::const_iterator LowerBound(const std::string &s) const {
        return std::lower_bound(FItems.begin(), FItems.end(), s,
                                [this](const Entry &e, const std::string &key) {
                                    return Compare(e.text, key) < 0;
                                });
    }

    bool FCaseSensitive;
    std::vector<Entry> FItems;
};

template <class T = void>
std::unique_ptr<TSortedStringList<T>> CreateSortedStringList(bool caseSensitive) {
    return std::make_unique<TSortedStringList<T>>(caseSensitive);
}

template <class T>
int FindStringIndex(const TSortedStringList<T> &list, const std::string &s) {
    return list.Find(s);
}
