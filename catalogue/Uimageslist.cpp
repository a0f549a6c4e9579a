#include "Uimageslist.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "Ucasefold.h"
#include "Uconsts.h"
#include "Ufileio.h"
#include "Ufilesystem.h"
#include "Uimagefactory.h"
#include "Urandom.h"

namespace {

std::string PadNumber(int value) {
    std::string s = std::to_string(value);
    if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
    return s;
}

// No file can be named with a NUL byte; handed to the system such a path would
// name the file before the NUL instead.
bool HasNul(const std::string &path) { return path.find('\0') != std::string::npos; }

// Paths the list file cannot hold: a line break would split the entry into
// lines naming other files, and a TAB would cut its path short on reading.
bool FitsListFile(const std::string &path) {
    return path.find_first_of("\r\n\t") == std::string::npos;
}

// Reserves estimated pixel bytes for the decodes running at once.
class TDecodeBudget {
public:
    explicit TDecodeBudget(int64_t limit) : FLimit(std::max<int64_t>(limit, 1)) {}

    // Waits until want fits beside what is in flight and reserves it; a request
    // above the limit is cut to the limit, so it runs alone.
    int64_t Acquire(int64_t want) {
        want = std::clamp<int64_t>(want, 1, FLimit);
        std::unique_lock lock(FMutex);
        FFreed.wait(lock, [&] { return FInFlight + want <= FLimit; });
        FInFlight += want;
        FPeak = std::max(FPeak, FInFlight);
        return want;
    }
    void Release(int64_t reserved) {
        {
            std::lock_guard lock(FMutex);
            FInFlight -= reserved;
        }
        FFreed.notify_all();
    }
    int64_t Limit() const { return FLimit; }
    int64_t Peak() const { return FPeak; }

private:
    const int64_t FLimit;
    std::mutex FMutex;
    std::condition_variable FFreed;
    int64_t FInFlight = 0;
    int64_t FPeak = 0;
};

constexpr size_t kPrefetchAhead = 12;

void PrefetchEntry(const TImageListItem *item) {
#if defined(__GNUC__)
    const char *p = reinterpret_cast<const char *>(item);
    for (size_t offset = 0; offset < sizeof(TImageListItem); offset += 64) __builtin_prefetch(p + offset);
#else
    (void)item;
#endif
}

// Decoders hand over 32-bit pixels.
constexpr int64_t kBytesPerPixel = 4;

}  // namespace

bool SortKeyGreater(const TSortKey &a, const TSortKey &b) {
    if (a.index() != b.index()) return false;
    if (const auto *s = std::get_if<std::string>(&a)) return s->compare(std::get<std::string>(b)) > 0;
    if (const auto *i = std::get_if<int32_t>(&a)) return *i > std::get<int32_t>(b);
    return false;
}

// ---- TImageListItem

TImageListItem::TImageListItem(std::string path) : FileName(std::move(path)) {}

TImageListItem::TImageListItem(std::string path, int width, int height, int32_t fileSize)
    : FileName(std::move(path)), FFileSize(fileSize), FState(1) {
    UpdateSize(width, height);
}

void TImageListItem::UpdateInfo(const TGraphic *picture) {
    if (picture) {
        FFileSize = FileSizeOf(FileName);
        UpdateSize(picture->Width(), picture->Height());
    } else {
        FWidth = kInvalid;
    }
}

void TImageListItem::UpdateSize(int width, int height) {
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
}

bool TImageListItem::ReadInfo(const std::string &text) { return !text.empty(); }

std::unique_ptr<TGraphic> TImageListItem::CreateGraphic() { return CreateReducedGraphic(QSize()); }

std::unique_ptr<TGraphic> TImageListItem::CreateReducedGraphic(QSize box) {
    std::unique_ptr<TGraphic> picture =
        HasNul(FileName) ? nullptr : LoadReducedGraphicFromFile(FileName, box);
    if (!picture) NoteDecodeFailed();
    return picture;
}

bool TImageListItem::IsValid() {
    if (FState == -1) {
        std::unique_ptr<TGraphic> picture = CreateGraphic();
        FState = picture ? 1 : 0;
        UpdateInfo(picture.get());
    }
    return FState != 0;
}

bool TImageListItem::ValidateFromHeader() {
    if (FState == -1) {
        int width = 0, height = 0;
        if (!HasNul(FileName) && ReadGraphicSizeFromFile(FileName, width, height)) {
            FState = 1;
            FFileSize = FileSizeOf(FileName);
            UpdateSize(width, height);
        } else {
            FState = 0;
            UpdateInfo(nullptr);
        }
    }
    return FState != 0;
}

std::string TImageListItem::GetName() { return ExtractFileName(FileName); }

std::string TImageListItem::GetDimension() {
    IsValid();
    if (FWidth < 0) return NoSizeText("invalid");
    return std::to_string(FWidth) + "x" + std::to_string(FHeight);
}

std::string TImageListItem::GetSizeKb() {
    IsValid();
    if (FWidth < 0) return NoSizeText("n/a");
    return std::to_string(FFileSize / 1024);
}

std::string TImageListItem::GetType() {
    IsValid();
    if (FWidth < 0) return NoSizeText("n/a");
    const std::string name = ExtractFileName(FileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
}

std::string TImageListItem::GetDimensionKey() {
    IsValid();
    if (FWidth < 0) return NoSizeText("n/a");
    return PadNumber(FWidth) + PadNumber(FHeight);
}

std::string TImageListItem::GetInfo() {
    // The dimension settles the file size as well, so it must come first.
    const std::string dimension = GetDimension();
    return dimension + "\t" + std::to_string(FFileSize);
}

TSortKey TImageListItem::GetSortKey(int32_t code) {
    switch (code) {
        case soType: return GetType();
        case soDimension: return GetDimensionKey();
        case soFileSize: return FFileSize;
        case soName: return UpperCase(GetName());
        default: return {};
    }
}

// ---- TImagesList

TImagesList::~TImagesList() { Clear(); }

TImagesList::TPathList &TImagesList::PathList() {
    if (!FPathList) FPathList = std::make_unique<TPathList>(true);
    return *FPathList;
}

const TImagesList::TPathList &TImagesList::GetPathList() { return PathList(); }

int TImagesList::GetCount() { return FPathList ? FPathList->Count() : 0; }

TImageListItem *TImagesList::GetItem(int index) {
    if (!FPathList) throw std::out_of_range("list index out of bounds");
    return FPathList->Objects(index);
}

TImageListItem *TImagesList::Find(const std::string &path) {
    if (!FPathList) return nullptr;
    const int index = FindStringIndex(*FPathList, path);
    return index < 0 ? nullptr : FPathList->Objects(index);
}

bool TImagesList::Contains(const std::string &path) { return Find(path) != nullptr; }

void TImagesList::Insert(std::unique_ptr<TImageListItem> item) {
    // Room first: once the path list lends the entry out, taking ownership of
    // it must not fail.
    if (FEntries.size() == FEntries.capacity()) FEntries.reserve(2 * FEntries.size() + 16);
    PathList().Add(item->FileName, item.get());
    FEntries.push_back(std::move(item));
}

TImageListItem *TImagesList::Add(const std::string &path) {
    auto item = std::make_unique<TImageListItem>(path);
    if (!item->IsValid()) return nullptr;
    TImageListItem *entry = item.get();
    Insert(std::move(item));
    DropOrderedView();
    return entry;
}

void TImagesList::InsertItems(std::vector<std::unique_ptr<TImageListItem>> items) {
    if (items.empty()) return;
    DropOrderedView();
    // A few go in one by one; many would shift the whole list for each, so
    // then the list is built anew in one pass.
    if (items.size() <= 8) {
        for (auto &item : items) Insert(std::move(item));
        return;
    }
    TPathList &list = PathList();
    // Each insertion puts a new string before the equal ones already there. A
    // fresh list filled in ascending order gets each run of equal paths in the
    // reverse of the order they were added in; so the old run is added last
    // entry first, then the new entries in their own order, giving the same
    // list as inserting the new entries one after another.
    struct TPending {
        const std::string *path;
        TImageListItem *item;
        size_t rank;
    };
    const size_t oldCount = size_t(list.Count());
    std::vector<TPending> all;
    all.reserve(oldCount + items.size());
    for (size_t i = 0; i < oldCount; ++i)
        all.push_back({&list.Strings(int(i)), list.Objects(int(i)), oldCount - 1 - i});
    for (size_t j = 0; j < items.size(); ++j)
        all.push_back({&items[j]->FileName, items[j].get(), oldCount + j});
    std::sort(all.begin(), all.end(), [](const TPending &a, const TPending &b) {
        const int c = a.path->compare(*b.path);
        return c != 0 ? c < 0 : a.rank < b.rank;
    });
    auto fresh = std::make_unique<TPathList>(true);
    for (const TPending &p : all) fresh->Add(*p.path, p.item);
    FEntries.reserve(FEntries.size() + items.size());
    for (auto &item : items) FEntries.push_back(std::move(item));
    FPathList = std::move(fresh);
}

std::vector<TImageListItem *> TImagesList::AddFiles(const std::vector<std::string> &paths) {
    return AddDecoded(DecodeFiles(paths, FDecodeBudget));
}

TImagesList::TDecodedFiles TImagesList::DecodeFiles(const std::vector<std::string> &paths,
                                                    int64_t budgetBytes, const TDecodeHooks &hooks) {
    const size_t n = paths.size();
    TDecodedFiles decoded;
    std::vector<std::unique_ptr<TImageListItem>> &items = decoded.entries;
    items.reserve(n);
    for (const std::string &path : paths) items.push_back(std::make_unique<TImageListItem>(path));
    std::vector<char> reached(n, 0);  // one byte each: threads write their own

    // Each worker decodes whole pictures of its own entries; the header first
    // tells how many pixel bytes the decode will hold, so the decodes in flight
    // stay within the budget. An unreadable header gets the whole budget.
    TDecodeBudget budget(budgetBytes);
    std::atomic<size_t> next{0};
    auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    // Nothing in here throws: the factory lets no failure escape, and running
    // out of memory ends the program.
    auto work = [&]() noexcept {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            if (hooks.starting) hooks.starting(i);
            if (cancelled()) return;
            TImageListItem &item = *items[i];
            int width = 0, height = 0;
            int64_t want = budget.Limit();
            if (!HasNul(item.FileName) && ReadGraphicSizeFromFile(item.FileName, width, height))
                want = int64_t(width) * int64_t(height) * kBytesPerPixel;
            const int64_t reserved = budget.Acquire(want);
            item.IsValid();  // the picture is gone again once its size is taken
            budget.Release(reserved);
            reached[i] = !cancelled();  // what is done after a cancel is not wanted
            if (hooks.finished) hooks.finished(i);
        }
    };
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min(n, cores);
    {
        std::vector<std::jthread> threads;
        for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
        work();
    }
    decoded.peakBytes = budget.Peak();
    for (size_t i = 0; i < n; ++i)
        if (!reached[i] || !items[i]->IsValid()) items[i].reset();
    return decoded;
}

std::vector<TImageListItem *> TImagesList::AddDecoded(TDecodedFiles decoded) {
    FPeakDecodeBytes = std::max(FPeakDecodeBytes, decoded.peakBytes);
    std::vector<TImageListItem *> result(decoded.entries.size(), nullptr);
    std::vector<std::unique_ptr<TImageListItem>> valid;
    for (size_t i = 0; i < decoded.entries.size(); ++i) {
        if (!decoded.entries[i]) continue;
        result[i] = decoded.entries[i].get();
        valid.push_back(std::move(decoded.entries[i]));
    }
    InsertItems(std::move(valid));
    return result;
}

void TImagesList::RemoveItems(const std::vector<TImageListItem *> &entries) {
    if (entries.empty() || !FPathList) return;
    if (entries.size() == 1) return Remove(entries.front());
    std::unordered_set<TImageListItem *> doomed(entries.begin(), entries.end());
    // A fresh list filled in ascending order puts each new string before its
    // equals, so each run of equal paths goes in last entry first.
    TPathList &list = *FPathList;
    const int count = list.Count();
    auto fresh = std::make_unique<TPathList>(true);
    size_t gone = 0;
    for (int runStart = 0; runStart < count;) {
        int runEnd = runStart + 1;
        while (runEnd < count && list.Strings(runEnd) == list.Strings(runStart)) ++runEnd;
        for (int i = runEnd - 1; i >= runStart; --i) {
            TImageListItem *item = list.Objects(i);
            if (doomed.count(item))
                ++gone;
            else
                fresh->Add(list.Strings(i), item);
        }
        runStart = runEnd;
    }
    if (gone == 0) return;
    FPathList = std::move(fresh);
    DropOrderedView();
    std::erase_if(FEntries, [&](const std::unique_ptr<TImageListItem> &e) { return doomed.count(e.get()) > 0; });
}

void TImagesList::Remove(TImageListItem *entry) {
    if (!entry || !FPathList) return;
    // The entry's own path leads to the run of equal paths it sits in.
    const std::string path = entry->FileName;
    const int first = FindStringIndex(*FPathList, path);
    if (first < 0) return;
    for (int i = first; i < FPathList->Count() && FPathList->Strings(i) == path; ++i) {
        if (FPathList->Objects(i) != entry) continue;
        FPathList->Delete(i);
        DropOrderedView();
        const auto owned = std::find_if(FEntries.begin(), FEntries.end(),
                                        [&](const auto &e) { return e.get() == entry; });
        std::swap(*owned, FEntries.back());
        FEntries.pop_back();
        return;
    }
}

void TImagesList::Clear() {
    FPathList.reset();
    FEntries.clear();
    DropOrderedView();
    FOrderedView = {};
}

int32_t TImagesList::GetSortOrder() { return FSortOrder; }

void TImagesList::SetSortOrder(int32_t code) {
    if (code == FSortOrder) return;
    FSortOrder = code;
    DropOrderedView();
}

const std::vector<TImageListItem *> &TImagesList::GetOrderedList() {
    if (!FOrderedViewValid) {
        const int count = GetCount();
        FOrderedView.clear();
        FOrderedView.reserve(size_t(count));
        for (int i = 0; i < count; ++i) FOrderedView.push_back(GetItem(i));
        if (count > 0) SortItems(FOrderedView);
        FOrderedViewValid = true;
    }
    return FOrderedView;
}

TImageListItem *TImagesList::GetOrderedItem(int position) {
    const std::vector<TImageListItem *> &view = GetOrderedList();
    if (position < 0 || size_t(position) >= view.size())
        throw std::out_of_range("list index out of bounds");
    TImageListItem *entry = view[size_t(position)];
    if (FSortOrder == soRandom) entry = GetItem(Random(GetCount()));
    return entry;
}

void TImagesList::SortItems(std::vector<TImageListItem *> &list) {
    const size_t n = list.size();
    if (FSortOrder == soRandom) {
        // Random transpositions: k = random(2n) of them.
        const int32_t count = int32_t(n);
        const int32_t k = Random(2 * count);
        for (int32_t t = 0; t < k; ++t) {
            const int32_t i = Random(count);
            const int32_t j = Random(count);
            if (i != j) std::swap(list[size_t(i)], list[size_t(j)]);
        }
        return;
    }
    // Keys are fetched once per entry (they do not change while sorting) and the
    // sort is stable, so entries with equal keys keep the order they came in.
    // The program's orders give one kind of key throughout, sorted as plain
    // strings or numbers; anything else goes through the general comparison.
    const int32_t order = FSortOrder;
    auto ascending = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::vector<std::pair<std::string, TImageListItem *>> strings;
    std::vector<std::pair<int32_t, TImageListItem *>> numbers;
    bool plain = true;
    for (size_t k = 0; k < n; ++k) {
        // Entries lie scattered in memory; asking for those a little ahead
        // early hides the wait for each.
        if (k + kPrefetchAhead < n) PrefetchEntry(list[k + kPrefetchAhead]);
        TImageListItem *item = list[k];
        TSortKey key = item->GetSortKey(order);
        if (auto *s = std::get_if<std::string>(&key); s && numbers.empty()) {
            if (strings.empty()) strings.reserve(n);
            strings.emplace_back(std::move(*s), item);
        } else if (auto *i = std::get_if<int32_t>(&key); i && strings.empty()) {
            if (numbers.empty()) numbers.reserve(n);
            numbers.emplace_back(*i, item);
        } else {
            plain = false;
            break;
        }
    }
    if (plain && !strings.empty()) {
        std::stable_sort(strings.begin(), strings.end(), ascending);
        for (size_t i = 0; i < n; ++i) list[i] = strings[i].second;
    } else if (plain && !numbers.empty()) {
        std::stable_sort(numbers.begin(), numbers.end(), ascending);
        for (size_t i = 0; i < n; ++i) list[i] = numbers[i].second;
    } else {
        std::vector<std::pair<TSortKey, TImageListItem *>> keyed;
        keyed.reserve(n);
        for (TImageListItem *item : list) keyed.emplace_back(item->GetSortKey(order), item);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return SortKeyGreater(b.first, a.first);
        });
        for (size_t i = 0; i < n; ++i) list[i] = keyed[i].second;
    }
}

bool TImagesList::ValidateListed(TImageListItem &item) { return item.ValidateFromHeader(); }

bool TImagesList::Load(const std::string &fileName) {
    std::string text;
    if (!FileExists(fileName) || !ReadTextFile(fileName, text)) {
        DropOrderedView();
        return false;
    }
    Clear();
    // The text comes with every line break as CR LF.
    std::vector<std::unique_ptr<TImageListItem>> items;
    const std::string_view all(text);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find("\r\n", start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 2;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        auto item = std::make_unique<TImageListItem>(std::string(line.substr(0, tab)));
        if (item->ReadInfo(std::string(line.substr(tab + 1))) && ValidateListed(*item))
            items.push_back(std::move(item));
    }
    InsertItems(std::move(items));
    DropOrderedView();  // also when nothing was inserted
    return true;
}

bool TImagesList::Save(const std::string &fileName) {
    std::string text;
    for (int i = 0; i < GetCount(); ++i) {
        TImageListItem *item = GetItem(i);
        if (!item->IsValid() || item->DecodeFailed() || !FitsListFile(item->FileName)) continue;
        text += item->FileName;
        text += '\t';
        text += item->GetInfo();
        text += "\r\n";
    }
    return WriteTextFile(fileName, text);
}
