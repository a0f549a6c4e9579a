#include <gtest/gtest.h>

#include "CatalogueTestSupport.h"
#include "Ucataloguepictures.h"
#include "Ufactory.h"

TEST(CataloguePictures, DecodesOnlyWhatTheCatalogueHolds) {
    TempDir dir;
    FreeFactory();
    SetAppDirectoryOverride(dir.Path());
    const std::string listed = dir.File("listed.png"), unlisted = dir.File("unlisted.png");
    ASSERT_TRUE(WritePicture(listed, 64, 48));
    ASSERT_TRUE(WritePicture(unlisted, 10, 10));
    ASSERT_NE(GetFactory()->GetImagesList()->Add(listed), nullptr);
    TCataloguePictures pictures;
    std::string dimension;
    std::unique_ptr<TGraphic> picture = pictures.DecodeListed(listed, dimension);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_EQ(dimension, "64x48");
    dimension.clear();
    EXPECT_EQ(pictures.DecodeListed(unlisted, dimension), nullptr);
    EXPECT_EQ(pictures.DecodeListed(dir.File("LISTED.png"), dimension), nullptr);
    // Listed, but the file has gone bad since.
    ASSERT_TRUE(WriteBytes(listed, "garbage"));
    EXPECT_EQ(pictures.DecodeListed(listed, dimension), nullptr);
    EXPECT_TRUE(dimension.empty());
    EXPECT_TRUE(GetFactory()->GetImagesList()->Find(listed)->DecodeFailed());  // not saved again
    FreeFactory();
    SetAppDirectoryOverride("");
}
