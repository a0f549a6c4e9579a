// Small stateless helpers: elapsed time between time stamps, combo boxes whose
// entries carry integer values, and sorted string lists used as keyed registers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QString;

// A time stamp is a number of days since 30 December 1899; its fraction is the
// time of day on the local clock. One day is 86 400 seconds.
using TDateTime = double;

// The current local date and time as a time stamp.
TDateTime Now();

// Replaces the clock behind Now() (tests run schedules without waiting for real
// seconds); an empty function restores the system clock.
void SetNowSource(std::function<TDateTime()> source);

// Nanoseconds on a monotonic clock from an arbitrary start: durations measured on it
// ignore changes of the wall clock (daylight saving, a time sync).
int64_t MonotonicNanoseconds();
// Replaces the clock behind MonotonicNanoseconds() (tests say "time is up" without
// waiting); an empty function restores the system's monotonic clock.
void SetMonotonicSource(std::function<int64_t()> source);

// (a - b) in seconds: positive when a is later than b.
double SecondsBetween(TDateTime a, TDateTime b);
// Seconds from t until now.
double SecondsSince(TDateTime t);

// Combo boxes whose entries carry a 32-bit value as item data.
void AddComboItem(QComboBox *combo, const QString &text, int32_t value);
int32_t GetComboValue(const QComboBox *combo, int32_t defaultValue);
// Selects the first entry carrying value; when none does, clears the selection,
// and then selects entry 0 if selectFirst is set. Returns the selected index.
int SelectComboValue(QComboBox *combo, int32_t value, bool selectFirst);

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

// ---------------------------------------------------------------------------
// The Run entry: a string value under the Run key whose text is the command the
// system starts at log-on (Usysutils_run.cpp). Registry failures are absorbed:
// a read gives "", a write or delete has no effect. The Run key is never created.

#include "Uregistry.h"

// "Software\Microsoft\Windows\CurrentVersion\Run"
std::string GetRunKeyPath();
// HKEY_CURRENT_USER, or HKEY_LOCAL_MACHINE when currentUserOnly is false and its
// Run key can be opened for writing.
HKEY GetRunRootKey(bool currentUserOnly);
// The entry's text; "" when the key or the value is missing or unreadable.
std::string ReadRunEntry(const std::string &name, bool currentUserOnly);
// The entry exists with a non-empty text.
bool IsInRun(const std::string &name, bool currentUserOnly);
// Writes the running program's full path (and " " + parameters when there are
// some) when on and the entry differs; deletes a non-empty entry when off.
// Writes nothing when nothing must change.
void SetRunEntry(const std::string &name, bool on, const std::string &parameters,
                 bool currentUserOnly);
