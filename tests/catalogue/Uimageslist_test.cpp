#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CatalogueTestSupport.h"
#include "ImagingFixtures.h"
#include "Uconsts.h"
#include "Ufileio.h"
#include "Uimagefactory.h"
#include "Urandom.h"

namespace {

std::vector<std::string> Paths(TImagesList &list) {
    std::vector<std::string> paths;
    for (int i = 0; i < list.GetCount(); ++i) paths.push_back(std::string(list.GetItem(i)->FileName()));
    return paths;
}

std::vector<std::string> OrderedPaths(TImagesList &list) {
    std::vector<std::string> paths;
    for (TImageListItem *item : list.GetOrderedList()) paths.push_back(std::string(item->FileName()));
    return paths;
}

// An entry that counts how often its sort key is asked for, to see when the
// ordered view is rebuilt.
class TCountingItem : public TImageListItem {
public:
    TCountingItem(const std::string &path, int *counter)
        : TImageListItem(path, 10, 10, 100), FCounter(counter) {}
    TSortKey GetSortKey(int32_t code) override {
        ++*FCounter;
        return TImageListItem::GetSortKey(code);
    }

private:
    int *FCounter;
};

// An entry that counts the entries of its kind alive, to see the catalogue
// destroy exactly those that leave it.
class TLiveItem : public TImageListItem {
public:
    TLiveItem(const std::string &path, int *alive) : TImageListItem(path, 1, 1, 1), FAlive(alive) {
        ++*FAlive;
    }
    ~TLiveItem() override { --*FAlive; }

private:
    int *FAlive;
};

}  // namespace

TEST(ImagesList, AddKeepsPathOrderAndPutsANewDuplicateFirst) {
    TempDir dir;
    for (const char *name : {"a.png", "b.png", "B.png", "c.jpg"})
        ASSERT_TRUE(WritePicture(dir.File(name), 4, 4));
    ASSERT_TRUE(WriteBytes(dir.File("bad.png"), "not a picture"));

    TImagesList list;
    EXPECT_EQ(list.GetCount(), 0);
    TImageListItem *c = list.Add(dir.File("c.jpg"));
    TImageListItem *a1 = list.Add(dir.File("a.png"));
    TImageListItem *b = list.Add(dir.File("b.png"));
    TImageListItem *upperB = list.Add(dir.File("B.png"));
    TImageListItem *a2 = list.Add(dir.File("a.png"));
    EXPECT_EQ(list.Add(dir.File("bad.png")), nullptr);
    EXPECT_EQ(list.Add(dir.File("missing.png")), nullptr);
    ASSERT_TRUE(c && a1 && b && upperB && a2);

    // Byte order: "B" before "a"; the later "a.png" sits before the earlier one.
    const std::vector<TImageListItem *> expected = {upperB, a2, a1, b, c};
    ASSERT_EQ(list.GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.GetItem(i), expected[size_t(i)]) << i;
    EXPECT_EQ(list.GetPathList().Count(), 5);
    EXPECT_EQ(list.GetPathList().Strings(0), dir.File("B.png"));

    EXPECT_EQ(list.Find(dir.File("a.png")), a2);
    EXPECT_EQ(list.Find(dir.File("B.png")), upperB);
    EXPECT_EQ(list.Find(dir.File("A.png")), nullptr);
    EXPECT_TRUE(list.Contains(dir.File("c.jpg")));
    EXPECT_FALSE(list.Contains(dir.File("bad.png")));
    EXPECT_THROW(list.GetItem(5), std::out_of_range);
    EXPECT_THROW(list.GetItem(-1), std::out_of_range);
}

TEST(ImagesList, RemoveTakesExactlyThatEntryAndClearEmpties) {
    TImagesList list;
    std::vector<std::unique_ptr<TImageListItem>> items;
    items.push_back(MakeItem("/p/a.png"));
    items.push_back(MakeItem("/p/b.png"));
    items.push_back(MakeItem("/p/b.png"));
    items.push_back(MakeItem("/p/c.png"));
    TImageListItem *firstB = items[1].get(), *secondB = items[2].get();
    list.InsertItems(std::move(items));
    ASSERT_EQ(list.GetItem(1), secondB);  // inserted later, so first

    // Not an entry of this list, though its path is: nothing happens.
    TImageListItem stranger("/p/b.png", 1, 1, 1);
    list.Remove(&stranger);
    list.Remove(nullptr);
    EXPECT_EQ(list.GetCount(), 4);

    list.Remove(firstB);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/p/a.png", "/p/b.png", "/p/c.png"}));
    EXPECT_EQ(list.GetItem(1), secondB);
    list.Remove(list.GetItem(0));
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/p/b.png", "/p/c.png"}));

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_THROW(list.GetItem(0), std::out_of_range);
    EXPECT_EQ(list.Find("/p/c.png"), nullptr);
    list.Clear();  // twice is harmless
    EXPECT_EQ(list.GetPathList().Count(), 0);
}

TEST(ImagesList, OwnsItsEntriesAndDestroysEachOneThatLeaves) {
    int alive = 0;
    auto live = [&](std::initializer_list<const char *> paths) {
        std::vector<std::unique_ptr<TImageListItem>> items;
        for (const char *p : paths) items.push_back(std::make_unique<TLiveItem>(p, &alive));
        return items;
    };
    {
        TImagesList list;
        list.InsertItems(live({"/b", "/a", "/b"}));  // one by one
        list.InsertItems(live({"/c", "/a", "/d", "/b", "/e", "/f", "/g", "/h", "/i"}));  // in one pass
        ASSERT_EQ(alive, 12);
        ASSERT_EQ(list.GetCount(), 12);
        for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetPathList().Objects(i), list.GetItem(i));

        // Removing entries from both batches, duplicates among them.
        for (const char *p : {"/b", "/a", "/b", "/i"}) list.Remove(list.Find(p));
        EXPECT_EQ(alive, 8);
        EXPECT_EQ(Paths(list), (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}));
        list.Clear();
        EXPECT_EQ(alive, 0);
        list.InsertItems(live({"/x", "/y"}));
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);  // the catalogue's end takes the rest
}

TEST(ImagesList, InsertingManyGivesTheSameListAsInsertingOneByOne) {
    // Many duplicates, into a list that already holds some of the same paths:
    // the one-pass rebuild must give what one insertion after another gives.
    for (size_t batch : {size_t(3), size_t(40)}) {
        TImagesList single, bulk;
        std::vector<std::unique_ptr<TImageListItem>> seed1, seed2;
        for (const char *p : {"/m", "/a", "/m", "/z"}) {
            seed1.push_back(MakeItem(p));
            seed2.push_back(MakeItem(p));
        }
        std::vector<TImageListItem *> seedSingle, seedBulk;
        for (auto &s : seed1) seedSingle.push_back(s.get());
        for (auto &s : seed2) seedBulk.push_back(s.get());
        for (auto &s : seed1) {
            std::vector<std::unique_ptr<TImageListItem>> one;
            one.push_back(std::move(s));
            single.InsertItems(std::move(one));
        }
        bulk.InsertItems(std::move(seed2));

        std::vector<std::unique_ptr<TImageListItem>> many;
        std::vector<size_t> idsSingle, idsBulk;
        for (size_t i = 0; i < batch; ++i) {
            const std::string path = std::string("/") + "amz"[i % 3];
            auto a = MakeItem(path, int(i) + 1);  // the width tells the entries apart
            std::vector<std::unique_ptr<TImageListItem>> one;
            one.push_back(std::move(a));
            single.InsertItems(std::move(one));
            many.push_back(MakeItem(path, int(i) + 1));
        }
        bulk.InsertItems(std::move(many));
        ASSERT_EQ(single.GetCount(), bulk.GetCount());
        for (int i = 0; i < single.GetCount(); ++i) {
            EXPECT_EQ(single.GetItem(i)->FileName(), bulk.GetItem(i)->FileName()) << batch << " " << i;
            EXPECT_EQ(single.GetItem(i)->GetDimension(), bulk.GetItem(i)->GetDimension());
            // The old entries keep their places among their equals.
            const auto s = std::find(seedSingle.begin(), seedSingle.end(), single.GetItem(i));
            const auto b = std::find(seedBulk.begin(), seedBulk.end(), bulk.GetItem(i));
            EXPECT_EQ(s - seedSingle.begin(), b - seedBulk.begin());
        }
    }
}

TEST(ImagesList, OrderedViewForEachSortOrder) {
    TImagesList list;
    std::vector<std::unique_ptr<TImageListItem>> items;
    items.push_back(MakeItem("/z/c.png", 100, 10, 300));
    items.push_back(MakeItem("/y/B.png", 99, 1000, 100));
    items.push_back(MakeItem("/x/a.jpg", 100, 9, 200));
    items.push_back(MakeItem("/w/d.png", 5, 5, 200));
    items.push_back(MakeItem("/v/e.bmp", 100, 10, 100));
    list.InsertItems(std::move(items));
    ASSERT_EQ(Paths(list), (std::vector<std::string>{"/v/e.bmp", "/w/d.png", "/x/a.jpg",
                                                     "/y/B.png", "/z/c.png"}));
    struct Case {
        int32_t order;
        std::vector<std::string> expected;
    } cases[] = {
        // Equal keys stay in path order.
        {soFileSize, {"/v/e.bmp", "/y/B.png", "/w/d.png", "/x/a.jpg", "/z/c.png"}},
        // Width first: 99x1000 before 100x9 before 100x10.
        {soDimension, {"/w/d.png", "/y/B.png", "/x/a.jpg", "/v/e.bmp", "/z/c.png"}},
        {soType, {"/v/e.bmp", "/x/a.jpg", "/w/d.png", "/y/B.png", "/z/c.png"}},
        // Upper-cased names, whatever the folders.
        {soName, {"/x/a.jpg", "/y/B.png", "/z/c.png", "/w/d.png", "/v/e.bmp"}},
        // Codes without a key leave the path order.
        {7, {"/v/e.bmp", "/w/d.png", "/x/a.jpg", "/y/B.png", "/z/c.png"}},
        {-1, {"/v/e.bmp", "/w/d.png", "/x/a.jpg", "/y/B.png", "/z/c.png"}},
    };
    for (const Case &c : cases) {
        list.SetSortOrder(c.order);
        EXPECT_EQ(list.GetSortOrder(), c.order);
        EXPECT_EQ(OrderedPaths(list), c.expected) << c.order;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list.GetOrderedItem(i)->FileName(), c.expected[size_t(i)]);
        EXPECT_THROW(list.GetOrderedItem(5), std::out_of_range);
        EXPECT_THROW(list.GetOrderedItem(-1), std::out_of_range);
    }
    // SortItems sorts any list of entries by the current order.
    list.SetSortOrder(soFileSize);
    std::vector<TImageListItem *> some = {list.GetItem(4), list.GetItem(3), list.GetItem(0)};
    list.SortItems(some);
    EXPECT_EQ(some, (std::vector<TImageListItem *>{list.GetItem(3), list.GetItem(0), list.GetItem(4)}));
}

// The numbers kept for the Type and Dimension keys sort exactly as the keys'
// texts do, however long the texts.
TEST(ImagesList, KeptTypeAndDimensionKeysSortAsTheirTexts) {
    TImagesList list;
    list.InsertItems(KeyEdgeItems());
    std::vector<TImageListItem *> inPathOrder;
    for (int i = 0; i < list.GetCount(); ++i) inPathOrder.push_back(list.GetItem(i));
    for (int32_t code : {soType, soDimension}) {
        list.SetSortOrder(code);
        EXPECT_EQ(list.GetOrderedList(), SortedByKeyTexts(inPathOrder, code)) << code;
    }
}

TEST(ImagesList, OrderedViewIsRebuiltOnlyAfterAChange) {
    TempDir dir;
    ASSERT_TRUE(WritePicture(dir.File("real.png"), 2, 2));
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), dir.File("real.png") + "\tx\r\n"));
    int keys = 0;
    TImagesList list;
    auto fill = [&] {
        std::vector<std::unique_ptr<TImageListItem>> items;
        for (const char *p : {"/c", "/a", "/b"}) items.push_back(std::make_unique<TCountingItem>(p, &keys));
        list.InsertItems(std::move(items));
    };
    fill();
    list.SetSortOrder(soName);
    list.GetOrderedList();
    EXPECT_EQ(keys, 3);
    // Picks, the same order again and reading the view use the cached view.
    list.GetOrderedItem(1);
    list.SetSortOrder(soName);
    list.GetOrderedList();
    EXPECT_EQ(keys, 3);

    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"another order", [&] { list.SetSortOrder(soFileSize); }},
        {"add", [&] { list.Add(dir.File("real.png")); }},
        {"failed add keeps it", [] {}},
        {"remove", [&] { list.Remove(list.Find(dir.File("real.png"))); }},
        {"clear", [&] { list.Clear(); fill(); }},
        {"insert", [&] { fill(); }},
        {"load", [&] { ASSERT_TRUE(list.Load(dir.File("images.lst"))); fill(); }},
    };
    for (const Step &s : steps) {
        list.GetOrderedList();
        keys = 0;
        s.change();
        const int before = keys;
        list.GetOrderedList();
        list.GetOrderedList();
        if (std::string(s.what) == "failed add keeps it") {
            EXPECT_EQ(list.Add(dir.File("missing.png")), nullptr);
            list.GetOrderedList();
            EXPECT_EQ(keys, before) << s.what;
        } else {
            // One key per counting entry for the one rebuild.
            EXPECT_EQ(keys - before, list.GetCount() - (list.Contains(dir.File("real.png")) ? 1 : 0))
                << s.what;
        }
    }
    // The view always holds exactly the entries of the list.
    list.Add(dir.File("real.png"));
    EXPECT_EQ(list.GetOrderedList().size(), size_t(list.GetCount()));
}

TEST(ImagesList, RandomOrderShufflesTheViewAndDrawsAFreshEntryPerPick) {
    TImagesList list;
    std::vector<std::unique_ptr<TImageListItem>> items;
    for (int i = 0; i < 10; ++i) items.push_back(MakeItem("/p/" + std::to_string(i) + ".png"));
    list.InsertItems(std::move(items));
    ASSERT_EQ(list.GetSortOrder(), soRandom);

    // The draws the catalogue is expected to make, replayed from the same seed:
    // k = random(2n) transpositions of two draws each, then one draw per pick.
    SetRandomSeed(1234);
    std::vector<int> view = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int32_t k = Random(20);
    for (int32_t t = 0; t < k; ++t) {
        const int32_t i = Random(10), j = Random(10);
        std::swap(view[size_t(i)], view[size_t(j)]);
    }
    std::vector<int> picks;
    for (int p = 0; p < 20; ++p) picks.push_back(Random(10));

    SetRandomSeed(1234);
    const std::vector<TImageListItem *> shuffled = list.GetOrderedList();
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(shuffled[i], list.GetItem(view[i])) << i;
    std::set<int> distinct;
    for (int p = 0; p < 20; ++p) {
        TImageListItem *picked = list.GetOrderedItem(p % 2 == 0 ? 0 : 9);
        EXPECT_EQ(picked, list.GetItem(picks[size_t(p)])) << p;
        distinct.insert(picks[size_t(p)]);
    }
    EXPECT_GT(distinct.size(), 1u);  // independent draws, not one fixed entry
    EXPECT_THROW(list.GetOrderedItem(10), std::out_of_range);

    // Picked from without its view asked for, the view is drawn just the same.
    TImagesList picker;
    std::vector<std::unique_ptr<TImageListItem>> again;
    for (int i = 0; i < 10; ++i) again.push_back(MakeItem("/p/" + std::to_string(i) + ".png"));
    picker.InsertItems(std::move(again));
    SetRandomSeed(1234);
    for (int p = 0; p < 20; ++p) EXPECT_EQ(picker.GetOrderedItem(p % 10), picker.GetItem(picks[size_t(p)])) << p;

    TImagesList empty;
    EXPECT_TRUE(empty.GetOrderedList().empty());
    EXPECT_THROW(empty.GetOrderedItem(0), std::out_of_range);
}

TEST(ImagesList, SaveWritesOneCrLfLineperEntryInPathOrder) {
    TempDir dir;
    ASSERT_TRUE(WritePicture(dir.File("sea.jpg"), 64, 48));
    ASSERT_TRUE(WritePicture(dir.File("b.png"), 3000, 200));
    TImagesList list;
    // An empty catalogue gives an empty file.
    ASSERT_TRUE(list.Save(dir.File("empty.lst")));
    EXPECT_EQ(ReadBytes(dir.File("empty.lst")), "");

    list.Add(dir.File("sea.jpg"));
    list.Add(dir.File("b.png"));
    list.Add(dir.File("sea.jpg"));
    ASSERT_TRUE(list.Save(dir.File("images.lst")));
    const std::string sea = dir.File("sea.jpg") + "\t64x48\t" + std::to_string(FileSizeOf(dir.File("sea.jpg"))) + "\r\n";
    const std::string b = dir.File("b.png") + "\t3000x200\t" + std::to_string(FileSizeOf(dir.File("b.png"))) + "\r\n";
    EXPECT_EQ(ReadBytes(dir.File("images.lst")), b + sea + sea);

    // Read back: the same entries with the same texts.
    TImagesList again;
    ASSERT_TRUE(again.Load(dir.File("images.lst")));
    EXPECT_EQ(DescribeAll(again), DescribeAll(list));
    ASSERT_TRUE(again.Save(dir.File("again.lst")));
    EXPECT_EQ(ReadBytes(dir.File("again.lst")), ReadBytes(dir.File("images.lst")));

    // A failed write reports false and leaves the catalogue alone.
    EXPECT_FALSE(list.Save(dir.File("no/such/dir/images.lst")));
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(ImagesList, LoadRecomputesEverythingAndDropsWhatIsNotAPicture) {
    TempDir dir;
    ASSERT_TRUE(WritePicture(dir.File("a.png"), 640, 480));
    ASSERT_TRUE(WritePicture(dir.File("b.bmp"), 10, 20));
    ASSERT_TRUE(WritePicture(dir.File("C.gif"), 7, 7));
    ASSERT_TRUE(WritePicture(dir.File("gone.png"), 7, 7));
    ASSERT_TRUE(WriteBytes(dir.File("text.png"), "plain text"));
    const std::string big(10 * 1024 * 1024, 'x');
    const std::string lines =
        dir.File("b.bmp") + "\t1x1\t5\r\n" +             // wrong fields: recomputed
        "no tab on this line\r\n" +                       //
        dir.File("a.png") + "\t\r\n" +                    // empty info
        "\t640x480\t80000\r\n" +                          // empty path
        dir.File("gone.png") + "\t7x7\t99\n" +            // deleted below; lone LF
        dir.File("text.png") + "\t1x1\t1\r" +             // not a picture; lone CR
        dir.File("a.png") + "\t640x480\t1\textra\tfields\r\n" +  // extra TABs count as info
        big + "\r\n" +                                    // 10 MB without a TAB
        big + "\t1x1\t1\r\n" +                            // 10 MB path
        dir.File("\xff\xfe-missing.png") + "\t1x1\t1\r\n" +  // not UTF-8, no such file
        dir.File("a.png") + std::string(1, '\0') + ".png\t1x1\t1\r\n" +  // NUL in the path
        "\r\n\r\n" +                                      // empty lines
        dir.File("C.gif") + "\t7x7";                      // no final line break
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), lines));
    ASSERT_EQ(unlink(dir.File("gone.png").c_str()), 0);

    TImagesList list;
    list.Add(dir.File("b.bmp"));  // replaced by the load
    ASSERT_TRUE(list.Load(dir.File("images.lst")));
    EXPECT_EQ(Paths(list), (std::vector<std::string>{dir.File("C.gif"), dir.File("a.png"), dir.File("b.bmp")}));
    ASSERT_TRUE(list.Save(dir.File("images.lst")));
    auto line = [&](const char *name, const char *dim) {
        return dir.File(name) + "\t" + dim + "\t" + std::to_string(FileSizeOf(dir.File(name))) + "\r\n";
    };
    EXPECT_EQ(ReadBytes(dir.File("images.lst")),
              line("C.gif", "7x7") + line("a.png", "640x480") + line("b.bmp", "10x20"));
}

// A portrait photo stored turned (EXIF orientation 6) is listed at its upright
// size, both added and loaded; a line a list kept before with the stored size
// gets the upright one at the next save.
TEST(ImagesList, APortraitPhotoIsListedAndSavedAtItsUprightSize) {
    TempDir dir;
    const std::string portrait = dir.File("portrait.jpg");
    ASSERT_TRUE(WriteBytes(portrait, JpegWithOrientation(EncodeWithQt(QuadrantPicture(64, 48), "jpeg"), 6)));
    const std::string size = std::to_string(FileSizeOf(portrait));
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), portrait + "\t64x48\t" + size + "\r\n"));

    TImagesList added;
    added.Add(portrait);
    ASSERT_EQ(added.GetPathList().Count(), 1);
    EXPECT_EQ(added.GetPathList().Objects(0)->GetDimension(), "48x64");

    TImagesList loaded;
    ASSERT_TRUE(loaded.Load(dir.File("images.lst")));
    ASSERT_EQ(loaded.GetPathList().Count(), 1);
    EXPECT_EQ(loaded.GetPathList().Objects(0)->GetDimension(), "48x64");
    ASSERT_TRUE(loaded.Save(dir.File("images.lst")));
    EXPECT_EQ(ReadBytes(dir.File("images.lst")), portrait + "\t48x64\t" + size + "\r\n");
}

// The entries of a loaded list share one block with their paths; each way of
// leaving the list must end such an entry without freeing it on its own, and
// leave the others' paths whole.
TEST(ImagesList, EntriesOfALoadedListLeaveInEveryWayAndTheRestKeepTheirPaths) {
    TempDir dir;
    std::string lines;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(dir.File("picture-" + std::to_string(100 + i) + ".png"));
        ASSERT_TRUE(WritePicture(names.back(), 4, 3));
        lines += names.back() + "\t4x3\t" + std::to_string(FileSizeOf(names.back())) + "\r\n";
    }
    const std::string listFile = dir.File("images.lst");
    ASSERT_TRUE(WriteBytes(listFile, lines));
    const std::string added = dir.File("added.png");
    ASSERT_TRUE(WritePicture(added, 4, 3));

    TImagesList list;
    for (int round = 0; round < 2; ++round) {  // a second load replaces the first block
        ASSERT_TRUE(list.Load(listFile));
        ASSERT_EQ(list.GetCount(), 40);
        ASSERT_NE(list.Add(added), nullptr);  // a heap entry among them
        list.Remove(list.Find(names[3]));
        list.RemoveItems({list.Find(names[0]), list.Find(names[10]), list.Find(added), list.Find(names[39])});
        std::vector<std::string> kept;
        for (int i = 0; i < 40; ++i)
            if (i != 0 && i != 3 && i != 10 && i != 39) kept.push_back(names[size_t(i)]);
        EXPECT_EQ(Paths(list), kept) << round;
        for (const std::string &path : kept) EXPECT_NE(list.Find(path), nullptr) << path;
    }
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ImagesList, AnEntryMadeInAFullArenaGoesOnTheHeap) {
    TBumpArena arena(sizeof(TImageListItem) + 16);
    auto first = TImageListItem::MakeIn(arena, "/p/a.png");
    auto second = TImageListItem::MakeIn(arena, "/p/second-does-not-fit.png");
    EXPECT_EQ(first->FileName(), "/p/a.png");
    EXPECT_EQ(second->FileName(), "/p/second-does-not-fit.png");
    const auto *base = static_cast<const char *>(static_cast<const void *>(first.get()));
    EXPECT_EQ(first->FileName().data(), base + sizeof(TImageListItem));  // right after the entry
    EXPECT_EQ(first->FileName().data()[first->FileName().size()], '\0');
    EXPECT_LT(arena.Used(), sizeof(TImageListItem) * 2);
}

TEST(ImagesList, AnEntryWhoseDecodeFailedStaysForTheRunButIsNotSaved) {
    TempDir dir;
    for (const char *name : {"cut.png", "good.png", "worker.png"})
        ASSERT_TRUE(WritePicture(dir.File(name), 64, 48));
    // Cut short after its header: the load, which reads headers only, keeps it.
    const std::string png = ReadBytes(dir.File("cut.png"));
    ASSERT_TRUE(WriteBytes(dir.File("cut.png"), png.substr(0, png.size() / 2)));
    const std::string listFile = dir.File("images.lst");
    std::string lines;
    for (const char *name : {"cut.png", "good.png", "worker.png"})
        lines += dir.File(name) + "\t64x48\t" + std::to_string(FileSizeOf(dir.File(name))) + "\r\n";
    ASSERT_TRUE(WriteBytes(listFile, lines));

    TImagesList list;
    ASSERT_TRUE(list.Load(listFile));
    ASSERT_EQ(list.GetCount(), 3);
    TImageListItem *cut = list.Find(dir.File("cut.png"));
    TImageListItem *good = list.Find(dir.File("good.png"));
    TImageListItem *worker = list.Find(dir.File("worker.png"));
    ASSERT_TRUE(cut && good && worker);
    EXPECT_FALSE(cut->DecodeFailed());

    EXPECT_EQ(cut->CreateGraphic(), nullptr);
    EXPECT_TRUE(cut->DecodeFailed());
    EXPECT_NE(good->CreateGraphic(), nullptr);
    EXPECT_FALSE(good->DecodeFailed());
    worker->NoteDecodeFailed();  // as code decoding the file on a worker reports it

    // Still in the catalogue for the rest of the run.
    EXPECT_EQ(Paths(list), (std::vector<std::string>{dir.File("cut.png"), dir.File("good.png"),
                                                     dir.File("worker.png")}));
    EXPECT_EQ(list.GetOrderedList().size(), 3u);
    EXPECT_TRUE(cut->IsValid());

    ASSERT_TRUE(list.Save(listFile));
    EXPECT_EQ(ReadBytes(listFile), dir.File("good.png") + "\t64x48\t" +
                                       std::to_string(FileSizeOf(dir.File("good.png"))) + "\r\n");
    EXPECT_EQ(list.GetCount(), 3);
    TImagesList next;  // the next start
    ASSERT_TRUE(next.Load(listFile));
    EXPECT_EQ(Paths(next), (std::vector<std::string>{dir.File("good.png")}));
}

// What the list file keeps of each line across a load and a save, with the
// disk of some pictures away and files coming and going during the run.
TEST(ImagesList, PicturesWhoseFolderIsAwayStayInTheListFile) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("here").c_str(), 0755), 0);
    for (const char *name : {"here/a.png", "here/b.png", "here/moved.png", "here/fixed.png"})
        ASSERT_TRUE(WritePicture(dir.File(name), 8, 6));
    ASSERT_TRUE(WriteBytes(dir.File("here/damaged.png"), "not a picture"));
    const std::string fixedBytes = ReadBytes(dir.File("here/fixed.png"));
    auto saved = [&](const char *name) {
        return dir.File(name) + "\t8x6\t" + std::to_string(FileSizeOf(dir.File(name))) + "\r\n";
    };
    struct Line {
        const char *name;
        std::string text;  // as listed, after the path
        bool kept;         // written back by the save
    };
    const Line lines[] = {
        {"here/b.png", "\t1x1\t1", true},                 // recomputed as always
        {"usb/2024/far.jpg", "\t4000x3000\t123\textra", true},  // folder away: kept unchanged
        {"here/gone.png", "\t8x6\t99", false},            // gone from a folder that is there
        {"here/damaged.png", "\t8x6\t13", false},         // there, but no picture
        {"here/a.png", "\t8x6\t1", true},
        {"usb/2023/near.png", "\t1x1\t1", true},            // kept, in path order
        {"here/moved.png", "\t8x6\t1", true},             // renamed away during the run
        {"here/fixed.png", "\t8x6\t1", true},             // damaged for a while during the run
    };
    std::string listed;
    for (const Line &l : lines) listed += dir.File(l.name) + l.text + "\r\n";
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), listed));

    TImagesList list;
    ASSERT_TRUE(list.Load(dir.File("images.lst")));
    // Only pictures that load are entries.
    EXPECT_EQ(Paths(list), (std::vector<std::string>{dir.File("here/a.png"), dir.File("here/b.png"),
                                                     dir.File("here/fixed.png"), dir.File("here/moved.png")}));
    TImageListItem *moved = list.Find(dir.File("here/moved.png"));
    TImageListItem *fixed = list.Find(dir.File("here/fixed.png"));
    ASSERT_TRUE(moved && fixed);
    ASSERT_EQ(std::rename(dir.File("here/moved.png").c_str(), dir.File("here/moved.tmp").c_str()), 0);
    EXPECT_EQ(moved->CreateGraphic(), nullptr);
    EXPECT_FALSE(moved->DecodeFailed());
    moved->NoteDecodeFailed();  // as a decode elsewhere reports it
    EXPECT_FALSE(moved->DecodeFailed());
    ASSERT_TRUE(WriteBytes(dir.File("here/fixed.png"), "half written"));
    EXPECT_EQ(fixed->CreateGraphic(), nullptr);
    EXPECT_TRUE(fixed->DecodeFailed());
    ASSERT_TRUE(WriteBytes(dir.File("here/fixed.png"), fixedBytes));
    EXPECT_NE(fixed->CreateGraphic(), nullptr);
    EXPECT_FALSE(fixed->DecodeFailed());

    // Saved while moved.png is still away.
    ASSERT_TRUE(list.Save(dir.File("images.lst")));
    EXPECT_EQ(ReadBytes(dir.File("images.lst")),
              saved("here/a.png") + saved("here/b.png") + saved("here/fixed.png") +
                  dir.File("here/moved.png") + "\t8x6\t" + std::to_string(moved->GetFileSize()) + "\r\n" +
                  dir.File("usb/2024/far.jpg") + "\t4000x3000\t123\textra\r\n" +
                  dir.File("usb/2023/near.png") + "\t1x1\t1\r\n");
    for (const Line &l : lines)
        EXPECT_EQ(ReadBytes(dir.File("images.lst")).find(dir.File(l.name) + "\t") != std::string::npos, l.kept)
            << l.name;

    // The disk is back: its pictures are entries again.
    ASSERT_EQ(mkdir(dir.File("usb").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("usb/2023").c_str(), 0755), 0);
    ASSERT_TRUE(WritePicture(dir.File("usb/2023/near.png"), 5, 5));
    TImagesList next;
    ASSERT_TRUE(next.Load(dir.File("images.lst")));
    EXPECT_NE(next.Find(dir.File("usb/2023/near.png")), nullptr);
    EXPECT_EQ(next.AwayLines(), (std::vector<std::string>{dir.File("usb/2024/far.jpg") + "\t4000x3000\t123\textra"}));
    // Clearing the list clears them too.
    next.Clear();
    ASSERT_TRUE(next.Save(dir.File("images.lst")));
    EXPECT_EQ(ReadBytes(dir.File("images.lst")), "");
}

// A picture whose disk was away when the list was read, added again once the
// disk is back: the entry takes the place of the kept line, so the list file
// names it once, whichever way it was added. A kept line the user removes is
// gone from the file.
TEST(ImagesList, AKeptLineGivesWayToTheSamePictureAdded) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("usb").c_str(), 0755), 0);
    const std::vector<std::string> paths = {dir.File("usb/a.png"), dir.File("usb/b.png"), dir.File("usb/c.png")};
    for (const std::string &path : paths) ASSERT_TRUE(WritePicture(path, 8, 6));
    std::string listed;
    for (const std::string &path : paths) listed += path + "\t8x6\t" + std::to_string(FileSizeOf(path)) + "\r\n";
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), listed));
    // Unmounted between the save and the load.
    ASSERT_EQ(std::rename(dir.File("usb").c_str(), dir.File("usb.away").c_str()), 0);
    TImagesList list;
    ASSERT_TRUE(list.Load(dir.File("images.lst")));
    ASSERT_EQ(list.GetCount(), 0);
    ASSERT_EQ(list.AwayLines().size(), 3u);
    const std::string cLine = list.AwayLines()[2];

    ASSERT_EQ(std::rename(dir.File("usb.away").c_str(), dir.File("usb").c_str()), 0);
    ASSERT_NE(list.Add(paths[0]), nullptr);
    ASSERT_NE(list.AddFiles({paths[1]}).front(), nullptr);
    EXPECT_EQ(list.AwayLines(), std::vector<std::string>{cLine});
    list.RemoveKeptLines({cLine, cLine});  // one line: the second is not kept
    EXPECT_TRUE(list.AwayLines().empty());
    ASSERT_TRUE(list.Save(dir.File("images.lst")));
    std::string want;
    for (int i = 0; i < 2; ++i) want += paths[size_t(i)] + "\t8x6\t" + std::to_string(FileSizeOf(paths[size_t(i)])) + "\r\n";
    EXPECT_EQ(ReadBytes(dir.File("images.lst")), want);
}

TEST(ImagesList, PathsThatAreNotUtf8KeepTheirBytes) {
    TempDir dir;
    const std::string path = dir.File("caf\xe9-\xff.png");  // Latin-1 and a stray byte
    const std::string line = path + "\t5x4\t";
    {
        TImagesList list;
        list.InsertItems([&] {
            std::vector<std::unique_ptr<TImageListItem>> v;
            v.push_back(MakeItem(path, 5, 4, 77));
            return v;
        }());
        EXPECT_EQ(list.GetItem(0)->GetName(), "caf\xe9-\xff.png");
        ASSERT_TRUE(list.Save(dir.File("images.lst")));
        EXPECT_EQ(ReadBytes(dir.File("images.lst")), line + "77\r\n");
    }
    // Loading needs the picture class to open the file by its bytes.
    ASSERT_TRUE(WritePicture(dir.File("plain.png"), 5, 4));
    ASSERT_EQ(std::rename(dir.File("plain.png").c_str(), path.c_str()), 0);
    struct Cleanup {
        std::string p;
        ~Cleanup() { unlink(p.c_str()); }  // the temporary folder cannot remove it by name
    } cleanup{path};
    ASSERT_TRUE(LoadGraphicFromFile(path));
    TImagesList list;
    ASSERT_TRUE(list.Load(dir.File("images.lst")));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0)->FileName(), path);
    ASSERT_TRUE(list.Save(dir.File("images.lst")));
    EXPECT_EQ(ReadBytes(dir.File("images.lst")), line + std::to_string(FileSizeOf(path)) + "\r\n");
}

TEST(ImagesList, LoadOfAMissingOrUnreadableFileLeavesTheEntries) {
    TempDir dir;
    TImagesList list;
    list.InsertItems([] {
        std::vector<std::unique_ptr<TImageListItem>> v;
        v.push_back(MakeItem("/p/kept.png"));
        return v;
    }());
    EXPECT_FALSE(list.Load(dir.File("missing.lst")));
    EXPECT_FALSE(list.Load(dir.Path()));  // a folder cannot be read as a list
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/p/kept.png"}));
    // An empty file is a list without entries.
    ASSERT_TRUE(WriteBytes(dir.File("empty.lst"), ""));
    EXPECT_TRUE(list.Load(dir.File("empty.lst")));
    EXPECT_EQ(list.GetCount(), 0);
}

// What fails on a worker while a list loads or pictures are decoded comes back
// to the caller, the program going on; a failed add leaves the list as it was.
TEST(ImagesList, AFailureOnAWorkerComesBackToTheCaller) {
    TempDir dir;
    std::string text;
    std::vector<std::string> paths;
    for (const char *name : {"a.png", "bad.png", "c.png"}) {
        paths.push_back(dir.File(name));
        ASSERT_TRUE(WritePicture(paths.back(), 4, 4));
        text += paths.back() + "\t4x4\t1\r\n";
    }
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), text));
    TFailingLoadList list("bad.png");
    EXPECT_THROW(list.Load(dir.File("images.lst")), std::bad_alloc);
    EXPECT_EQ(list.GetCount(), 0);

    TThreadWorkPool pool(4);
    TImagesList::TDecodeHooks hooks;
    hooks.starting = [](size_t index) {
        if (index == 1) throw std::runtime_error("hook");
    };
    EXPECT_THROW(TImagesList::DecodeFiles(pool, paths, list.GetDecodeBudget(), hooks), std::runtime_error);
    // Nothing is left stuck: the pool and the budget serve the next add.
    list.SetWorkPool(&pool);
    EXPECT_EQ(list.AddFiles(paths).size(), 3u);
    EXPECT_EQ(list.GetCount(), 3);
}

// Loading and adding run on the pool the list is given.
TEST(ImagesList, LoadAndAddRunOnTheGivenPool) {
    TempDir dir;
    ASSERT_TRUE(WritePicture(dir.File("kept.png"), 4, 4));
    // Lines enough for the load to cut the file into several parts.
    std::string text = dir.File("kept.png") + "\t4x4\t1\r\n";
    for (int i = 0; i < 2000; ++i) text += dir.File("gone" + std::to_string(i) + ".png") + "\t4x4\t1\r\n";
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), text));
    TCountingPool pool(4);
    TImagesList list;
    list.SetWorkPool(&pool);
    EXPECT_EQ(&list.WorkPool(), &pool);
    ASSERT_TRUE(list.Load(dir.File("images.lst")));
    EXPECT_EQ(list.GetCount(), 1);
    const int loadTasks = pool.started;
    EXPECT_GT(loadTasks, 0);
    std::vector<std::string> more;
    for (const char *name : {"b.png", "c.png", "d.png"}) {
        more.push_back(dir.File(name));
        ASSERT_TRUE(WritePicture(more.back(), 4, 4));
    }
    list.AddFiles(more);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_GT(pool.started, loadTasks);
}

TEST(ImagesList, PathsTheListFileCannotHoldAreRefusedAndNeverWritten) {
    // A TAB would cut the path short on reading, a line break would split the
    // line: either could name another picture that happens to exist. Such
    // pictures are refused when added, one at a time or many at once.
    TempDir dir;
    const std::vector<std::string> unfit = {"a.png\tb.png", "x\nb.png", "y\rb.png"};
    for (const char *name : {"a.png", "a.png\tb.png", "x\nb.png", "y\rb.png"})
        ASSERT_TRUE(WritePicture(dir.File("tmp.png"), 3, 3) &&
                    std::rename(dir.File("tmp.png").c_str(), dir.File(name).c_str()) == 0);
    TImagesList list;
    ASSERT_NE(list.Add(dir.File("a.png")), nullptr);
    std::vector<std::string> many = {dir.File("a.png")};
    for (const std::string &name : unfit) {
        EXPECT_EQ(list.Add(dir.File(name)), nullptr) << name;
        many.push_back(dir.File(name));
    }
    const std::vector<TImageListItem *> added = list.AddFiles(many);
    EXPECT_NE(added[0], nullptr);
    EXPECT_EQ(std::count(added.begin(), added.end(), nullptr), 3);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{dir.File("a.png"), dir.File("a.png")}));
    // Put in by other means, they are still not written.
    std::vector<std::unique_ptr<TImageListItem>> forced;
    for (const std::string &name : unfit) forced.push_back(MakeItem(dir.File(name)));
    list.InsertItems(std::move(forced));
    ASSERT_TRUE(list.Save(dir.File("images.lst")));
    TImagesList again;
    ASSERT_TRUE(again.Load(dir.File("images.lst")));
    EXPECT_EQ(Paths(again), (std::vector<std::string>{dir.File("a.png"), dir.File("a.png")}));
}

// A load that decodes every listed picture in full.
class TFullDecodeList : public TImagesList {
protected:
    bool ValidateListed(TImageListItem &item) override { return item.IsValid(); }
};

TEST(ImagesList, HeaderLoadGivesWhatAFullDecodeLoadGives) {
    TempDir dir;
    struct Pic {
        const char *name;
        int w, h;
    } pics[] = {{"one.bmp", 31, 17},  {"two.dib", 2, 200},   {"three.jpg", 640, 480},
                {"four.JPEG", 33, 1}, {"five.png", 1, 1},    {"six.gif", 300, 2},
                {"seven.giff", 9, 9}, {"eight.tif", 120, 80}, {"nine.tiff", 1, 500},
                {"dup.png", 12, 13}};
    std::string lines;
    for (const Pic &p : pics) {
        ASSERT_TRUE(WritePicture(dir.File(p.name), p.w, p.h)) << p.name;
        lines += dir.File(p.name) + "\t0x0\t0\r\n";
    }
    ASSERT_TRUE(WriteBytes(dir.File("text.jpg"), "no picture"));
    ASSERT_TRUE(WriteBytes(dir.File("empty.gif"), ""));
    lines += dir.File("text.jpg") + "\tx\r\n" + dir.File("empty.gif") + "\tx\r\n" +
             dir.File("missing.png") + "\tx\r\n" + dir.File("dup.png") + "\tx\r\n" +
             dir.File("notes.txt") + "\tx\r\n";
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), lines));

    TImagesList byHeader;
    TFullDecodeList byDecode;
    ASSERT_TRUE(byHeader.Load(dir.File("images.lst")));
    ASSERT_TRUE(byDecode.Load(dir.File("images.lst")));
    EXPECT_EQ(byHeader.GetCount(), 11);
    EXPECT_EQ(DescribeAll(byHeader), DescribeAll(byDecode));
}

// A list long enough to be read in many pieces on many cores, with every kind
// of line and line break: the same entries and kept lines as adding its
// pictures one after another in file order.
TEST(ImagesList, LongListLoadsAsItsLinesOneAfterAnother) {
    TempDir dir;
    const char *exts[] = {"png", "bmp", "gif", "jpg", "tif"};
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(WritePicture(dir.File(std::string("base.") + exts[k]), 3 + k, 9 - k));
    std::string text;
    std::vector<std::string> pictures, away;
    const char *breaks[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < 3000; ++i) {
        const std::string ext = exts[i % 5];
        std::string path = dir.File("p" + std::to_string(i) + "." + ext);
        std::string line;
        if (i % 11 == 0) {
            line = dir.File("away" + std::to_string(i % 3) + "/q" + std::to_string(i) + ".png") + "\t1x1\t" +
                   std::to_string(i);
            away.push_back(line);
        } else if (i % 7 == 0) {
            line = path + "\t1x1\t1";  // no such file
        } else if (i % 13 == 0) {
            line = "no tab " + std::to_string(i);
        } else {
            ASSERT_EQ(link(dir.File("base." + ext).c_str(), path.c_str()), 0);
            if (i % 17 == 0) path = pictures[size_t(i) % pictures.size()];  // listed twice
            line = path + "\t0x0\t0";
            pictures.push_back(path);
        }
        text += line + breaks[i % 3];
    }
    ASSERT_TRUE(WriteBytes(dir.File("images.lst"), text));

    TImagesList loaded, added;
    ASSERT_TRUE(loaded.Load(dir.File("images.lst")));
    for (const std::string &path : pictures) ASSERT_NE(added.Add(path), nullptr) << path;
    EXPECT_EQ(loaded.GetCount(), int(pictures.size()));
    EXPECT_EQ(DescribeAll(loaded), DescribeAll(added));
    EXPECT_EQ(loaded.AwayLines(), away);
}

TEST(ImagesList, AddFilesGivesWhatAddingOneByOneGives) {
    TempDir dir;
    std::vector<std::string> paths;
    const char *exts[] = {"png", "jpg", "bmp", "gif", "tif"};
    for (int i = 0; i < 30; ++i) {
        const std::string path = dir.File("p" + std::to_string(i % 23) + "." + exts[i % 5]);
        if (i < 23) {
            ASSERT_TRUE(WritePicture(path, 20 + i, 30 + 2 * i));
        }
        paths.push_back(path);  // the last seven are duplicates
    }
    ASSERT_TRUE(WriteBytes(dir.File("bad.png"), "not a picture"));
    paths.insert(paths.begin() + 5, dir.File("bad.png"));
    paths.insert(paths.begin() + 9, dir.File("missing.jpg"));

    for (size_t count : {size_t(5), paths.size()}) {  // a few go in one by one, many in one pass
        const std::vector<std::string> batch(paths.begin(), paths.begin() + long(count));
        TImagesList serial, parallel;
        for (TImagesList *list : {&serial, &parallel}) {
            list->Add(paths[3]);
            list->Add(paths[0]);
        }
        std::vector<TImageListItem *> serialResult;
        for (const std::string &p : batch) serialResult.push_back(serial.Add(p));
        const std::vector<TImageListItem *> parallelResult = parallel.AddFiles(batch);

        EXPECT_EQ(DescribeAll(parallel), DescribeAll(serial));
        ASSERT_EQ(parallelResult.size(), batch.size());
        auto indexOf = [](TImagesList &list, TImageListItem *item) {
            for (int i = 0; i < list.GetCount(); ++i)
                if (list.GetItem(i) == item) return i;
            return -1;
        };
        for (size_t i = 0; i < batch.size(); ++i) {
            EXPECT_EQ(parallelResult[i] == nullptr, serialResult[i] == nullptr) << i;
            if (serialResult[i]) {
                EXPECT_EQ(indexOf(parallel, parallelResult[i]), indexOf(serial, serialResult[i])) << i;
            }
        }
    }
    TImagesList list;
    EXPECT_TRUE(list.AddFiles({}).empty());
    EXPECT_EQ(list.GetCount(), 0);
}

// The header read for the budget, the decode and the file size all come from
// one open of each file, whatever its format; the entries are as Add makes them.
TEST(ImagesList, AddFilesOpensEachFileOnce) {
    TempDir dir;
    std::vector<std::string> names;
    for (const char *ext : {"png", "jpg", "bmp", "gif", "tif"}) {
        names.push_back(std::string("p.") + ext);
        ASSERT_TRUE(WritePicture(dir.File(names.back()), 40, 30));
    }
    ASSERT_TRUE(WriteBytes(dir.File("bad.png"), "not a picture"));
    names.push_back("bad.png");
    std::vector<std::string> paths;
    for (const std::string &name : names) paths.push_back(dir.File(name));

    // The kernel notes every open of a file in the folder as it happens.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_OPEN), 0);
    TImagesList list;
    const std::vector<TImageListItem *> added = list.AddFiles(paths);
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0) ++opens[event->name];
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    ::close(watch);

    ASSERT_EQ(added.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(opens[names[i]], 1) << names[i];
        if (names[i] == "bad.png") {
            EXPECT_EQ(added[i], nullptr);
            continue;
        }
        ASSERT_NE(added[i], nullptr) << names[i];
        EXPECT_EQ(added[i]->GetInfo(), "40x30\t" + std::to_string(FileSizeOf(paths[i]))) << names[i];
    }
}

TEST(ImagesList, AddFilesKeepsThePixelBytesInFlightWithinItsBudget) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(dir.File("big" + std::to_string(i) + ".png"));
        ASSERT_TRUE(WritePicture(paths.back(), 1000, 1000));
    }
    const int64_t picture = 1000 * 1000 * 4;

    TImagesList list;
    list.SetDecodeBudget(3 * picture);
    list.AddFiles(paths);
    EXPECT_EQ(list.GetCount(), 12);
    EXPECT_LE(list.GetPeakDecodeBytes(), 3 * picture);
    // Each decode reserves one picture's bytes, so a peak of two means two at once.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GE(list.GetPeakDecodeBytes(), 2 * picture) << "the decodes did not run side by side";
    }

    // An unreadable header gets the whole budget, so it runs alone.
    ASSERT_TRUE(WriteBytes(dir.File("bad.png"), "not a picture"));
    paths.push_back(dir.File("bad.png"));
    TImagesList mixed;
    mixed.SetDecodeBudget(3 * picture);
    mixed.AddFiles(paths);
    EXPECT_LE(mixed.GetPeakDecodeBytes(), 3 * picture);
    EXPECT_EQ(DescribeAll(mixed), DescribeAll(list));

    // A budget below one picture decodes one at a time and still takes them all.
    TImagesList tight;
    tight.SetDecodeBudget(picture / 2);
    tight.AddFiles(paths);
    EXPECT_EQ(tight.GetCount(), 12);
    EXPECT_LE(tight.GetPeakDecodeBytes(), picture / 2);
    EXPECT_EQ(DescribeAll(tight), DescribeAll(list));
}

TEST(ImagesList, RemoveItemsLeavesWhatRemovingOneByOneLeaves) {
    // Runs of equal paths keep their order; an entry of another list is left alone.
    auto fill = [](TImagesList &list, std::vector<TImageListItem *> &entries) {
        std::vector<std::unique_ptr<TImageListItem>> items;
        const char *paths[] = {"/p/b.png", "/p/a.png", "/p/b.png", "/p/c.png", "/p/b.png", "/p/d.png"};
        int32_t size = 100;
        for (const char *p : paths) items.push_back(MakeItem(p, 10, 10, size++));
        for (auto &item : items) entries.push_back(item.get());
        list.InsertItems(std::move(items));
    };
    TImagesList bulk, single;
    std::vector<TImageListItem *> bulkEntries, singleEntries;
    fill(bulk, bulkEntries);
    fill(single, singleEntries);
    auto stranger = MakeItem("/p/zz.png"), stranger2 = MakeItem("/p/b.png");
    for (size_t doomed : {2u, 5u, 1u}) single.Remove(singleEntries[doomed]);
    bulk.RemoveItems({bulkEntries[2], stranger.get(), bulkEntries[5], stranger2.get(), bulkEntries[1]});
    EXPECT_EQ(DescribeAll(bulk), DescribeAll(single));
    ASSERT_EQ(bulk.GetCount(), 3);
    EXPECT_EQ(bulk.GetItem(0), bulkEntries[4]);  // the one taken in last comes first
    EXPECT_EQ(bulk.GetItem(1), bulkEntries[0]);
    EXPECT_EQ(bulk.Find("/p/b.png"), bulkEntries[4]);
    EXPECT_EQ(bulk.GetOrderedList().size(), 3u);
    bulk.RemoveItems({});
    EXPECT_EQ(bulk.GetCount(), 3);
}
