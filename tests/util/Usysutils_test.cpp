/*
 * Tests time arithmetic and its replaceable clocks, combo boxes whose entries carry integer
 * values, and string lists that stay sorted and are searched by text. Times are days held in a
 * double, with the time of day as the fraction, hence the factor 86400. The clock sources are
 * shared by the whole process, so each test that replaces one hands back an empty function at its
 * end to restore the system's clock. The combo box tests need a QApplication, as all Qt widgets
 * do.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>

#include "Usortedstringlist.h"
#include "Usysutils.h"
#include "Usysutils_combo.h"

TEST(ElapsedTime, SecondsBetweenIsSignedDifferenceInSeconds) {
    // A quarter of a day is 21600 seconds. Both fractions are exact in binary, so no rounding
    // enters.
    const TDateTime a = 45000.5, b = 45000.25;  // six hours apart
    EXPECT_DOUBLE_EQ(SecondsBetween(a, b), 6 * 3600.0);
    EXPECT_DOUBLE_EQ(SecondsBetween(b, a), -6 * 3600.0);
    EXPECT_DOUBLE_EQ(SecondsBetween(a, a), 0.0);
}

// The bound leaves out leap days, which gives it some slack.
TEST(ElapsedTime, SecondsSinceMeasuresUpToNow) {
    // The stamp 0.0 is 30 December 1899: more than 125 years before the real now.
    EXPECT_GT(SecondsSince(0.0), 125.0 * 365 * 86400);
    const TDateTime start = 46000.5;
    // The lambda refers to the local start, so the source must be reset before this test returns.
    SetNowSource([&] { return start + 0.25 / 86400; });
    // Near day 46000 neighbouring doubles lie about 7.3e-12 days, or 6.3e-7 seconds, apart, so the
    // quarter second cannot be met exactly.
    EXPECT_NEAR(SecondsSince(start), 0.25, 1e-6);
    SetNowSource({});
}

TEST(ElapsedTime, NowMatchesTheLocalCalendar) {
    // 1 January 2000 00:00 local time is day 36526.
    const QDateTime local(QDate(2000, 1, 1), QTime(0, 0));
    // Whole days since 2000 plus today's fraction, to be matched by Qt's calendar below.
    const double days = SecondsBetween(Now(), 36526.0) / 86400.0;
    const double expected = local.daysTo(QDateTime::currentDateTime()) +
                            QDateTime::currentDateTime().time().msecsSinceStartOfDay() / 86400000.0;
    // Two seconds of tolerance, because the clock is read separately for each side.
    EXPECT_NEAR(days, expected, 1.0 / 86400 * 2);
}

TEST(ElapsedTime, NowSourceCanBeReplacedAndRestored) {
    SetNowSource([] { return 100.0; });
    EXPECT_EQ(Now(), 100.0);
    // Half a day, from 99.5 to 100.0, is 43200 seconds.
    EXPECT_DOUBLE_EQ(SecondsSince(99.5), 43200.0);
    SetNowSource({});
    // Day 40000 fell in 2009, so the real clock is past it and the fixed 100.0 is not.
    EXPECT_GT(Now(), 40000.0);
}

TEST(ElapsedTime, MonotonicSourceCanBeReplacedAndRestored) {
    const int64_t real = MonotonicNanoseconds();
    SetMonotonicSource([] { return int64_t(42); });
    EXPECT_EQ(MonotonicNanoseconds(), 42);
    SetMonotonicSource({});
    EXPECT_GE(MonotonicNanoseconds(), real);  // the system's clock again, never going back
}

class ComboValues : public ::testing::Test {
protected:
    // Two entries share the value 60, so a search has to choose between them; the negative value
    // shows that -5 is data and no mark for "none".
    void SetUp() override {
        AddComboItem(&combo, "none", 0);
        AddComboItem(&combo, "minute", 60);
        AddComboItem(&combo, "again a minute", 60);
        AddComboItem(&combo, "negative", -5);
    }
    QComboBox combo;
};

TEST(ComboValuesAdded, AddingLeavesTheSelectionAsItWas) {
    QComboBox combo;
    int changes = 0;
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    // A plain QComboBox selects its first entry by itself when one is added to an empty box.
    // AddComboItem must prevent that without a signal, as the count at the end shows.
    AddComboItem(&combo, "first", 5);
    AddComboItem(&combo, "second", 6);
    EXPECT_EQ(combo.currentIndex(), -1);  // a fresh box selects nothing
    EXPECT_EQ(GetComboValue(&combo, 10), 10);
    combo.setCurrentIndex(1);
    AddComboItem(&combo, "third", 7);
    EXPECT_EQ(combo.currentIndex(), 1);
    // Shows that the value comes from the selected entry and that adding a third did not shift it.
    EXPECT_EQ(GetComboValue(&combo, 10), 6);
    EXPECT_EQ(changes, 1);  // only the selection made above
}

TEST_F(ComboValues, ValuesRideWithEntries) {
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(1), "minute");
    combo.setCurrentIndex(3);
    EXPECT_EQ(GetComboValue(&combo, 10), -5);
}

TEST_F(ComboValues, NoSelectionGivesTheDefault) {
    combo.setCurrentIndex(-1);
    EXPECT_EQ(GetComboValue(&combo, 10), 10);
    QComboBox empty;
    EXPECT_EQ(GetComboValue(&empty, 7), 7);
    // Even when asked to fall back to the first entry, an empty box has none to select.
    EXPECT_EQ(SelectComboValue(&empty, 1, true), -1);
}

TEST_F(ComboValues, SelectComboValue) {
    struct Case {
        int32_t value;
        bool selectFirst;
        int expected;
    } cases[] = {
        {60, false, 1},   // the first of two entries with the value
        {-5, true, 3},
        {99, true, 0},    // carried by none: entry 0
        {99, false, -1},  // carried by none: selection cleared
    };
    for (const auto &c : cases) {
        // No case expects entry 2, so a call that leaves the selection alone fails. It also
        // carries 60, yet the search must still go to entry 1.
        combo.setCurrentIndex(2);
        EXPECT_EQ(SelectComboValue(&combo, c.value, c.selectFirst), c.expected) << c.value;
        EXPECT_EQ(combo.currentIndex(), c.expected) << c.value;
    }
}

TEST(SortedStringList, CaseSensitivityDecidesWhatIsFound) {
    int a = 1, b = 2;
    auto sensitive = CreateSortedStringList<int>(true);
    // The list keeps the pointer it is given, so the objects must outlive their use through it.
    sensitive->Add("a", &a);
    sensitive->Add("B", &b);
    EXPECT_EQ(FindStringIndex(*sensitive, "A"), -1);
    EXPECT_EQ(sensitive->Objects(FindStringIndex(*sensitive, "a")), &a);

    auto insensitive = CreateSortedStringList<int>(false);
    insensitive->Add("a", &a);
    insensitive->Add("B", &b);
    // By plain byte order B (0x42) would stand before a (0x61).
    EXPECT_EQ(insensitive->Strings(0), "a");  // a before B once case is folded
    EXPECT_EQ(FindStringIndex(*insensitive, "A"), 0);
    EXPECT_EQ(FindStringIndex(*insensitive, "b"), 1);
}

TEST(SortedStringList, DuplicatesGoFirstAndTheFirstIsFound) {
    int first = 1, second = 2, third = 3;
    auto list = CreateSortedStringList<int>(true);
    for (const char *s : {"m", "c", "x"}) list->Add(s);
    list->Add("k", &first);
    // After c, m, x the first k lands at 1. The second goes in at 1 as well and pushes it to 2,
    // and the third pushes it on to 3.
    const int at = list->Add("k", &second);
    list->Add("k", &third);
    EXPECT_EQ(at, 1);
    ASSERT_EQ(list->Count(), 6);
    const int found = FindStringIndex(*list, "k");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(list->Objects(found), &third);  // the newest equal string stands first
    EXPECT_EQ(list->Objects(3), &first);
    std::vector<std::string> order;
    for (int i = 0; i < list->Count(); ++i) order.push_back(list->Strings(i));
    EXPECT_EQ(order, (std::vector<std::string>{"c", "k", "k", "k", "m", "x"}));
}

// 0xE9 is 233 unsigned and sorts after z (122); as a signed char it would be -23 and come before
// every ASCII letter.
TEST(SortedStringList, BytesAboveAsciiCompareAsUnsigned) {
    auto list = CreateSortedStringList<>(true);
    list->Add("\xe9t\xe9");
    list->Add("zoo");
    list->Add("");
    EXPECT_EQ(list->Strings(0), "");
    EXPECT_EQ(list->Strings(1), "zoo");
    EXPECT_EQ(FindStringIndex(*list, "\xe9t\xe9"), 2);
    // The start of a stored string is no match; the whole text must be equal.
    EXPECT_EQ(FindStringIndex(*list, "\xe9"), -1);
}
