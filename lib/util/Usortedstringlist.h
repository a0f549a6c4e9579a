// Sorted string lists used as keyed registers.
#pragma once

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A sorted list of byte strings, each with an attached object pointer (borrowed).
// Duplicates are accepted; a new string goes before the equal ones already there,
// and a search finds the first of the equal strings.
//
// With Key, a const member function of T that gives the object's string, the
// list owns its objects and keeps no copy of their strings: an object's string
// must not change while it is listed. A catalogue of 100,000 paths would
// otherwise hold each path twice, and each entry once more in a list of owners.
template <class T = void, auto Key = nullptr>
class TSortedStringList {
    static constexpr bool kKeyed = !std::is_null_pointer_v<decltype(Key)>;

    struct CopiedEntry {
        std::string text;
        T *object;
    };

public:
    using Entry = std::conditional_t<kKeyed, std::unique_ptr<T>, CopiedEntry>;
    using Text = std::conditional_t<kKeyed, std::string_view, const std::string &>;

    explicit TSortedStringList(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

    bool CaseSensitive() const { return FCaseSensitive; }
    int Count() const { return static_cast<int>(FItems.size()); }
    Text Strings(int index) const { return TextOf(FItems.at(index)); }
    T *Objects(int index) const {
        if constexpr (kKeyed)
            return FItems.at(index).get();
        else
            return FItems.at(index).object;
    }

    // Inserts s in sorted position and returns its index.
    int Add(const std::string &s, T *object = nullptr)
        requires(!kKeyed)
    {
        auto it = LowerBound(s);
        auto index = it - FItems.begin();
        FItems.insert(it, Entry{s, object});
        return static_cast<int>(index);
    }
    // Takes object in at its string's sorted position and returns its index.
    int Add(std::unique_ptr<T> object)
        requires kKeyed
    {
        auto it = LowerBound(((*object).*Key)());
        auto index = it - FItems.begin();
        FItems.insert(it, std::move(object));
        return static_cast<int>(index);
    }
    // Puts s last, where it must sort (not before the last string): a list
    // built from strings in order needs no search for each.
    void Append(const std::string &s, T *object = nullptr)
        requires(!kKeyed)
    {
        assert(FItems.empty() || Compare(TextOf(FItems.back()), s) <= 0);
        FItems.push_back(Entry{s, object});
    }
    void Append(std::unique_ptr<T> object)
        requires kKeyed
    {
        assert(FItems.empty() || Compare(TextOf(FItems.back()), ((*object).*Key)()) <= 0);
        FItems.push_back(std::move(object));
    }
    // Hands the object at index to the caller, leaving an empty place that
    // only Delete, Clear or the list's end may meet.
    std::unique_ptr<T> Take(int index)
        requires kKeyed
    {
        return std::move(FItems.at(index));
    }
    void Reserve(size_t count) { FItems.reserve(count); }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }

    // Index of the first string equal to s under the list's comparison, or -1.
    int Find(std::string_view s) const {
        auto it = LowerBound(s);
        if (it == FItems.end() || Compare(TextOf(*it), s) != 0) return -1;
        return static_cast<int>(it - FItems.begin());
    }

    // Byte-wise comparison, with ASCII letters folded when not case-sensitive.
    int Compare(std::string_view a, std::string_view b) const {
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
    static Text TextOf(const Entry &e) {
        if constexpr (kKeyed)
            return ((*e).*Key)();
        else
            return e.text;
    }

    typename std::vector<Entry>::const_iterator LowerBound(std::string_view s) const {
        return std::lower_bound(FItems.begin(), FItems.end(), s,
                                [this](const Entry &e, std::string_view key) {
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
int FindStringIndex(const TSortedStringList<T, Key> &list, std::string_view s) {
    return list.Find(s);
}
