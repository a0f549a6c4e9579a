// A scheduled splash of a photo larger than the screen: from the start of the
// attempt (the decode starts, fitted to the screen) to the splash window's first
// paint done, for a 12-megapixel (4000 x 3000) and a 60-megapixel (9487 x 6325)
// JPEG. Baselines in the same run: libjpeg on its own at the same DCT scale of
// the same file (the smallest n/8 whose output covers the fitted size), and the
// whole picture decoded by libjpeg. Goals: at most 1.2 x the scaled decode, at
// least 4 x faster than the whole one.
// Peak resident memory of a splash and of a viewer of the 60-megapixel JPEG,
// above the idle program just before: goal at most 3 x the fitted picture's bytes.
// Run it on the real X server, where the splash's paint reaches the screen:
//   python3 bench/app/run_fitted.py --build build
// which starts Xvfb at 1920 x 1080 with a window manager.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <tuple>
#include <vector>

#include "BenchSupport.h"
#include "Uabstractsettings.h"
#include "Ucataloguepictures.h"
#include "Udecodeservice.h"
#include "Uimagesviewer.h"
#include "uImageView.h"
#include "Ufactory.h"
#include "Uimageslist.h"
#include "Usplashplacement.h"
#include "Usysutils.h"
#include "Usplashengine.h"
#include "uSplash.h"

namespace {

struct TPhotos {
    QTemporaryDir dir;
    std::string jpeg12, jpeg60;
    TPhotos() {
        const std::string base = dir.path().toStdString() + "/";
        jpeg12 = base + "photo12.jpg";
        jpeg60 = base + "photo60.jpg";
        for (const auto &[path, w, h] : {std::tuple{jpeg12, 4000, 3000}, {jpeg60, 9487, 6325}}) {
            QImageWriter jpeg(QString::fromStdString(path), "jpeg");
            jpeg.setQuality(90);
            jpeg.write(PhotoLikePicture(w, h));
        }
    }
};
TPhotos &Photos() {
    static TPhotos photos;
    return photos;
}

// The moment the first splash shown has been painted and flushed: a zero timer
// started at its paint runs once the paint and the flush that follows are done.
class TPaintWatch : public QObject {
public:
    double paintedMs = -1;
    TfmSplash *splash = nullptr;
    bool eventFilter(QObject *receiver, QEvent *e) override {
        if (e->type() == QEvent::Paint && !splash)
            if (auto *s = qobject_cast<TfmSplash *>(receiver)) {
                splash = s;
                QTimer::singleShot(0, this, [this] { paintedMs = Ms(); });
            }
        return false;
    }
};

// The program's list, in a folder of its own, holding the one photo.
class TListedPhoto {
public:
    explicit TListedPhoto(const std::string &path) {
        SetAppDirectoryOverride(FDir.path().toStdString() + "/");
        GetFactory()->GetImagesList()->Add(path);
    }
    ~TListedPhoto() {
        FreeFactory();
        SetAppDirectoryOverride("");
    }

private:
    QTemporaryDir FDir;
};

// An engine whose attempts are made by hand, the settings window away:
// centred on the screen, shown for time ms.
std::unique_ptr<TSplashEngine> HiddenEngine(int32_t time) {
    auto engine = std::make_unique<TSplashEngine>(
        &TfmSplash::Make);
    engine->WorkingSettings().SetPeriod(0);
    engine->WorkingSettings().SetPosition(0);
    engine->WorkingSettings().SetTime(time);
    engine->SetWindowShown(false);
    return engine;
}

void Wait(const std::function<bool()> &done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    loop.exec();
}

void FittedSplash(benchmark::State &state, const std::string &path) {
    std::vector<double> splash, scaled, whole;
    QSize fitted;
    unsigned scale = 8;
    {
        TListedPhoto listed(path);
        const auto engine = HiddenEngine(30);
        TPaintWatch watch;
        qApp->installEventFilter(&watch);
        for (auto _ : state) {
            watch.paintedMs = -1;
            watch.splash = nullptr;
            const double start = Ms();
            engine->SplashNext();
            Wait([&] { return watch.paintedMs >= 0; });
            const double ms = watch.paintedMs - start;
            splash.push_back(ms);
            state.SetIterationTime(ms / 1000.0);
            fitted = watch.splash->Picture().size();
            QPointer<TfmSplash> gone = watch.splash;
            Wait([&] { return gone.isNull(); });  // closed after its 30 ms
            // The raw library in the same run, interleaved.
            int w = 0, h = 0;
            RawJpegDecode(path, true, w, h);
            scale = SmallestCoveringScale(QSize(w, h), fitted);
            double t = Ms();
            benchmark::DoNotOptimize(RawJpegDecode(path, false, w, h, scale));
            scaled.push_back(Ms() - t);
            if (state.iterations() < 4) {
                t = Ms();
                benchmark::DoNotOptimize(RawJpegDecode(path, false, w, h));
                whole.push_back(Ms() - t);
            }
        }
        qApp->removeEventFilter(&watch);
    }
    const double median = Quantile(splash, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = Quantile(splash, 0.9);
    state.counters["raw_scaled_ms"] = Quantile(scaled, 0.5);
    state.counters["raw_whole_ms"] = Quantile(whole, 0.5);
    state.counters["over_raw_scaled"] = median / Quantile(scaled, 0.5);
    state.counters["whole_over_splash"] = Quantile(whole, 0.5) / median;
    state.counters["fitted_w"] = fitted.width();
    state.counters["fitted_h"] = fitted.height();
    state.counters["dct_n"] = scale;
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    state.counters["screen_w"] = screen.width();
    state.counters["screen_h"] = screen.height();
}

// The process's peak resident size since the last ResetPeak, in MB.
double PeakMb() {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

void ResetPeak() {
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Settles, gives freed memory back, and returns the resident size in MB.
double IdleMb() {
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    malloc_trim(0);
    return ResidentMb();
}

void SetCounters(benchmark::State &state, double idle, double peak, QSize fitted) {
    const double fittedMb = fitted.width() * double(fitted.height()) * 4 / (1024.0 * 1024.0);
    state.counters["idle_mb"] = idle;
    state.counters["peak_above_idle_mb"] = peak - idle;
    state.counters["fitted_mb"] = fittedMb;
    state.counters["over_fitted"] = (peak - idle) / fittedMb;
}

// The peak while a scheduled splash of the 60-megapixel photo is decoded and shown.
void BM_SplashPeakMemoryJpeg60(benchmark::State &state) {
    TListedPhoto listed(Photos().jpeg60);
    {
        const auto engine = HiddenEngine(500);
        TPaintWatch watch;
        qApp->installEventFilter(&watch);
        for (auto _ : state) {
            const double idle = IdleMb();
            ResetPeak();
            engine->SplashNext();
            Wait([&] { return watch.paintedMs >= 0; });
            const QSize fitted = watch.splash->Picture().size();
            QPointer<TfmSplash> gone = watch.splash;
            Wait([&] { return gone.isNull(); });
            SetCounters(state, idle, PeakMb(), fitted);
        }
        qApp->removeEventFilter(&watch);
    }
}

// The peak while the viewer of the 60-megapixel photo opens, fitted into the work area.
void BM_ViewerPeakMemoryJpeg60(benchmark::State &state) {
    const std::string path = Photos().jpeg60;
    TListedPhoto listed(path);
    {
        TCataloguePictures pictures;
        TDecodeService decoder;
        TImagesViewer viewer(pictures, decoder);
        for (auto _ : state) {
            const double idle = IdleMb();
            ResetPeak();
            if (!viewer.ShowImage(path)) state.SkipWithError("the picture is not listed");
            TfmImageView *view = nullptr;
            Wait([&] {
                view = viewer.FindView(path);
                return view && view->windowHandle() && view->windowHandle()->isExposed();
            });
            IdleMb();  // painted meanwhile
            SetCounters(state, idle, PeakMb(), view->Picture().size());
            state.counters["view_w"] = view->width();
            state.counters["view_h"] = view->height();
            viewer.CloseAll();
        }
    }
}

void BM_FittedSplashJpeg12(benchmark::State &state) { FittedSplash(state, Photos().jpeg12); }
void BM_FittedSplashJpeg60(benchmark::State &state) { FittedSplash(state, Photos().jpeg60); }

}  // namespace

BENCHMARK(BM_FittedSplashJpeg12)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedSplashJpeg60)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplashPeakMemoryJpeg60)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerPeakMemoryJpeg60)->Iterations(1)->Unit(benchmark::kMillisecond);
