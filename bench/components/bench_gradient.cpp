// Painting the transparency strip (185 x 8, one interpolation per column) from an
// RGB colour and from a system colour served by the colour scheme, against the
// obvious baseline: Qt's own linear gradient over the same rectangle.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "Ruvogradientpanel.h"
#include "Uregistry.h"

namespace {

constexpr int Width = 185, Height = 8;

void PaintStrip(benchmark::State &state, TColor from) {
    SetColorSchemeProvider([] {
        return std::vector<std::pair<std::string, std::string>>{{"ButtonFace", "236 233 216"}};
    });
    TColorConverter::resetSysColorCache();
    TRuvoGradientPanel strip;
    strip.resize(Width, Height);
    strip.Gradient().setColorFrom(from);
    strip.Gradient().setColorTo(clBlack);
    QImage image(Width, Height, QImage::Format_RGB32);
    for (auto _ : state) {
        strip.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
    SetColorSchemeProvider({});
}

void BM_StripFromRgb(benchmark::State &state) { PaintStrip(state, TColorConverter::compileColor(236, 233, 216)); }
void BM_StripFromSystemColour(benchmark::State &state) { PaintStrip(state, clBtnFace); }

void BM_QtLinearGradient(benchmark::State &state) {
    QImage image(Width, Height, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, Width, 0);
    gradient.setColorAt(0, QColor(236, 233, 216));
    gradient.setColorAt(1, Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, Width, Height), gradient);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The fill alone, without the widget's render path.
void BM_SpectrumFillFromRgb(benchmark::State &state) {
    QImage image(Width, Height, QImage::Format_RGB32);
    const TColor from = TColorConverter::compileColor(236, 233, 216);
    for (auto _ : state) {
        QPainter painter(&image);
        TColorConverter::spectrumFill(painter, QRect(0, 0, Width, Height), from, clBlack, true);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_QtLinearGradient);
BENCHMARK(BM_SpectrumFillFromRgb);
BENCHMARK(BM_StripFromRgb);
BENCHMARK(BM_StripFromSystemColour);

}  // namespace
