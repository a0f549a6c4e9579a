/*
 * Checks how colours are packed and blended, how system colours are looked up in the user's colour
 * scheme, and how a pair of colours reports its changes. The scheme tests fill FScheme with texts
 * and watch the read counter FReads, which tells a cached answer from a fresh lookup. Resolved
 * colours and a scheme that failed to open are both remembered, so the order of calls within a
 * test matters.
 */
#include <gtest/gtest.h>

#include "ColorSchemeFixture.h"
#include "Ucolorconverter.h"
#include "Ucolorinfo.h"

namespace {

using Colors = ColorSchemeTest;

TEST(ColorConverter, PacksRedLowAndInterpolatesByTruncation) {
    int r, g, b;
    // Red is the lowest byte: 0xAB123456 gives red 0x56, green 0x34 and blue 0x12, and the top
    // byte is dropped.
    TColorConverter::unpackColor(0xAB123456, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x56, 0x34, 0x12}));
    EXPECT_EQ(TColorConverter::compileColor(1, 2, 3), 0x030201u);
    // Each channel keeps its low eight bits: 263 becomes 7, while 511 and -1 both become 255.
    EXPECT_EQ(TColorConverter::compileColor(256 + 7, 511, -1), 0xFFFF07u);

    // In the last row red falls while blue rises, and each gives 127. Blending the values as
    // single numbers would give 0x7F807F, with a false green.
    struct Case {
        TColor from, to;
        double position;
        TColor want;
    } cases[] = {
        {clBlack, clWhite, 0.5, 0x7F7F7F},                 // 127.5 -> 127
        {clBlack, clWhite, 0.75, 0xBFBFBF},                // 191.25 -> 191
        {clWhite, clBlack, 0.25, 0xBFBFBF},                // 255 - 63.75 = 191.25 -> 191
        {clGray, clSilver, -0.5, clGray},                  // below 0: from
        {clGray, clSilver, 7, clSilver},                   // above 1: to
        {clGray, clSilver, std::nan(""), clGray},          // not a number: from
        {0x0000FF, 0xFF0000, 0.5, 0x7F007F},               // channels apart
    };
    for (const Case &c : cases)
        EXPECT_EQ(TColorConverter::calculateColor(c.from, c.to, c.position), c.want)
            << std::hex << c.from << " -> " << c.to << " at " << c.position;
}

TEST_F(Colors, ASystemColourResolvesOnceAndStaysCached) {
    FScheme["ButtonFace"] = "236 233 216";
    EXPECT_EQ(TColorConverter::convertSysColor(clBtnFace), TColorConverter::compileColor(236, 233, 216));
    const int reads = FReads;
    FScheme["ButtonFace"] = "1 2 3";
    EXPECT_EQ(TColorConverter::convertSysColor(clBtnFace), TColorConverter::compileColor(236, 233, 216));
    EXPECT_EQ(FReads, reads) << "a resolved colour is served from the cache";
    // Plain colours and system colours without a scheme name are left alone.
    for (TColor c : {TColor(clWhite), TColor(0x80000019), TColor(0x8000001A), TColor(0x8000001D), TColor(0x800000FF)})
        EXPECT_EQ(TColorConverter::convertSysColor(c), c) << std::hex << c;
    // An unchanged count shows that these values come back without the scheme being asked.
    EXPECT_EQ(FReads, reads);
}

TEST_F(Colors, SchemeTextsThatDoNotResolveLeaveTheValueAndAreReadAgain) {
    // A text resolves only as three unsigned numbers with single spaces between them; a space in
    // front, behind or doubled is enough to refuse it.
    for (const char *text : {"1 2", "1  2 3", "", "12", "a b c", "-1 2 3", "1 2 3 ", "1 2 x", " 1 2 3"}) {
        FScheme["Hilight"] = text;
        EXPECT_EQ(TColorConverter::convertSysColor(0x8000000D), 0x8000000Du) << '"' << text << '"';
    }
    // Looked up again each time, so a fixed scheme is taken at the next call.
    FScheme["Hilight"] = "0 84 227";
    EXPECT_EQ(TColorConverter::convertSysColor(0x8000000D), TColorConverter::compileColor(0, 84, 227));
    // Numbers above 255 are taken modulo 256.
    FScheme["InfoWindow"] = "300 0 1";
    // 300 - 256 = 44.
    EXPECT_EQ(TColorConverter::convertSysColor(0x80000018), TColorConverter::compileColor(44, 0, 1));
    // An unresolved system colour interpolates as if its bytes were RGB.
    FScheme.erase("ButtonFace");
    // The low byte of clBtnFace is 15 and the next two are 0, so position 0 gives red 15 alone.
    EXPECT_EQ(TColorConverter::calculateColor(clBtnFace, clBlack, 0), TColorConverter::compileColor(15, 0, 0));
}

TEST_F(Colors, AColourSchemeThatCannotBeOpenedIsNeverTriedAgain) {
    SetColorSchemeProvider({});  // the key does not exist
    EXPECT_EQ(TColorConverter::convertSysColor(clBtnFace), clBtnFace);
    FScheme["ButtonFace"] = "236 233 216";
    ServeScheme();
    // Unlike a bad text, a failed opening is remembered, so the scheme now served is not even
    // read.
    EXPECT_EQ(TColorConverter::convertSysColor(clBtnFace), clBtnFace);
    EXPECT_EQ(FReads, 0);
}

TEST(ColorInfo, ReportsEachChangeOnce) {
    std::vector<TColorInfo *> calls;
    TColorInfo info(true, [&](TColorInfo *sender) { calls.push_back(sender); });
    EXPECT_EQ(info.ColorFrom(), clGray);
    EXPECT_EQ(info.ColorTo(), clSilver);
    EXPECT_TRUE(calls.empty());
    info.setColorFrom(clGray);
    EXPECT_TRUE(calls.empty());
    info.setColorFrom(clBlack);
    EXPECT_EQ(calls, std::vector<TColorInfo *>{&info});

    // The flag picks the starting pair: true gives grey to silver, false the reverse. This one has
    // no callback.
    TColorInfo other(false, nullptr);
    EXPECT_EQ(other.ColorFrom(), clSilver);
    EXPECT_EQ(other.ColorTo(), clGray);
    calls.clear();
    info.Assign(&other);  // both differ: two reports
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(info.ColorFrom(), clSilver);
    EXPECT_EQ(info.ColorTo(), clGray);
    calls.clear();
    // Nothing differs any more, and a null source is ignored, so neither call reports.
    info.Assign(&other);
    info.Assign(nullptr);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
