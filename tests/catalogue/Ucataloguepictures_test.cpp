/*
 * Checks that a picture is accepted only when its exact path is in the factory's catalogue, and
 * that a failed arrival marks the listed entry.
 */
#include <gtest/gtest.h>

#include "CatalogueTestSupport.h"
#include "Ucataloguepictures.h"
#include "Ufactory.h"

TEST(CataloguePictures, ShowsOnlyWhatTheCatalogueHoldsAndNotesFailures) {
    TempDir dir;
    FreeFactory();
    SetAppDirectoryOverride(dir.Path());
    const std::string listed = dir.File("listed.png"), unlisted = dir.File("unlisted.png");
    ASSERT_TRUE(WritePicture(listed, 64, 48));
    ASSERT_TRUE(WritePicture(unlisted, 10, 10));
    ASSERT_NE(GetFactory()->GetImagesList()->Add(listed), nullptr);
    TCataloguePictures pictures;
    std::string dimension;
    EXPECT_TRUE(pictures.IsListed(listed));
    ASSERT_TRUE(pictures.PictureArrived(listed, true, dimension));
    EXPECT_EQ(dimension, "64x48");
    // Cleared once here, so the final emptiness check covers all the refused arrivals below.
    dimension.clear();
    // The second path differs from the listed one only in case, which must not match.
    for (const std::string &other : {unlisted, dir.File("LISTED.png")}) {
        EXPECT_FALSE(pictures.IsListed(other));
        EXPECT_FALSE(pictures.PictureArrived(other, true, dimension));
    }
    // Listed, but the file has gone bad since.
    EXPECT_FALSE(GetFactory()->GetImagesList()->Find(listed)->DecodeFailed());
    EXPECT_FALSE(pictures.PictureArrived(listed, false, dimension));
    EXPECT_TRUE(dimension.empty());
    EXPECT_TRUE(GetFactory()->GetImagesList()->Find(listed)->DecodeFailed());  // not saved again
    // Freeing writes the list file, so it comes before the override is reset and while the
    // temporary folder exists.
    FreeFactory();
    SetAppDirectoryOverride("");
}
