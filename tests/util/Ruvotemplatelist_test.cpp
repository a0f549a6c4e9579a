/*
 * Checks the pointer list through its public operations, comparing the order of the items after
 * each group of edits. The items belong to the fixture and carry the ids 1 to 5, so an expected
 * order reads as a list of numbers. The cases also cover absent items, null entries and indexes
 * out of range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Ruvotemplatelist.h"

namespace {
struct Item {
    int id;
};

// A null entry shows as 0, which no item uses as its id.
std::vector<int> Ids(TRuvoTemplateList<Item *> &list) {
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i) ids.push_back(list.Get(i) ? list.Get(i)->id : 0);
    return ids;
}
}  // namespace

class TemplateList : public ::testing::Test {
protected:
    Item a{1}, b{2}, c{3}, d{4}, e{5};
};

TEST_F(TemplateList, NewListHasNoStorage) {
    TRuvoTemplateList<Item *> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_FALSE(list.HasStorage());
    EXPECT_EQ(list.IndexOf(&a), -1);
    // Even a search that finds nothing creates the storage, whereas Count, First and Last above do
    // not.
    EXPECT_TRUE(list.HasStorage());
}

TEST_F(TemplateList, EditingOperations) {
    TRuvoTemplateList<Item *> list;
    EXPECT_EQ(list.Add(&a), &a);
    list.Add(&c);
    list.Insert(1, &b);
    // An index equal to Count is allowed and appends.
    list.Insert(3, &d);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Last(), &d);

    // The target index counts after the item has been taken out: 1 leaves 2, 3, 4 and goes in at
    // index 2, giving 2, 3, 1, 4.
    list.Move(0, 2);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1, 4}));
    list.Exchange(0, 3);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 3, 1, 2}));
    // Remove returns the index the item had, or -1 when it is absent.
    EXPECT_EQ(list.Remove(&c), 1);
    EXPECT_EQ(list.Remove(&c), -1);
    // The list is now 4, 1, 2. Putting null over 4 and adding another gives null, 1, 2, null, and
    // Pack drops both nulls while keeping the order.
    list.Put(0, nullptr);
    list.Add(nullptr);
    list.Pack();
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(TemplateList, IndexErrorsLeaveTheListUnchanged) {
    TRuvoTemplateList<Item *> list;
    list.Add(&a);
    list.Add(&b);
    // With two items, Insert accepts 0 to 2 but the other operations only 0 and 1, so each call
    // here is just outside its range.
    EXPECT_THROW(list.Insert(3, &c), EListError);
    EXPECT_THROW(list.Insert(-1, &c), EListError);
    EXPECT_THROW(list.Delete(2), EListError);
    EXPECT_THROW(list.Move(0, 2), EListError);
    EXPECT_THROW(list.Exchange(-1, 0), EListError);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
}

TEST_F(TemplateList, MoveToFirstAndLast) {
    TRuvoTemplateList<Item *> list;
    for (Item *p : {&a, &b, &c}) list.Add(p);
    list.MoveToFirst(&a);  // already first
    list.MoveToFirst(&e);  // absent
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    list.MoveToFirst(&c);
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 2}));

    // MoveToLast returns the item's new index, here Count - 1, or -1 when the item is absent.
    EXPECT_EQ(list.MoveToLast(&b), 2);  // already last: unchanged
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.MoveToLast(&e), -1);
    EXPECT_EQ(list.MoveToLast(&c), 2);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
}

TEST_F(TemplateList, AddListAppendsInOrderAndNeverOwns) {
    TRuvoTemplateList<Item *> list;
    list.Add(&a);
    list.Add(&b);
    // A null list adds nothing and is handed back as it came.
    EXPECT_EQ(list.AddList(nullptr), nullptr);
    {
        auto other = std::make_unique<TRuvoTemplateList<Item *>>();
        for (Item *p : {&c, &d, &e}) other->Add(p);
        EXPECT_EQ(list.AddList(other.get()), other.get());
        EXPECT_EQ(other->Count(), 3);
    }  // destroying the other list leaves its items alone
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(e.id, 5);
}
