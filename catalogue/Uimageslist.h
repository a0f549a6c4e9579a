// The catalogue of pictures: its entries with their cached texts and sort keys,
// kept in path order, with the sort order chosen for splashing and a cached view
// of the entries in that order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Ubumparena.h"
#include "Udecodebudget.h"
#include "Ugraphics.h"
#include "Usortedstringlist.h"
#include "Uworkpool.h"

// Sort order codes, shared with the settings and the sorting-order list.
// soRandom (0) comes from Uconsts.h.
constexpr int32_t soType = 1;
constexpr int32_t soDimension = 2;
constexpr int32_t soFileSize = 3;
constexpr int32_t soName = 4;

// A sort key: nothing, a string compared byte by byte, or an integer.
using TSortKey = std::variant<std::monostate, std::string, int32_t>;

// a > b for two keys of the same kind; false for keys of different kinds and
// for empty keys, which are never compared.
bool SortKeyGreater(const TSortKey &a, const TSortKey &b);

class TImageListItem;
// The Type and Dimension keys (soType, soDimension) as numbers, so sorting
// builds no strings: a number orders as its key's text does,
// except that two equal numbers may stand for texts too long for them to tell
// apart (see TiedKeysDiffer).
struct TCompactKey {
    uint64_t value;
    TImageListItem *item;
};
// Whether entries with equal compact keys for code must still be told apart by
// their key texts (theirs are too long for the number to hold all of them).
bool KeyMayBeCut(int32_t code, uint64_t value);
// a's key text for code sorts before b's: the numbers first, the texts on a tie
// that the numbers cannot settle.
bool CompactKeyLess(int32_t code, const TCompactKey &a, const TCompactKey &b);
// The soType compact key of a text shown in the Type column, for a row that
// has no entry to ask.
uint64_t TypeCompactKey(std::string_view type);

// One picture of the list: a path plus the texts the list shows, learnt from the
// picture once.
class TImageListItem {
public:
    explicit TImageListItem(std::string_view path);
    // An entry already known to be valid, with the given picture size and file
    // size; no file is looked at (benchmarks and tests of the list itself).
    TImageListItem(std::string_view path, int width, int height, int32_t fileSize);
    TImageListItem(const TImageListItem &) = delete;
    TImageListItem &operator=(const TImageListItem &) = delete;
    // An entry for path made in arena, its path stored right after it; a heap
    // entry like any other when the arena is full. The arena must outlive it.
    static std::unique_ptr<TImageListItem> MakeIn(TBumpArena &arena, std::string_view path);
    // Ends an entry wherever it was made: on the heap it is freed, in an arena
    // only destroyed (the arena's memory goes with the arena).
    static void operator delete(TImageListItem *item, std::destroying_delete_t);
    // The heap's own, declared as the match of the delete above.
    static void *operator new(size_t size);

    virtual void UpdateInfo(const TGraphic *picture);
    virtual ~TImageListItem();
    // Whether the text that followed the path in the list file is not empty.
    virtual bool ReadInfo(const std::string &text);
    // A freshly decoded picture of the file, owned by the caller; none when the
    // file cannot be read as a picture.
    virtual std::unique_ptr<TGraphic> CreateGraphic();
    // Like CreateGraphic, for a picture only to be shown within box: decoded at
    // a reduced size where the format allows (LoadReducedGraphicFromFile).
    std::unique_ptr<TGraphic> CreateReducedGraphic(QSize box);
    // Decodes the picture on the first call and caches validity and texts.
    virtual bool IsValid();
    // IsValid, with the file opened once for the picture's header and its
    // decode: beforeDecode is told the pixel bytes the decode will hold before
    // any are made (from the header; unknownBytes when it cannot tell), and is
    // not called when the file cannot be opened. No effect once settled.
    bool ValidateByDecode(const std::function<void(int64_t bytes)> &beforeDecode, int64_t unknownBytes);
    virtual std::string GetName();
    virtual std::string GetDimension();
    virtual std::string GetSizeKb();
    virtual std::string GetType();
    virtual std::string GetDimensionKey();
    // Dimension text, TAB, file size in bytes: what follows the path in the list file.
    virtual std::string GetInfo();
    virtual TSortKey GetSortKey(int32_t code);

    // Like IsValid, but settles validity from the picture's header alone (its
    // width and height are all the texts need), with the file opened once for
    // header and size; no effect once settled.
    bool ValidateFromHeader();
    int32_t GetFileSize() const { return FFileSize; }
    // The soType or soDimension key as a number (see TCompactKey); settles
    // validity first, like the key's own getter. 0 for any other code.
    uint64_t GetCompactKey(int32_t code);

    // A decode of the file failed (the entry's own CreateGraphic and
    // CreateReducedGraphic note it themselves; code that decodes the file
    // elsewhere tells the entry). Validation may read only the header, so a
    // damaged body shows only then. Noted only while the file is there: one
    // that is away for a moment (renamed, its disk unmounted) is no damaged
    // picture. A noted entry stays for the run but is not written to the list
    // file, so the next start no longer lists it.
    void NoteDecodeFailed();
    // A decode succeeded: whatever failed before is forgotten.
    void NoteDecoded() { FDecodeFailed = false; }
    bool DecodeFailed() const { return FDecodeFailed; }

    // The path, which never changes. Stored NUL-terminated, though it may hold a NUL
    // itself (read from a damaged list file).
    std::string_view FileName() const { return {FPath, FPathSize}; }

protected:
    // Notes the picture's size; the texts the list shows follow from it.
    void UpdateSize(int width, int height);

private:
    struct TPlacedPath {
        const char *text;
        uint32_t size;
    };
    explicit TImageListItem(TPlacedPath path);

    // The texts are worked out when asked, from the size and the file size: a
    // list of 10,000 entries would otherwise keep 1.6 MB of them.
    enum : int32_t { kNoInfo = -2, kInvalid = -1 };
    // The text for an entry without a picture size: none before anything is
    // known, else the given one ("invalid", "n/a").
    std::string NoSizeText(const char *invalid) const { return FWidth == kNoInfo ? std::string() : invalid; }

    // The type's compact key, noted once the size is known.
    void UpdateTypeKey();
    // The extension without its dot, upper-cased.
    std::string TypeText() const;

    // A list of 100,000 entries keeps them all for months, so an entry is kept
    // small: 40 bytes besides its path. The Dimension key follows from the size
    // kept here; the Type key is a number in a table of the types seen.
    const char *FPath;
    uint32_t FPathSize;
    int32_t FWidth = kNoInfo;  // or kInvalid; the size once known
    int32_t FHeight = 0;
    int32_t FFileSize = 0;
    int8_t FState = -1;  // -1 not yet known, 0 invalid, 1 valid
    bool FDecodeFailed = false;
    bool FInArena = false;  // else the path has a heap block of its own
    uint8_t FTypeId = 0;    // the type key's place in the table of types (Uimageslist.cpp)
};

// The catalogue. It owns its entries; everybody else borrows them.
class TImagesList {
public:
    // Each entry listed by its own path, which the list does not copy; the list
    // owns the entries.
    using TPathList = TSortedStringList<TImageListItem, &TImageListItem::FileName>;

    TImagesList() = default;
    TImagesList(const TImagesList &) = delete;
    TImagesList &operator=(const TImagesList &) = delete;

    // Sorts entries in place by the current sort order: ascending and stable for
    // the keyed orders, shuffled for soRandom.
    virtual void SortItems(std::vector<TImageListItem *> &list);
    virtual ~TImagesList();
    // Replaces the entries by those of the list file that still name readable
    // pictures; false (entries untouched) when the file is missing or unreadable.
    // A line whose picture's folder is away (see AwayLines) makes no entry but
    // is kept for Save; it becomes an entry at a load once the folder is back. Reads the pictures on the work pool. What reading
    // threw there (out of memory, ValidateListed) comes out here, the list
    // then empty.
    virtual bool Load(const std::string &fileName);
    // Writes one CR LF line per entry in path order: path, TAB, GetInfo(); an
    // entry whose decode failed is left out. The kept lines go in among them
    // by path, unchanged.
    virtual bool Save(const std::string &fileName);
    virtual bool Contains(const std::string &path);
    // The first entry of that exact path in path order, or none.
    virtual TImageListItem *Find(const std::string &path);
    // A new entry for the picture, or none when it does not decode or its path
    // holds a line break or a TAB, which the list file cannot keep. A line
    // kept for the same path (AwayLines) goes: the entry takes its place.
    virtual TImageListItem *Add(const std::string &path);
    virtual void Remove(TImageListItem *entry);
    // Drops the kept lines too: the user cleared the whole list.
    virtual void Clear();
    virtual int GetCount();
    // The entry at index in path order; throws std::out_of_range outside it.
    virtual TImageListItem *GetItem(int index);
    // The entry at position of the ordered view, or a fresh random draw over all
    // entries in soRandom; throws std::out_of_range outside the view.
    virtual TImageListItem *GetOrderedItem(int position);
    virtual int32_t GetSortOrder();
    virtual void SetSortOrder(int32_t code);
    // The entries in the current order; valid until the entries or the order change.
    virtual const std::vector<TImageListItem *> &GetOrderedList();
    // The paths in path order with their entries attached, lent out for reading:
    // entries come and go only through the catalogue's own operations.
    virtual const TPathList &GetPathList();
    // Goes up whenever the entries or their order change: whoever chose an
    // entry ahead of time sees whether its choice still stands.
    uint64_t GetChangeCount() const { return FChangeCount; }
    // Told on the changing thread each time the count goes up; none when empty.
    void SetChangeObserver(std::function<void()> observer) { FChangeObserver = std::move(observer); }

    // Add for each path in turn, decoding on the work pool: the same entries,
    // the same order and the same results (entry or none per path) as calling
    // Add for each path in that order. It is DecodeFiles followed by
    // AddDecoded; what DecodeFiles throws leaves the list untouched.
    std::vector<TImageListItem *> AddFiles(const std::vector<std::string> &paths);

    // The workers Load and AddFiles run on, borrowed: the program's pool, which
    // must outlive the list's use of it. None (the default): a pool of plain
    // threads shared by all lists given none (tests, benchmarks, tools).
    void SetWorkPool(TWorkPool *pool) { FWorkPool = pool; }
    TWorkPool &WorkPool();

    // AddFiles' first half, which touches no list: fresh entries for the paths,
    // decoded on pool within budget bytes of pixels in flight. Safe on any
    // thread, so a window can decode on a worker while the list serves the GUI.
    // What a hook throws, or running out of memory, comes out here once all
    // workers have stopped.
    struct TDecodeHooks {
        // Asked before and after each picture; once true, no further picture
        // is started and those finishing later are left out.
        std::function<bool()> cancelled;
        // Called on a decoding thread before / after each picture.
        std::function<void(size_t index)> starting;
        std::function<void(size_t index)> finished;
    };
    struct TDecodedFiles {
        // Per path: its valid entry, or none (no picture, or not reached).
        std::vector<std::unique_ptr<TImageListItem>> entries;
        // Per path: 1 once it was checked (its entry then says what it is), 0
        // when a cancel came first.
        std::vector<char> checked;
        int64_t peakBytes = 0;
    };
    static TDecodedFiles DecodeFiles(TWorkPool &pool, const std::vector<std::string> &paths, int64_t budget,
                                     const TDecodeHooks &hooks = {});
    // AddFiles' second half: takes the decoded entries in, in path order.
    std::vector<TImageListItem *> AddDecoded(TDecodedFiles decoded);
    // Removes and destroys these entries in one pass over the list (Remove for
    // each would shift the list once per entry); entries not in the list are
    // left alone.
    void RemoveItems(const std::vector<TImageListItem *> &entries);
    // Takes valid entries in as if each were inserted in turn, like Add does
    // (kept lines of their paths go too).
    void InsertItems(std::vector<std::unique_ptr<TImageListItem>> items);

    // The lines of the last Load whose picture could not be read because its
    // folder was not there (a disk not mounted, a share away), in file order:
    // not entries, since they show no picture, but not forgotten either. The
    // lines KeepUnchecked keeps are among them.
    const std::vector<std::string> &AwayLines() const { return FAwayLines; }
    // Keeps a line for each path the list file can hold, written by Save as
    // the away lines are: pictures chosen but not yet checked (an add cut
    // short by the end of the program), which the next Load checks as it
    // checks every line.
    void KeepUnchecked(const std::vector<std::string> &paths);
    // Takes back one line KeepUnchecked kept for each of these paths.
    void ForgetUnchecked(const std::vector<std::string> &paths);
    // Takes out one kept line equal to each of these (the user removed the
    // rows that showed them); lines not kept are left alone.
    void RemoveKeptLines(const std::vector<std::string> &lines);
    // The kept lines whose folder is back and whose picture reads become
    // entries, the others stay; true when any did. A look at each folder, so
    // cheap while few lines are kept.
    bool TakeBackReturned();

    // Bytes of decoded pixels AddFiles lets be in flight at once; a single
    // larger picture is decoded alone.
    void SetDecodeBudget(int64_t bytes) { FDecodeBudget = bytes; }
    int64_t GetDecodeBudget() const { return FDecodeBudget; }
    // The most pixel bytes AddFiles has had reserved at once since the last reset.
    int64_t GetPeakDecodeBytes() const { return FPeakDecodeBytes; }
    void ResetPeakDecodeBytes() { FPeakDecodeBytes = 0; }

protected:
    // How Load checks a listed picture: by its header, since width and height
    // are all the entry needs; a body that turns out damaged is noted by
    // whoever decodes it (NoteDecodeFailed), and the entry is not saved again.
    // Called on all cores at once, each call with an entry of its own.
    virtual bool ValidateListed(TImageListItem &item);

private:
    void DropOrderedView() {
        FOrderedViewValid = false;
        ++FChangeCount;
        if (FChangeObserver) FChangeObserver();
    }
    // The random draws of a random order's view of n entries, swap(i, j) told
    // each transposition.
    template <class Swap>
    void DrawTranspositions(size_t n, Swap swap);
    // Puts a valid entry into the path list and takes ownership of it.
    void Insert(std::unique_ptr<TImageListItem> item);
    // Drops the kept lines of these paths: they are entries now.
    void DropKeptLinesOf(const std::vector<std::string_view> &paths);
    TPathList &PathList();

    // The blocks the entries of a loaded list file are made in; declared before
    // the list, so they outlive the entries.
    std::vector<std::unique_ptr<TBumpArena>> FArenas;
    std::unique_ptr<TPathList> FPathList;  // owns the entries
    std::vector<std::string> FAwayLines;
    std::vector<TImageListItem *> FOrderedView;  // only while FOrderedViewValid and held
    bool FOrderedViewValid = false;
    bool FOrderedViewHeld = false;  // a random order's view is drawn but not kept
    uint64_t FChangeCount = 0;
    std::function<void()> FChangeObserver;
    int32_t FSortOrder = 0;
    int64_t FDecodeBudget = kDefaultDecodeBudgetBytes;
    int64_t FPeakDecodeBytes = 0;
    TWorkPool *FWorkPool = nullptr;
};
