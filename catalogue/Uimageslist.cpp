#include "Uimageslist.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Ubumparena.h"
#include "Ucasefold.h"
#include "Uconsts.h"
#include "Udecodebudget.h"
#include "Ufileio.h"
#include "Ufilesystem.h"
#include "Uimagefactory.h"
#include "Umemory.h"
#include "Urandom.h"
#include "Uthreadworkpool.h"

namespace {

std::string PadNumber(int value) {
    std::string s = std::to_string(value);
    if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
    return s;
}

// A file's size as the entry keeps it: the low 32 bits, signed (FileSizeOf).
int32_t FileSize32(int64_t size) { return int32_t(uint32_t(uint64_t(size) & 0xffffffffu)); }

// Paths the list file cannot hold: a line break would split the entry into
// lines naming other files, and a TAB would cut its path short on reading.
bool FitsListFile(std::string_view path) {
    return path.find_first_of("\r\n\t") == std::string_view::npos;
}

// Whether the folder of a listed picture is away: not there, or not answering
// (a disk not mounted, a share out of reach). Its pictures may well come back;
// those of a folder no file can be named (Invalid) never will.
// The last folder asked about is remembered, as neighbouring lines share one.
class TAwayFolders {
public:
    bool IsAway(const std::string &path) {
        std::string folder = ExtractFilePath(path);
        if (folder.empty()) return false;  // a relative path: its folder is the current one
        if (folder != FFolder) {
            const TFileKind kind = FileKindOf(folder);
            FAway = kind == TFileKind::Missing || kind == TFileKind::Unreachable;
            FFolder = std::move(folder);
        }
        return FAway;
    }

private:
    std::string FFolder;
    bool FAway = false;
};

// The path at the start of a list file line.
std::string_view LinePath(std::string_view line) { return line.substr(0, line.find('\t')); }

// Where the line after the one at pos starts: past its CR LF, CR or LF.
size_t NextLineStart(std::string_view text, size_t pos) {
    const size_t stop = text.find_first_of("\r\n", pos);
    if (stop == std::string_view::npos) return text.size();
    return stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
}

constexpr size_t kPrefetchAhead = 12;

void PrefetchEntry(const TImageListItem *item) {
#if defined(__GNUC__)
    const char *p = reinterpret_cast<const char *>(item);
    for (size_t offset = 0; offset < sizeof(TImageListItem); offset += 64) __builtin_prefetch(p + offset);
#else
    (void)item;
#endif
}

}  // namespace

bool SortKeyGreater(const TSortKey &a, const TSortKey &b) {
    if (a.index() != b.index()) return false;
    if (const auto *s = std::get_if<std::string>(&a)) return s->compare(std::get<std::string>(b)) > 0;
    if (const auto *i = std::get_if<int32_t>(&a)) return *i > std::get<int32_t>(b);
    return false;
}

// ---- compact keys
//
// Type: the type text's bytes (never NUL: no path holds one) packed into the
// number from its most significant byte, zeros after a shorter text, so a
// proper prefix sorts first as it does in the text. Eight bytes hold every type
// the picture classes read ("JPEG", "TIFF") with room; longer ones tie on their
// first eight.
//
// Dimension: the key's decimal digits, each as digit + 1 in base 11, zeros after
// a shorter key: 18 digits, a width and a height below 10^9 each (the pixel bound
// allows no more); longer keys tie on their first 18.

namespace {

constexpr int kDimensionDigits = 18;

uint64_t TypeKeyOf(std::string_view type) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < type.size() ? static_cast<unsigned char>(type[i]) : 0u);
    return key;
}

// Appends value's digits, zero-padded to at least 5, as base-11 digits.
void AppendPadded(uint64_t &key, int &digits, uint32_t value) {
    char text[16];
    int n = 0;
    for (uint32_t v = value; v > 0 || n == 0; v /= 10) text[n++] = char('0' + v % 10);
    while (n < 5) text[n++] = '0';
    for (int i = n - 1; i >= 0; --i)
        if (digits < kDimensionDigits) {
            key = key * 11 + uint64_t(text[i] - '0' + 1);
            ++digits;
        }
}

// The type keys seen, each entry holding only its key's place here: a list has
// a handful of types (JPG, PNG, ...) among any number of entries. Places are
// handed out once and never change; entries of every list share them, read on
// all cores while a list loads.
class TTypeKeyTable {
public:
    // The place of a key beyond the table's room: such an entry works its key out
    // again when asked.
    static constexpr uint8_t kUnlisted = 255;

    uint8_t IdOf(uint64_t key) {
        uint32_t count = FCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count; ++i)
            if (FKeys[i] == key) return uint8_t(i);
        std::lock_guard<std::mutex> lock(FAdding);
        for (uint32_t i = count, n = FCount.load(std::memory_order_relaxed); i < n; ++i)
            if (FKeys[i] == key) return uint8_t(i);
        count = FCount.load(std::memory_order_relaxed);
        if (count == kUnlisted) return kUnlisted;
        FKeys[count] = key;
        FCount.store(count + 1, std::memory_order_release);
        return uint8_t(count);
    }
    // Only for a place IdOf gave, which is published before it is handed out.
    uint64_t KeyOf(uint8_t id) const { return FKeys[id]; }

private:
    uint64_t FKeys[kUnlisted] = {};
    std::atomic<uint32_t> FCount{0};
    std::mutex FAdding;
};

TTypeKeyTable &TypeKeys() {
    static TTypeKeyTable table;
    return table;
}

uint64_t DimensionKeyOf(int32_t width, int32_t height) {
    uint64_t key = 0;
    int digits = 0;
    AppendPadded(key, digits, uint32_t(width));
    AppendPadded(key, digits, uint32_t(height));
    for (; digits < kDimensionDigits; ++digits) key *= 11;
    return key;
}

}  // namespace

bool KeyMayBeCut(int32_t code, uint64_t value) {
    return code == soType ? (value & 0xFF) != 0 : value % 11 != 0;
}

uint64_t TypeCompactKey(std::string_view type) { return TypeKeyOf(type); }

bool CompactKeyLess(int32_t code, const TCompactKey &a, const TCompactKey &b) {
    if (a.value != b.value) return a.value < b.value;
    if (!KeyMayBeCut(code, a.value)) return false;
    const TSortKey ka = a.item->GetSortKey(code), kb = b.item->GetSortKey(code);
    return SortKeyGreater(kb, ka);
}

// ---- TImageListItem

namespace {

// A copy of path in a heap block of its own, NUL-terminated.
const char *CopyPath(std::string_view path) {
    char *text = new char[path.size() + 1];
    std::copy(path.begin(), path.end(), text);
    text[path.size()] = '\0';
    return text;
}

uint32_t PathSize(std::string_view path) {
    if (path.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("path too long");
    return uint32_t(path.size());
}

}  // namespace

TImageListItem::TImageListItem(std::string_view path) : FPathSize(PathSize(path)) { FPath = CopyPath(path); }

TImageListItem::TImageListItem(std::string_view path, int width, int height, int32_t fileSize)
    : TImageListItem(path) {
    FFileSize = fileSize;
    FState = 1;
    UpdateSize(width, height);
}

TImageListItem::TImageListItem(TPlacedPath path) : FPath(path.text), FPathSize(path.size), FInArena(true) {}

TImageListItem::~TImageListItem() {
    if (!FInArena) delete[] FPath;
}

static_assert(sizeof(void *) != 8 || sizeof(TImageListItem) <= 40, "a list keeps 100,000 entries for months");

std::unique_ptr<TImageListItem> TImageListItem::MakeIn(TBumpArena &arena, std::string_view path) {
    static_assert(alignof(TImageListItem) <= TBumpArena::kAlignment);
    const uint32_t size = PathSize(path);
    void *place = arena.Allocate(sizeof(TImageListItem) + size_t(size) + 1);
    if (!place) return std::make_unique<TImageListItem>(path);
    char *text = static_cast<char *>(place) + sizeof(TImageListItem);
    std::copy(path.begin(), path.end(), text);
    text[size] = '\0';
    return std::unique_ptr<TImageListItem>(::new (place) TImageListItem(TPlacedPath{text, size}));
}

// Both kept out of line: inlined, either would show the compiler a global
// new or delete beside the class's own, which it takes for a mismatch.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void *TImageListItem::operator new(size_t size) {
    return ::operator new(size);
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void TImageListItem::operator delete(TImageListItem *item, std::destroying_delete_t) {
    const bool inArena = item->FInArena;
    item->~TImageListItem();  // virtual: the whole entry, whatever its class
    if (!inArena) ::operator delete(item);
}

void TImageListItem::UpdateInfo(const TGraphic *picture) {
    if (picture) {
        FFileSize = FileSizeOf(std::string(FileName()));
        // The picture may be decoded at a reduced size (IsValid's check).
        const QSize size = picture->NaturalSize();
        UpdateSize(size.width(), size.height());
    } else {
        FWidth = kInvalid;
    }
}

void TImageListItem::UpdateSize(int width, int height) {
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    UpdateTypeKey();
}

std::string TImageListItem::TypeText() const {
    const std::string name = ExtractFileName(FileName());
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
}

void TImageListItem::UpdateTypeKey() { FTypeId = TypeKeys().IdOf(TypeKeyOf(TypeText())); }

uint64_t TImageListItem::GetCompactKey(int32_t code) {
    IsValid();
    if (code == soType) {
        if (FWidth < 0) return TypeKeyOf("n/a");
        return FTypeId == TTypeKeyTable::kUnlisted ? TypeKeyOf(TypeText()) : TypeKeys().KeyOf(FTypeId);
    }
    if (code == soDimension) {
        // "n/a" sorts after every run of digits, as 'n' > '9'
        return FWidth < 0 ? UINT64_MAX : DimensionKeyOf(FWidth, FHeight);
    }
    return 0;
}

bool TImageListItem::ReadInfo(const std::string &text) { return !text.empty(); }

std::unique_ptr<TGraphic> TImageListItem::CreateGraphic() { return CreateReducedGraphic(QSize()); }

std::unique_ptr<TGraphic> TImageListItem::CreateReducedGraphic(QSize box) {
    std::unique_ptr<TGraphic> picture =
        LoadReducedGraphicFromFile(std::string(FileName()), box);
    if (picture)
        NoteDecoded();
    else
        NoteDecodeFailed();
    return picture;
}

void TImageListItem::NoteDecodeFailed() {
    // A file that is not there at the moment (renamed for a while, its disk
    // away) says nothing about the picture.
    if (FileExists(std::string(FileName()))) FDecodeFailed = true;
}

bool TImageListItem::IsValid() { return ValidateByDecode({}, 0); }

bool TImageListItem::ValidateByDecode(const std::function<void(int64_t bytes)> &beforeDecode, int64_t unknownBytes) {
    if (FState == -1) {
        // The file is decoded whole, as CreateGraphic decodes it, but its pixels
        // are made only as far as the check needs: the size is all it keeps,
        // with the file's size from the same open.
        int64_t fileSize = 0;
        std::unique_ptr<TGraphic> picture =
            LoadGraphicForCheck(std::string(FileName()), unknownBytes, beforeDecode, fileSize);
        FState = picture ? 1 : 0;
        if (picture) {
            FFileSize = FileSize32(fileSize);
            // The picture may be decoded at a reduced size.
            const QSize size = picture->NaturalSize();
            UpdateSize(size.width(), size.height());
        } else {
            UpdateInfo(nullptr);
        }
    }
    return FState != 0;
}

bool TImageListItem::ValidateFromHeader() {
    if (FState == -1) {
        int width = 0, height = 0;
        int64_t fileSize = 0;
        if (ReadGraphicHeaderFromFile(std::string(FileName()), width, height, fileSize)) {
            FState = 1;
            FFileSize = FileSize32(fileSize);
            UpdateSize(width, height);
        } else {
            FState = 0;
            UpdateInfo(nullptr);
        }
    }
    return FState != 0;
}

std::string TImageListItem::GetName() { return ExtractFileName(FileName()); }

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
    return TypeText();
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

void TImagesList::Insert(std::unique_ptr<TImageListItem> item) { PathList().Add(std::move(item)); }

TImageListItem *TImagesList::Add(const std::string &path) {
    // What the list file cannot hold would be shown this run and lost at the next.
    if (!FitsListFile(path)) return nullptr;
    auto item = std::make_unique<TImageListItem>(path);
    if (!item->IsValid()) return nullptr;
    TImageListItem *entry = item.get();
    DropKeptLinesOf({entry->FileName()});
    Insert(std::move(item));
    DropOrderedView();
    return entry;
}

void TImagesList::InsertItems(std::vector<std::unique_ptr<TImageListItem>> items) {
    if (items.empty()) return;
    if (!FAwayLines.empty()) {
        std::vector<std::string_view> paths;
        paths.reserve(items.size());
        for (const auto &item : items) paths.push_back(item->FileName());
        DropKeptLinesOf(paths);
    }
    DropOrderedView();
    // A few go in one by one; many would shift the whole list for each, so
    // then the list is built anew in one pass.
    if (items.size() <= 8) {
        for (auto &item : items) Insert(std::move(item));
        return;
    }
    TPathList &list = PathList();
    // Each insertion puts a new string before the equal ones already there, so
    // after inserting the new entries one by one a run of equal paths holds the
    // new entries last one first, then the old ones as they were. All entries
    // are ranked that way and the list is built anew in one pass, in order.
    // The rank also tells where an entry comes from: new entry j has rank
    // n - 1 - j, old entry i rank n + i.
    struct TPending {
        const TImageListItem *item;
        size_t rank;
    };
    const size_t n = items.size();
    const size_t oldCount = size_t(list.Count());
    std::vector<TPending> all;
    all.reserve(oldCount + n);
    for (size_t i = 0; i < oldCount; ++i) all.push_back({list.Objects(int(i)), n + i});
    for (size_t j = 0; j < n; ++j) all.push_back({items[j].get(), n - 1 - j});
    auto before = [](const TPending &a, const TPending &b) {
        const int c = a.item->FileName().compare(b.item->FileName());
        return c != 0 ? c < 0 : a.rank < b.rank;
    };
    // A list file read back is in path order already: then only the old
    // entries need merging in.
    const auto fresh = all.begin() + std::ptrdiff_t(oldCount);
    if (!std::is_sorted(fresh, all.end(), before)) std::sort(fresh, all.end(), before);
    std::inplace_merge(all.begin(), fresh, all.end(), before);
    // Room first, so that moving the entries over cannot fail halfway.
    auto rebuilt = std::make_unique<TPathList>(true);
    rebuilt->Reserve(all.size());
    for (const TPending &p : all)
        rebuilt->Append(p.rank < n ? std::move(items[n - 1 - p.rank]) : list.Take(int(p.rank - n)));
    FPathList = std::move(rebuilt);
}

std::vector<TImageListItem *> TImagesList::AddFiles(const std::vector<std::string> &paths) {
    return AddDecoded(DecodeFiles(WorkPool(), paths, FDecodeBudget));
}

TWorkPool &TImagesList::WorkPool() {
    // One for all lists given none, so that its threads serve one load or add
    // after another; they end when idle, as the program's do.
    static TThreadWorkPool own;
    return FWorkPool ? *FWorkPool : own;
}

TImagesList::TDecodedFiles TImagesList::DecodeFiles(TWorkPool &pool, const std::vector<std::string> &paths,
                                                    int64_t budgetBytes, const TDecodeHooks &hooks) {
    const size_t n = paths.size();
    TDecodedFiles decoded;
    std::vector<std::unique_ptr<TImageListItem>> &items = decoded.entries;
    items.reserve(n);
    for (const std::string &path : paths) items.push_back(std::make_unique<TImageListItem>(path));
    std::vector<char> reached(n, 0);  // one byte each: threads write their own
    std::vector<char> refused(n, 0);

    // Each worker decodes whole pictures of its own entries; the header first
    // tells how many pixel bytes the decode will hold, so the decodes in flight
    // stay within the budget. An unreadable header gets the whole budget.
    TDecodeBudget budget(budgetBytes);
    std::atomic<bool> stopped{false};
    auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    // The factory lets no failure escape; a hook may throw, or memory run
    // out, and then the budget must still be given back.
    pool.ForEach(n, [&](size_t i) {
        if (stopped) return;
        if (hooks.starting) hooks.starting(i);
        if (cancelled()) {
            stopped = true;
            return;
        }
        TImageListItem &item = *items[i];
        if (!FitsListFile(item.FileName())) {  // refused as Add refuses it
            refused[i] = 1;
            if (hooks.finished) hooks.finished(i);
            return;
        }
        // Reserved from the header, read from the one open the decode uses too.
        int64_t reserved = 0;
        try {
            item.ValidateByDecode([&](int64_t bytes) { reserved = budget.Acquire(bytes); }, budget.Limit());
        } catch (...) {
            budget.Release(reserved);
            throw;
        }
        budget.Release(reserved);  // the picture is gone again once its size is taken
        reached[i] = !cancelled();  // what is done after a cancel is not wanted
        if (hooks.finished) hooks.finished(i);
    });
    decoded.peakBytes = budget.Peak();
    decoded.checked.resize(n);
    for (size_t i = 0; i < n; ++i) decoded.checked[i] = reached[i] || refused[i];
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

namespace {
// The line kept for a picture not yet checked: what follows the path is not
// read back, only required, so it is the text of a picture of unknown size.
std::string UncheckedLine(const std::string &path) { return path + "\tn/a\t0"; }
}  // namespace

void TImagesList::KeepUnchecked(const std::vector<std::string> &paths) {
    std::vector<std::string> lines;
    for (const std::string &path : paths)
        if (FitsListFile(path)) lines.push_back(UncheckedLine(path));
    if (lines.empty()) return;
    // Save merges the kept lines with the entries by path, so they stay in
    // path order; the lines already kept keep their order among themselves.
    auto byPath = [](const std::string &a, const std::string &b) { return LinePath(a) < LinePath(b); };
    std::stable_sort(lines.begin(), lines.end(), byPath);
    const auto middle = std::ptrdiff_t(FAwayLines.size());
    FAwayLines.insert(FAwayLines.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    std::inplace_merge(FAwayLines.begin(), FAwayLines.begin() + middle, FAwayLines.end(), byPath);
}

void TImagesList::ForgetUnchecked(const std::vector<std::string> &paths) {
    std::vector<std::string> lines;
    for (const std::string &path : paths)
        if (FitsListFile(path)) lines.push_back(UncheckedLine(path));
    RemoveKeptLines(lines);
}

void TImagesList::RemoveKeptLines(const std::vector<std::string> &lines) {
    if (lines.empty() || FAwayLines.empty()) return;
    std::unordered_map<std::string_view, size_t> doomed;
    for (const std::string &line : lines) ++doomed[line];
    std::erase_if(FAwayLines, [&](const std::string &line) {
        auto it = doomed.find(line);
        if (it == doomed.end() || it->second == 0) return false;
        --it->second;
        return true;
    });
}

void TImagesList::DropKeptLinesOf(const std::vector<std::string_view> &paths) {
    if (FAwayLines.empty() || paths.empty()) return;
    const std::unordered_set<std::string_view> added(paths.begin(), paths.end());
    std::erase_if(FAwayLines, [&](const std::string &line) { return added.count(LinePath(line)) != 0; });
}

bool TImagesList::TakeBackReturned() {
    if (FAwayLines.empty()) return false;
    TAwayFolders away;
    std::vector<std::unique_ptr<TImageListItem>> back;
    std::erase_if(FAwayLines, [&](const std::string &line) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) return false;
        auto item = std::make_unique<TImageListItem>(std::string_view(line).substr(0, tab));
        if (away.IsAway(std::string(item->FileName())) || !item->ReadInfo(line.substr(tab + 1)) ||
            !ValidateListed(*item))
            return false;
        back.push_back(std::move(item));
        return true;
    });
    if (back.empty()) return false;
    InsertItems(std::move(back));
    return true;
}

void TImagesList::RemoveItems(const std::vector<TImageListItem *> &entries) {
    if (entries.empty() || !FPathList) return;
    if (entries.size() == 1) return Remove(entries.front());
    const std::unordered_set<TImageListItem *> doomed(entries.begin(), entries.end());
    TPathList &list = *FPathList;
    const int count = list.Count();
    size_t gone = 0;
    for (int i = 0; i < count; ++i) gone += doomed.count(list.Objects(i));
    if (gone == 0) return;
    // The others move to a fresh list in the order they stand; the doomed go
    // with the old one.
    auto fresh = std::make_unique<TPathList>(true);
    fresh->Reserve(size_t(count) - gone);
    for (int i = 0; i < count; ++i)
        if (!doomed.count(list.Objects(i))) fresh->Append(list.Take(i));
    FPathList = std::move(fresh);
    DropOrderedView();
}

void TImagesList::Remove(TImageListItem *entry) {
    if (!entry || !FPathList) return;
    // The entry's own path leads to the run of equal paths it sits in.
    const std::string_view path = entry->FileName();
    const int first = FindStringIndex(*FPathList, path);
    if (first < 0) return;
    for (int i = first; i < FPathList->Count() && FPathList->Strings(i) == path; ++i) {
        if (FPathList->Objects(i) != entry) continue;
        FPathList->Delete(i);  // which ends the entry, and its path with it
        DropOrderedView();
        return;
    }
}

void TImagesList::Clear() {
    FAwayLines.clear();
    FPathList.reset();
    FArenas.clear();  // after the entries made in them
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
    if (!FOrderedViewValid || !FOrderedViewHeld) {
        const int count = GetCount();
        FOrderedView.clear();
        FOrderedView.reserve(size_t(count));
        for (int i = 0; i < count; ++i) FOrderedView.push_back(GetItem(i));
        if (count > 0) SortItems(FOrderedView);
        FOrderedViewValid = FOrderedViewHeld = true;
    }
    return FOrderedView;
}

TImageListItem *TImagesList::GetOrderedItem(int position) {
    if (FSortOrder != soRandom) {
        const std::vector<TImageListItem *> &view = GetOrderedList();
        if (position < 0 || size_t(position) >= view.size())
            throw std::out_of_range("list index out of bounds");
        return view[size_t(position)];
    }
    // A random order's entry is a fresh draw over all entries, so its view is
    // never read: it is drawn as every view is (the same draws, in the same
    // turn), but not kept, which spares 8 bytes an entry.
    const int count = GetCount();
    if (!FOrderedViewValid) {
        if (count > 0) DrawTranspositions(size_t(count), [](size_t, size_t) {});
        std::vector<TImageListItem *>().swap(FOrderedView);
        FOrderedViewValid = true;
        FOrderedViewHeld = false;
    }
    if (position < 0 || position >= count) throw std::out_of_range("list index out of bounds");
    return GetItem(Random(count));
}

template <class Swap>
void TImagesList::DrawTranspositions(size_t n, Swap swap) {
    // Random transpositions: k = random(2n) of them.
    const int32_t count = int32_t(n);
    const int32_t k = Random(2 * count);
    for (int32_t t = 0; t < k; ++t) {
        const int32_t i = Random(count);
        const int32_t j = Random(count);
        if (i != j) swap(size_t(i), size_t(j));
    }
}

void TImagesList::SortItems(std::vector<TImageListItem *> &list) {
    const size_t n = list.size();
    if (FSortOrder == soRandom) {
        DrawTranspositions(n, [&](size_t i, size_t j) { std::swap(list[i], list[j]); });
        return;
    }
    // Keys are fetched once per entry (they do not change while sorting) and the
    // sort is stable, so entries with equal keys keep the order they came in.
    // The program's orders give one kind of key throughout, sorted as plain
    // strings or numbers; anything else goes through the general comparison.
    const int32_t order = FSortOrder;
    if (order == soType || order == soDimension) {
        std::vector<TCompactKey> keys;
        keys.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            if (k + kPrefetchAhead < n) PrefetchEntry(list[k + kPrefetchAhead]);
            keys.push_back({list[k]->GetCompactKey(order), list[k]});
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [order](const TCompactKey &a, const TCompactKey &b) { return CompactKeyLess(order, a, b); });
        for (size_t i = 0; i < n; ++i) list[i] = keys[i].item;
        return;
    }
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
    if (ReadWholeFile(fileName, text, std::numeric_limits<int64_t>::max()) != TReadResult::Read) {
        DropOrderedView();
        return false;
    }
    Clear();
    // The lines are cut into chunks that the cores take in turn, each reading
    // the headers of its own lines' pictures into places of its own; the
    // entries and kept lines then go together in file order. A chunk has at
    // most one line more than line breaks, which gives its places. The cores
    // keep nothing of their own past the load, so their heaps stay small.
    struct TChunk {
        size_t begin = 0, end = 0, firstPlace = 0;
        std::vector<std::string> away;
    };
    const std::string_view all(text);
    const size_t cores = size_t(std::max(1, WorkPool().MaxWorkers()));
    const size_t chunkBytes = std::max<size_t>(16 << 10, all.size() / (cores * 8) + 1);
    std::vector<TChunk> chunks;
    for (size_t begin = 0; begin < all.size();) {
        const size_t end = NextLineStart(all, std::min(all.size(), begin + chunkBytes));
        chunks.push_back({begin, end, 0, {}});
        begin = end;
    }
    // Counting the breaks is a pass over the whole text: on all cores too.
    WorkPool().ForEach(chunks.size(), [&](size_t c) {
        const auto part = all.begin() + std::ptrdiff_t(chunks[c].begin), end = all.begin() + std::ptrdiff_t(chunks[c].end);
        chunks[c].firstPlace = size_t(std::count_if(part, end, [](char b) { return b == '\n' || b == '\r'; })) + 1;
    });
    size_t places = 0;
    for (TChunk &chunk : chunks) places += std::exchange(chunk.firstPlace, places);
    std::vector<std::unique_ptr<TImageListItem>> placed(places);
    // The entries are made in one block with their paths. A line holds its
    // path and more, so this much room always does; what is not used is never
    // written, and so costs nothing.
    FArenas.push_back(std::make_unique<TBumpArena>(all.size() + places * (sizeof(TImageListItem) + TBumpArena::kAlignment)));
    TBumpArena &arena = *FArenas.back();
    WorkPool().ForEach(chunks.size(), [&](size_t c) {
        TChunk &chunk = chunks[c];
        TAwayFolders away;
        size_t place = chunk.firstPlace;
        for (size_t start = chunk.begin; start < chunk.end; ++place) {
            const size_t next = NextLineStart(all.substr(0, chunk.end), start);
            std::string_view line = all.substr(start, next - start);
            start = next;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            auto item = TImageListItem::MakeIn(arena, line.substr(0, tab));
            if (!item->ReadInfo(std::string(line.substr(tab + 1)))) continue;
            if (ValidateListed(*item))
                placed[place] = std::move(item);
            else if (away.IsAway(std::string(item->FileName())))
                chunk.away.emplace_back(line);
        }
    });
    std::vector<std::unique_ptr<TImageListItem>> items;
    items.reserve(size_t(std::count_if(placed.begin(), placed.end(), [](const auto &item) { return item != nullptr; })));
    for (auto &item : placed)
        if (item) items.push_back(std::move(item));
    std::vector<std::unique_ptr<TImageListItem>>().swap(placed);
    for (TChunk &chunk : chunks)
        for (std::string &line : chunk.away) FAwayLines.push_back(std::move(line));
    InsertItems(std::move(items));
    DropOrderedView();  // also when nothing was inserted
    // Each line made a few short-lived blocks on the cores that read it.
    std::string().swap(text);
    std::vector<TChunk>().swap(chunks);
    ReturnFreeHeapPages();
    return true;
}

bool TImagesList::Save(const std::string &fileName) {
    std::string text;
    // The lines of pictures whose folder was away go back in among the
    // entries, by path, each in the order it was read.
    size_t away = 0;
    auto awayBefore = [&](std::string_view path) {
        for (; away < FAwayLines.size() && LinePath(FAwayLines[away]) < path; ++away) {
            text += FAwayLines[away];
            text += "\r\n";
        }
    };
    for (int i = 0; i < GetCount(); ++i) {
        TImageListItem *item = GetItem(i);
        awayBefore(item->FileName());
        if (!item->IsValid() || item->DecodeFailed() || !FitsListFile(item->FileName())) continue;
        text += item->FileName();
        text += '\t';
        text += item->GetInfo();
        text += "\r\n";
    }
    for (; away < FAwayLines.size(); ++away) {
        text += FAwayLines[away];
        text += "\r\n";
    }
    return WriteTextFile(fileName, text);
}
