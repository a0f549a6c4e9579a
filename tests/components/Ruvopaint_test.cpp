// The border and the gradient strip, painted into images and counted on screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <functional>

#include "ColorSchemeFixture.h"
#include "Ruvoborder.h"
#include "Ruvogradientpanel.h"

namespace {

using Painting = ColorSchemeTest;

// The widget as it paints itself over a white page (no background of its own).
QImage Render(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Only the widget's own painting is drawn, without the window background, so pixels it leaves
    // alone stay white and can be told from painted ones.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++count;
        // Returning false lets the event go on to the widget, which still paints as usual while
        // being counted.
        return false;
    }
};

TEST_F(Painting, GradientColumnsAndRowsStopOneStepShortOfTheEnd) {
    TRuvoGradientPanel panel;
    EXPECT_EQ(panel.Gradient().ColorFrom(), clGray);
    EXPECT_EQ(panel.Gradient().ColorTo(), clSilver);
    panel.resize(4, 3);
    panel.Gradient().setColorFrom(clBlack);
    panel.Gradient().setColorTo(clWhite);
    QImage image = Render(panel);
    // Each column adds 1/4 of the way, with fractions cut off: 255 * 1/4 = 63.75 gives 63, 127.5
    // gives 127 and 191.25 gives 191. The end colour itself is not reached.
    const char *columns[] = {"0 0 0", "63 63 63", "127 127 127", "191 191 191"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(image, x, y), columns[x]) << x << "," << y;

    panel.setOrientation(trVertical);
    // With the sides swapped there are four rows, so the same four steps are expected from top to
    // bottom.
    panel.resize(3, 4);
    image = Render(panel);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Rgb(image, x, y), columns[y]) << x << "," << y;
}

// The settings window's strip under the transparency track bar.
QImage RenderStrip(int width, int height) {
    TRuvoGradientPanel strip;
    strip.resize(width, height);
    // The button face is a system colour taken from the scheme, so a test has to fill in FScheme
    // before it calls this.
    strip.Gradient().setColorFrom(clBtnFace);
    strip.Gradient().setColorTo(clBlack);
    return Render(strip);
}

TEST_F(Painting, TheTransparencyStripFadesFromTheButtonFaceTowardsBlack) {
    FScheme["ButtonFace"] = "236 233 216";
    const QImage image = RenderStrip(185, 8);
    EXPECT_EQ(Rgb(image, 0, 0), "236 233 216");
    EXPECT_EQ(Rgb(image, 92, 4), "118 117 108");  // 236 - 236 * 92/185 = 118.6, 233 -> 117.1
    EXPECT_EQ(Rgb(image, 184, 7), "1 1 1");       // 1/185 short of black
}

TEST_F(Painting, ASystemColourThatDoesNotResolvePaintsItsBytesAsRgb) {
    // Two numbers instead of three do not make a colour, so the lookup fails and the raw value is
    // used.
    FScheme["ButtonFace"] = "236 233";
    const QImage image = RenderStrip(2, 1);
    EXPECT_EQ(Rgb(image, 0, 0), "15 0 0");
    // Half of the way from 15 to black is 7.5, cut off to 7.
    EXPECT_EQ(Rgb(image, 1, 0), "7 0 0");
}

TEST_F(Painting, APlainFrameRunsAlongTheBoundsAndTheInsets) {
    TRuvoBorder border;
    border.resize(20, 10);
    border.setRounded(false);
    border.setColorBorder(TColorConverter::compileColor(255, 0, 0));
    QImage image = Render(border);
    // In a 20 by 10 widget the last pixels are 19 and 9, so the frame lies on the outermost pixels
    // and none of it is clipped.
    for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 9}, {19, 9}, {10, 0}, {10, 9}, {0, 5}, {19, 5}})
        EXPECT_EQ(Rgb(image, x, y), "255 0 0") << x << "," << y;
    EXPECT_EQ(Rgb(image, 1, 1), "255 255 255") << "transparent: the page shows through";

    border.setTransparent(false);
    border.setColor(TColorConverter::compileColor(0, 0, 255));
    border.setHorInset(3);
    border.setVerInset(2);
    image = Render(border);
    // The fill covers the whole area, insets notwithstanding; the frame is on top.
    for (auto [x, y] : {std::pair{0, 0}, {2, 5}, {17, 5}, {10, 1}, {10, 8}, {5, 5}})
        EXPECT_EQ(Rgb(image, x, y), "0 0 255") << x << "," << y;
    // The insets move the frame inwards from each side: x = 3 and 19 - 3 = 16, y = 2 and 9 - 2 =
    // 7.
    for (auto [x, y] : {std::pair{3, 5}, {16, 5}, {10, 2}, {10, 7}, {3, 2}, {16, 7}})
        EXPECT_EQ(Rgb(image, x, y), "255 0 0") << x << "," << y;

    border.setHorInset(0);
    border.setVerInset(0);
    border.setBorderWidth(3);  // centred on the edge pixels: two of them inside
    image = Render(border);
    EXPECT_EQ(Rgb(image, 1, 5), "255 0 0");
    EXPECT_EQ(Rgb(image, 2, 5), "0 0 255");
}

TEST_F(Painting, TheGroupFrameIsARoundedOutlineInTheSchemeColour) {
    FScheme["GradientActiveTitle"] = "10 20 30";
    // No property is set here, so the rounding, the see-through middle and the scheme colour
    // checked below are the defaults.
    TRuvoBorder border;  // as the settings window places its groups
    border.resize(221, 38);
    const QImage image = Render(border);
    EXPECT_EQ(Rgb(image, 110, 0), "10 20 30");
    EXPECT_EQ(Rgb(image, 110, 37), "10 20 30");
    EXPECT_EQ(Rgb(image, 0, 19), "10 20 30");
    EXPECT_EQ(Rgb(image, 220, 19), "10 20 30");
    // The corners are cut off by an ellipse 5 pixels wide and high.
    for (auto [x, y] : {std::pair{0, 0}, {220, 0}, {0, 37}, {220, 37}})
        EXPECT_EQ(Rgb(image, x, y), "255 255 255") << x << "," << y;
    // Two pixels from a corner the outline is back on the edge: 220 - 2 = 218 across and 37 - 2 =
    // 35 down.
    for (auto [x, y] : {std::pair{2, 0}, {0, 2}, {218, 0}, {220, 35}})
        EXPECT_EQ(Rgb(image, x, y), "10 20 30") << x << "," << y;
    EXPECT_EQ(Rgb(image, 110, 19), "255 255 255");

    border.setRounded(false);
    border.setRoundRadius(40);  // no effect on a plain frame
    // With rounding off, the corner that was white above is painted, although the radius is now
    // 40.
    EXPECT_EQ(Rgb(Render(border), 0, 0), "10 20 30");
}

TEST_F(Painting, ASetterRepaintsOnlyOnAChange) {
    TRuvoBorder border;
    TRuvoGradientPanel panel;
    border.resize(30, 20);
    panel.resize(30, 20);
    border.show();
    panel.show();
    PaintCounter borderPaints(&border), panelPaints(&panel);
    ASSERT_TRUE(WaitFor([&] { return border.isVisible() && panel.isVisible(); }));
    // The paints from showing the windows are worked off first, so they are not taken for the
    // effect of a setter.
    QCoreApplication::processEvents();

    // Each entry handles one property: false sets the value it already has, true sets a different
    // one.
    const std::vector<std::pair<const char *, std::function<void(bool change)>>> setters = {
        {"Transparent", [&](bool c) { border.setTransparent(c ? !border.getTransparent() : border.getTransparent()); }},
        {"Rounded", [&](bool c) { border.setRounded(c ? !border.getRounded() : border.getRounded()); }},
        {"Color", [&](bool c) { border.setColor(border.getColor() + (c ? 1 : 0)); }},
        {"ColorBorder", [&](bool c) { border.setColorBorder(border.getColorBorder() + (c ? 1 : 0)); }},
        {"BorderWidth", [&](bool c) { border.setBorderWidth(border.getBorderWidth() + (c ? 1 : 0)); }},
        {"RoundRadius", [&](bool c) { border.setRoundRadius(border.getRoundRadius() + (c ? 1 : 0)); }},
        {"VerInset", [&](bool c) { border.setVerInset(border.getVerInset() + (c ? 1 : 0)); }},
        {"HorInset", [&](bool c) { border.setHorInset(border.getHorInset() + (c ? 1 : 0)); }},
    };
    for (const auto &[name, set] : setters) {
        // A repaint still queued by the setter before is delivered now, ahead of the reset of the
        // counter.
        QCoreApplication::processEvents();
        borderPaints.count = 0;
        set(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(borderPaints.count, 0) << name << " set to its value";
        set(true);
        // The border's repaint comes through the event loop, so it has to be waited for. The panel
        // below is checked without any waiting.
        EXPECT_TRUE(WaitFor([&] { return borderPaints.count > 0; })) << name << " changed";
    }

    // The panel repaints at once, before the event loop runs.
    panelPaints.count = 0;
    panel.Gradient().setColorFrom(panel.Gradient().ColorFrom());
    // Horizontal is the orientation the panel starts with, so this is no change and must not
    // paint.
    panel.setOrientation(trHorizontal);
    EXPECT_EQ(panelPaints.count, 0);
    panel.Gradient().setColorFrom(clBlack);
    EXPECT_EQ(panelPaints.count, 1);
    panel.Gradient().setColorTo(clWhite);
    panel.setOrientation(trVertical);
    // The start colour, the end colour and the orientation changed once each, which makes three
    // paints since the reset.
    EXPECT_EQ(panelPaints.count, 3);
}

}  // namespace
