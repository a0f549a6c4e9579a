#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QImageWriter>
#include <cstdlib>
#include <functional>

#include "ImagingFixtures.h"
#include "TestSupport.h"
#include "Uimagefactory.h"

namespace {

// The quadrant picture upright: red top-left, green top-right, blue
// bottom-left, white bottom-right.
const QSize kUpright(64, 48);

std::string TiffWithOrientation(const QImage &stored, int orientation) {
    static const QImageIOHandler::Transformations fromExif[] = {
        QImageIOHandler::TransformationNone,       QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror,     QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip,       QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90,   QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(fromExif[orientation]);
    if (!writer.write(stored)) return std::string();
    return bytes.toStdString();
}

// The file of the format holding the quadrant picture stored as the
// orientation says, with the orientation noted as that format notes it.
std::string OrientedFile(const std::string &format, int orientation) {
    const QImage stored = StoredForOrientation(QuadrantPicture(kUpright.width(), kUpright.height()), orientation);
    if (format == "jpg") return JpegWithOrientation(EncodeWithQt(stored, "jpeg"), orientation);
    if (format == "png") return PngWithOrientation(EncodeWithQt(stored, "png"), orientation);
    return TiffWithOrientation(stored, orientation);
}

// The corners of an upright quadrant picture, near enough for a lossy decode.
void ExpectUprightCorners(const QImage &image, const std::string &what) {
    ASSERT_FALSE(image.isNull()) << what;
    const int inset = image.width() >= 16 && image.height() >= 16 ? 2 : 0;
    const int r = image.width() - 1 - inset, b = image.height() - 1 - inset;
    struct TCorner {
        int x, y;
        QRgb want;
        const char *name;
    } corners[] = {{inset, inset, qRgb(255, 0, 0), "top left red"},
                   {r, inset, qRgb(0, 255, 0), "top right green"},
                   {inset, b, qRgb(0, 0, 255), "bottom left blue"},
                   {r, b, qRgb(255, 255, 255), "bottom right white"}};
    for (const TCorner &c : corners) {
        const QRgb got = image.pixel(c.x, c.y);
        EXPECT_NEAR(qRed(got), qRed(c.want), 60) << what << ": " << c.name;
        EXPECT_NEAR(qGreen(got), qGreen(c.want), 60) << what << ": " << c.name;
        EXPECT_NEAR(qBlue(got), qBlue(c.want), 60) << what << ": " << c.name;
    }
}

}  // namespace

// Every load of every orientation of each kind that notes one gives the
// picture upright, at its upright size.
TEST(Orientation, EveryLoadOfEveryOrientationIsUpright) {
    TempDir dir;
    const QSize box(32, 32);
    const QSize fitted = FittedSize(kUpright, box);
    for (const std::string format : {"jpg", "png", "tif"}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string what = format + " orientation " + std::to_string(orientation);
            const std::string path = dir.File("o" + std::to_string(orientation) + "." + format);
            const std::string bytes = OrientedFile(format, orientation);
            ASSERT_FALSE(bytes.empty()) << what;
            ASSERT_TRUE(WriteBytes(path, bytes));

            int w = 0, h = 0;
            ASSERT_TRUE(ReadGraphicSizeFromFile(path, w, h)) << what;
            EXPECT_EQ(QSize(w, h), kUpright) << what << ": header";

            auto whole = LoadGraphicFromFile(path);
            ASSERT_TRUE(whole) << what;
            EXPECT_EQ(whole->ToImage().size(), kUpright) << what << ": whole";
            ExpectUprightCorners(whole->ToImage(), what + ": whole");

            auto reduced = LoadReducedGraphicFromFile(path, box);
            ASSERT_TRUE(reduced) << what;
            EXPECT_EQ(reduced->NaturalSize(), kUpright) << what << ": reduced";
            EXPECT_EQ(reduced->ToImage().size().boundedTo(kUpright), reduced->ToImage().size()) << what;
            EXPECT_EQ(reduced->ToImage().size().expandedTo(fitted), reduced->ToImage().size()) << what;
            ExpectUprightCorners(reduced->ToImage(), what + ": reduced");

            auto fit = LoadFittedGraphicFromFile(path, box);
            ASSERT_TRUE(fit) << what;
            EXPECT_EQ(fit->ToImage().size(), fitted) << what << ": fitted";
            EXPECT_EQ(fit->NaturalSize(), kUpright) << what << ": fitted";
            ExpectUprightCorners(fit->ToImage(), what + ": fitted");

            auto checked = LoadGraphicForCheck(path);
            ASSERT_TRUE(checked) << what;
            EXPECT_EQ(checked->NaturalSize(), kUpright) << what << ": check";
            ExpectUprightCorners(checked->ToImage(), what + ": check");
        }
    }
}

// A tag that is out of range, or EXIF that does not hold together, leaves the
// picture as stored, never refused.
TEST(Orientation, AnOddTagLeavesThePictureAsStored) {
    TempDir dir;
    const std::string jpeg = EncodeWithQt(QuadrantPicture(kUpright.width(), kUpright.height()), "jpeg");
    std::string cut = JpegWithOrientation(jpeg, 6);
    cut[4 + 2 + 6 + 4] = char(0xFF);  // the directory's offset points far outside the segment
    const std::pair<const char *, std::string> cases[] = {
        {"orientation 9", JpegWithOrientation(jpeg, 9)},
        {"orientation 0", JpegWithOrientation(jpeg, 0)},
        {"directory outside", cut},
    };
    for (const auto &[name, bytes] : cases) {
        const std::string path = dir.File("odd.jpg");
        ASSERT_TRUE(WriteBytes(path, bytes));
        auto whole = LoadGraphicFromFile(path);
        ASSERT_TRUE(whole) << name;
        EXPECT_EQ(whole->NaturalSize(), kUpright) << name;
        ExpectUprightCorners(whole->ToImage(), name);
    }
}

namespace {

// A flat picture of one colour as the given colour space holds it.
QImage Patch(QRgb colour) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// colour, held in space, as sRGB.
QRgb InSRGB(const QColorSpace &space, QRgb colour) {
    return space.transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(colour);
}

void ExpectNear(QRgb got, QRgb want, int levels, const std::string &what) {
    EXPECT_NEAR(qRed(got), qRed(want), levels) << what;
    EXPECT_NEAR(qGreen(got), qGreen(want), levels) << what;
    EXPECT_NEAR(qBlue(got), qBlue(want), levels) << what;
}

}  // namespace

// A photo in Display P3 or Adobe RGB shows the colours its profile means: the
// decoded pixels are what Qt's conversion to sRGB gives for the stored ones.
// A pure P3 green lies outside sRGB and is clipped back onto itself, so an
// in-gamut green is what tells a conversion from none.
TEST(ColourProfile, PicturesInAnotherColourSpaceAreShownInSRGB) {
    TempDir dir;
    const QRgb pureGreen = qRgb(0, 255, 0), midGreen = qRgb(90, 170, 70);
    const struct {
        const char *name;
        QColorSpace::NamedColorSpace space;
    } spaces[] = {{"Display P3", QColorSpace::DisplayP3}, {"Adobe RGB", QColorSpace::AdobeRgb}};
    for (const auto &s : spaces) {
        const QColorSpace space(s.space);
        const std::string profile = space.iccProfile().toStdString();
        ASSERT_FALSE(profile.empty());
        for (QRgb stored : {pureGreen, midGreen}) {
            // JPEG with the profile in APP2; PNG and TIFF with it as Qt's writers keep it.
            QImage tagged = Patch(stored);
            tagged.setColorSpace(space);
            const std::pair<std::string, std::string> files[] = {
                {"p.jpg", JpegWithProfile(EncodeWithQt(Patch(stored), "jpeg"), profile)},
                {"p.png", EncodeWithQt(tagged, "png")},
                {"p.tif", EncodeWithQt(tagged, "tiff")},
            };
            for (const auto &[name, bytes] : files) {
                const std::string what = std::string(s.name) + " " + name + " " + std::to_string(qGreen(stored));
                const std::string path = dir.File(name);
                ASSERT_TRUE(WriteBytes(path, bytes));
                // What the file stores, decoded as it is (a JPEG's lossy error kept
                // apart from the conversion): the same pixels without the profile.
                QRgb raw = stored;
                if (name == "p.jpg") {
                    ASSERT_TRUE(WriteBytes(dir.File("raw.jpg"), EncodeWithQt(Patch(stored), "jpeg")));
                    auto plain = LoadGraphicFromFile(dir.File("raw.jpg"));
                    ASSERT_TRUE(plain);
                    raw = plain->ToImage().pixel(8, 8);
                }
                const QRgb want = InSRGB(space, raw);
                if (stored == midGreen) {
                    EXPECT_GT(std::abs(qRed(want) - qRed(raw)) + std::abs(qBlue(want) - qBlue(raw)), 10) << what;
                }
                for (const auto &[mode, graphic] :
                     {std::pair{"whole", LoadGraphicFromFile(path)},
                      std::pair{"fitted", LoadFittedGraphicFromFile(path, QSize(16, 16))}}) {
                    ASSERT_TRUE(graphic) << what << " " << mode;
                    ExpectNear(graphic->ToImage().pixel(8, 8), want, 2, what + " " + mode);
                }
            }
        }
    }
}
