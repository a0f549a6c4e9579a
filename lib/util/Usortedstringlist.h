// Sorted string lists used as keyed registers.
#pragma once

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// A sorted list of byte strings, each with an attached object pointer (borrowed).
// Duplicates are accepted; a new string goes before the equal ones already there,
// and a search finds the first of the equal strings.
//
// With Key, a pointer to a std::string member of T, the list keeps no copy of
// the strings: an entry's string is its object's member, which must not change
// while the object is listed, and Add must be given that very string. A
// catalogue of 10,000 paths would otherwise hold each path twice.
template <class T = void, auto Key = nullptr>
class TSortedStringList {
    static constexpr bool kBorrowed = !std::is_null_pointer_v<decltype(Key)>;

    struct OwnedEntry {
        std::string text;
        T *object;
    };
    struct BorrowedEntry {
        T *object;
    };

public:
    using Entry = std::conditional_t<kBorrowed, BorrowedEntry, OwnedEntry>;

    explicit TSortedStringList(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

    bool CaseSensitive() const { return FCaseSensitive; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string &Strings(int index) const { return TextOf(FItems.at(index)); }
    T *Objects(int index) const { return FItems.at(index).object; }

    // Inserts s in sorted position and returns its index.
    int Add(const std::string &s, T *object = nullptr) {
        auto it = LowerBound(s);
        auto index = it - FItems.begin();
        if constexpr (kBorrowed) {
            assert(object && &(object->*Key) == &s);
            FItems.insert(it, Entry{object});
        } else {
            FItems.insert(it, Entry{s, object});
        }
        return static_cast<int>(index);
    }
    // Puts s last, where it must sort (not before the last string): a list
    // built from strings in order needs no search for each.
    void Append(const std::string &s, T *object = nullptr) {
        assert(FItems.empty() || Compare(TextOf(FItems.back()), s) <= 0);
        if constexpr (kBorrowed) {
            assert(object && &(object->*Key) == &s);
            FItems.push_back(Entry{object});
        } else {
            FItems.push_back(Entry{s, object});
        }
    }
    void Reserve(size_t count) { FItems.reserve(count); }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }

    // Index of the first string equal to s under the list's comparison, or -1.
    int Find(const std::string &s) const {
        auto it = LowerBound(s);
        if (it == FItems.end() || Compare(TextOf(*it), s) != 0) return -1;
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
    static const std::string &TextOf(const Entry &e) {
        if constexpr (kBorrowed)
            return e.object->*Key;
        else
            return e.text;
    }

    typename std::vector<Entry>::const_iterator LowerBound(const std::string &s) const {
        return std::lower_bound(FItems.begin(), FItems.end(), s,
                                [this](const Entry &e, const std::string &key) {
                                    return Compare(TextOf(e), key) < 0;
                                });
    }

    bool FCaseSensitive;
    std::vector<Entry> FItems;
};

template <class T = void, auto Key = nullptr>
std::unique_ptr<TSortedStringList<T, Key>> CreateSortedStringList(bool caseSensitive) {
    return std::make_unique<TSortedStringList<T, Key>>(caseSensitive);
}

template <class T, auto Key>
int FindStringIndex(const TSortedStringList<T, Key> &list, const std::string &s) {
    return list.Find(s);
}
