// A scheduled splash of a photo larger than the screen: from the start of the
// attempt (the decode starts, fitted to the screen) to the splash window's first
// paint done, for a 12-megapixel (4000 x 3000) and a 60-megapixel (9487 x 6325)
// JPEG. Baselines in the same run: libjpeg on its own at the same DCT scale of
// the same file (the smallest n/8 whose output covers the fitted size), and the
// whole picture decoded by libjpeg. Goals: at most 1.2 x the scaled decode, at
// least 4 x faster than the whole one.
// The same splash of a 12-megapixel HEIC, AVIF, WebP and JPEG XL, where each is
// read, against its library's own plain decode of the same file to 8-bit RGB(A)
// in the same run (libwebp also scaled to the fitted size while decoding, the
// same work as the splash's). Goal: at most 1.2 x the library's decode.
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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BenchSupport.h"
#include "RawDecoders.h"
#include "Uabstractsettings.h"
#include "Ucataloguepictures.h"
#include "Udecodeservice.h"
#include "Uimagesviewer.h"
#include "uImageView.h"
#include "Ufactory.h"
#include "Ugraphics.h"
#include "Uimageslist.h"
#include "Umemory.h"
#include "Usplashplacement.h"
#include "Usysutils.h"
#include "Usplashengine.h"
#include "uSplash.h"
#ifdef HALVORIX_HAVE_WEBP
#include "WebPFiles.h"
#endif
#ifdef HALVORIX_HAVE_JXL
#include "JxlFiles.h"
#endif
#ifdef HALVORIX_HAVE_HEIF
#include "HeifFixtures.h"
#endif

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

// The 12-megapixel photo under name, written on first use with the bytes that
// encode makes of it (a library's own encoder); empty when it could not be.
std::string EncodedPhoto12(const std::string &name, const std::function<std::string(const QImage &)> &encode) {
    static QTemporaryDir dir;
    static std::map<std::string, std::string> written;
    auto found = written.find(name);
    if (found == written.end()) {
        std::string path = dir.path().toStdString() + "/" + name;
        const std::string bytes = encode(PhotoLikePicture(4000, 3000));
        if (bytes.empty())
            path.clear();
        else
            std::ofstream(path, std::ios::binary) << bytes;
        found = written.emplace(name, path).first;
    }
    return found->second;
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

// Runs the event loop until done, or for at most a minute; whether done.
bool Wait(const std::function<bool()> &done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// One scheduled splash of the listed photo an iteration, timed from the attempt
// to its first paint done; after each, once it has closed, between(the size it
// showed) runs the baselines, interleaved with the splashes. The splash times.
std::vector<double> TimedSplashes(benchmark::State &state, const std::string &path,
                                  const std::function<void(QSize)> &between) {
    std::vector<double> splash;
    TListedPhoto listed(path);
    const auto engine = HiddenEngine(30);
    TPaintWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.paintedMs = -1;
        watch.splash = nullptr;
        const double start = Ms();
        engine->SplashNext();
        if (!Wait([&] { return watch.paintedMs >= 0; })) {
            state.SkipWithError("no splash painted within a minute");
            break;
        }
        const double ms = watch.paintedMs - start;
        splash.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        const QSize fitted = watch.splash->Picture().size();
        QPointer<TfmSplash> gone = watch.splash;
        Wait([&] { return gone.isNull(); });  // closed after its 30 ms
        between(fitted);
    }
    qApp->removeEventFilter(&watch);
    return splash;
}

// What every splash figure shows: its times, the fitted size and the screen's.
void SplashCounters(benchmark::State &state, const std::vector<double> &splash, QSize fitted) {
    state.counters["median_ms"] = Quantile(splash, 0.5);
    state.counters["p90_ms"] = Quantile(splash, 0.9);
    state.counters["fitted_w"] = fitted.width();
    state.counters["fitted_h"] = fitted.height();
    const QRect screen = ScreenPixels(*QGuiApplication::primaryScreen());
    state.counters["screen_w"] = screen.width();
    state.counters["screen_h"] = screen.height();
}

void FittedSplash(benchmark::State &state, const std::string &path) {
    std::vector<double> scaled, whole;
    QSize fitted;
    unsigned scale = 8;
    const std::vector<double> splash = TimedSplashes(state, path, [&](QSize shown) {
        fitted = shown;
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
    });
    SplashCounters(state, splash, fitted);
    const double median = Quantile(splash, 0.5);
    state.counters["raw_scaled_ms"] = Quantile(scaled, 0.5);
    state.counters["raw_whole_ms"] = Quantile(whole, 0.5);
    state.counters["over_raw_scaled"] = median / Quantile(scaled, 0.5);
    state.counters["whole_over_splash"] = Quantile(whole, 0.5) / median;
    state.counters["dct_n"] = scale;
}

// A library's own decode of the photo, given the size the splash showed: its
// counters' name and one run, whether it decoded.
struct TLibraryDecode {
    const char *name;
    std::function<bool(QSize)> decode;
};

// The splash of a 12-megapixel photo against each of the library's decodes
// timed after every splash: <name>_ms, the decode's median, and over_<name>,
// the splash's median over it.
void FittedSplashAgainst(benchmark::State &state, const std::string &path,
                         const std::vector<TLibraryDecode> &decodes) {
    if (path.empty()) {
        state.SkipWithError("the photo could not be written");
        for (auto _ : state) {
        }
        return;
    }
    // The program's own setting (its main): each big block freed goes back to
    // the system, so the splash and the libraries alike decode into fresh pages,
    // not into what the iteration before left on the heap.
    KeepBigBlocksOffTheHeap();
    std::vector<std::vector<double>> times(decodes.size());
    QSize fitted;
    const std::vector<double> splash = TimedSplashes(state, path, [&](QSize shown) {
        fitted = shown;
        for (size_t i = 0; i < decodes.size(); ++i) {
            const double t = Ms();
            if (!decodes[i].decode(fitted)) state.SkipWithError("the library did not decode the photo");
            times[i].push_back(Ms() - t);
        }
    });
    SplashCounters(state, splash, fitted);
    const QSize screen = ScreenPixels(*QGuiApplication::primaryScreen()).size();
    if (fitted != FittedSize(QSize(4000, 3000), screen)) state.SkipWithError("the splash did not show the photo fitted");
    for (size_t i = 0; i < decodes.size(); ++i) {
        const std::string name = decodes[i].name;
        state.counters[name + "_ms"] = Quantile(times[i], 0.5);
        state.counters["over_" + name] = Quantile(splash, 0.5) / Quantile(times[i], 0.5);
    }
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

#ifdef HALVORIX_HAVE_HEIF
// As phones write them: lossy at quality 90, 4:2:0; the encoders' fastest
// presets, which a 12-megapixel picture needs to be written in seconds.
std::string Heif12(bool av1) {
    return EncodedPhoto12(av1 ? "photo12.avif" : "photo12.heic", [av1](const QImage &photo) {
        THeifEncoding encoding;
        encoding.av1 = av1;
        encoding.fast = true;
        return EncodeHeif(photo, encoding);
    });
}
// Against libheif's decode of the whole picture to interleaved RGB.
void FittedSplashHeif(benchmark::State &state, bool av1) {
    const std::string path = Heif12(av1);
    FittedSplashAgainst(state, path, {{"lib", [&](QSize) { return RawLibheif(path, false, false) == 4000; }}});
}
void BM_FittedSplashHeic12(benchmark::State &state) { FittedSplashHeif(state, false); }
void BM_FittedSplashAvif12(benchmark::State &state) { FittedSplashHeif(state, true); }
#endif

#ifdef HALVORIX_HAVE_WEBP
// libwebp's decode of the whole picture (the work of WebPDecodeRGBA), and its
// decode scaled to the fitted size with its second thread, as the program's
// class has it: the same work as the splash's decode.
void BM_FittedSplashWebP12(benchmark::State &state) {
    const std::string path =
        EncodedPhoto12("photo12.webp", [](const QImage &photo) { return EncodeWebP(photo, false, 90); });
    FittedSplashAgainst(state, path,
                        {{"lib", [&](QSize) { return RawWebPDecode(path, QSize(4000, 3000), false); }},
                         {"lib_scaled", [&](QSize fitted) { return RawWebPDecode(path, fitted, true); }}});
}
#endif

#ifdef HALVORIX_HAVE_JXL
// Lossy at distance 1 and effort 7, as libjxl's own tool writes; decoded into
// RGBA by libjxl on one thread, as the program's class decodes.
void BM_FittedSplashJxl12(benchmark::State &state) {
    const std::string path = EncodedPhoto12("photo12.jxl", [](const QImage &photo) {
        TJxlOptions lossy;
        lossy.lossless = false;
        lossy.effort = 7;
        return EncodeJxl(photo, lossy);
    });
    FittedSplashAgainst(state, path, {{"lib", [&](QSize) {
                                           std::vector<uint8_t> pixels;
                                           return RawJxlDecode(path, pixels) && pixels.size() == 4000u * 3000u * 4u;
                                       }}});
}
#endif

}  // namespace

BENCHMARK(BM_FittedSplashJpeg12)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedSplashJpeg60)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
#ifdef HALVORIX_HAVE_HEIF
BENCHMARK(BM_FittedSplashHeic12)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedSplashAvif12)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
#endif
#ifdef HALVORIX_HAVE_WEBP
BENCHMARK(BM_FittedSplashWebP12)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
#endif
#ifdef HALVORIX_HAVE_JXL
BENCHMARK(BM_FittedSplashJxl12)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_SplashPeakMemoryJpeg60)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerPeakMemoryJpeg60)->Iterations(1)->Unit(benchmark::kMillisecond);
