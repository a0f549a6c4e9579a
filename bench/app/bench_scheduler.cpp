// The splash scheduler against the obvious baseline, the synchronous one: a
// 100 ms timer that decodes the due picture on the GUI thread. Both splash
// through the same engine, catalogue and splash windows.
//   Responsiveness: the longest lateness of a 5 ms heartbeat timer on the GUI
//     thread while a 12-megapixel JPEG or a 100-megapixel PNG is splashed, with
//     the splash windows and without them (decoding alone).
//   Onset: from the moment a splash falls due to its window being shown.
//   Spacing: start-to-start spacing of splashes at a 1 s period, minus the period.
//   Resident: wake-ups and CPU time over a while hidden, paused and at 10 s.
// HALVORIX_BENCH_RESIDENT_S shortens the resident runs (default 60 s).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Uabstractsettings.h"
#include "Ufactory.h"
#include "Uimagefactory.h"
#include "Uimageslist.h"
#include "Usplashengine.h"
#include "Usplashpresenter.h"
#include "Usysutils.h"
#include "uSplash.h"

namespace {

struct TPictures {
    QTemporaryDir dir;
    std::string jpeg12, png100, smallPng;
    TPictures() {
        const std::string base = dir.path().toStdString() + "/";
        jpeg12 = base + "a-photo12.jpg";
        png100 = base + "b-photo100.png";
        smallPng = base + "c-small.png";
        QImageWriter jpeg(QString::fromStdString(jpeg12), "jpeg");
        jpeg.setQuality(90);
        jpeg.write(PhotoLikePicture(4000, 3000));
        QImageWriter png(QString::fromStdString(png100), "png");
        png.setCompression(1);
        png.write(PhotoLikePicture(10000, 10000));
        PhotoLikePicture(64, 48).save(QString::fromStdString(smallPng), "PNG");
    }
};
TPictures &Pictures() {
    static TPictures pictures;
    return pictures;
}

// When each splash starts (its window is shown) and, with the splash windows
// on, when the show returned. Without them, only the decoding costs.
struct TSplashLog {
    bool windows = true;
    std::vector<double> starts, shown;
};

class TLoggedSplash : public TfmSplash {
public:
    TLoggedSplash(TOpacityBlending blending, std::weak_ptr<TWorkPool> pool, TSplashLog &log)
        : TfmSplash(blending, std::move(pool)), FLog(log) {}
    void ShowAndRelease() override {
        FLog.starts.push_back(Ms());
        TfmSplash::ShowAndRelease();
        FLog.shown.push_back(Ms());
    }

private:
    TSplashLog &FLog;
};

class TNoSplash : public TSplashSurface {
public:
    explicit TNoSplash(TSplashLog &log) : FLog(log) {}
    void SetUpPicture(const TGraphic &, uint8_t, int32_t, QPoint) override {}
    void MakeNative() override {}
    TNativeWindow NativeWindow() override { return 0; }
    void ShowAndRelease() override {
        FLog.starts.push_back(Ms());
        delete this;
    }

private:
    TSplashLog &FLog;
};

std::unique_ptr<TSplashEngine> LoggingEngine(TSplashLog &log) {
    return std::make_unique<TSplashEngine>(
        [&log](TOpacityBlending blending, std::weak_ptr<TWorkPool> pool) -> std::unique_ptr<TSplashSurface> {
            if (log.windows) return std::make_unique<TLoggedSplash>(blending, std::move(pool), log);
            return std::make_unique<TNoSplash>(log);
        });
}

// The baseline: the scheduling step on the 100 ms timer, decoding on the GUI thread.
class TSyncScheduler {
public:
    TSyncScheduler(TSplashEngine &engine, int period) : FEngine(engine), FPeriod(period) {
        FTimer.setInterval(100);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Step(); });
        FTimer.start();
    }

private:
    void Step() {
        if (FEngine.IsWindowShown() || FPeriod <= 0 || SecondsSince(FLast) <= FPeriod) return;
        TImagesList *list = GetFactory()->GetImagesList();
        const int n = list->GetCount();
        if (n == 0) return;
        ++FCount;
        std::unique_ptr<TGraphic> picture = list->GetOrderedItem(FCount % n)->CreateGraphic();
        if (!picture) return;
        FLast = Now();
        FEngine.Presenter().SplashNow(*picture);
    }

    TSplashEngine &FEngine;
    int FPeriod;
    QTimer FTimer;
    TDateTime FLast = 0.0;
    int32_t FCount = 0;
};

struct TRun {
    std::vector<double> starts, shown;
    double maxLateMs = 0;
    std::vector<double> lateMs;  // of every heartbeat
};

// Splashes pictures (sorted by name) at period seconds until count have started.
TRun Schedule(bool sync, const std::vector<std::string> &pictures, int count, bool windows,
              int period = 1) {
    QTemporaryDir appDir;
    SetAppDirectoryOverride(appDir.path().toStdString() + "/");
    for (const std::string &p : pictures) GetFactory()->GetImagesList()->Add(p);
    GetFactory()->GetImagesList()->SetSortOrder(soName);
    TRun run;
    {
        TSplashLog log;
        log.windows = windows;
        const auto engine = LoggingEngine(log);
        engine->WorkingSettings().SetTime(100);
        engine->WorkingSettings().SetPosition(0);
        engine->WorkingSettings().SetPeriod(sync ? 0 : period);
        std::unique_ptr<TSyncScheduler> baseline;
        if (sync) baseline = std::make_unique<TSyncScheduler>(*engine, period);

        QEventLoop loop;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        double last = Ms();
        // Splashes that stop coming end the run: its figures then show too few.
        const double deadline = last + (count + 10) * period * 2000.0;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double now = Ms();
            run.maxLateMs = std::max(run.maxLateMs, now - last - 5.0);
            run.lateMs.push_back(now - last - 5.0);
            last = now;
            if (int(log.starts.size()) >= count || now > deadline) loop.quit();
        });
        heartbeat.start(5);
        engine->SetWindowShown(false);
        last = Ms();
        loop.exec();
        // Let the last splashes close.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        run.starts = log.starts;
        run.shown = log.shown;
    }
    FreeFactory();
    SetAppDirectoryOverride("");
    return run;
}


double DecodeMs(const std::string &path) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        const double start = Ms();
        benchmark::DoNotOptimize(LoadGraphicFromFile(path));
        t.push_back(Ms() - start);
    }
    return Quantile(t, 0.5);
}

void Responsiveness(benchmark::State &state, bool sync, const std::string &picture, bool windows) {
    TRun run;
    for (auto _ : state) run = Schedule(sync, {picture}, 4, windows);
    if (run.starts.size() < 4) state.SkipWithError("the splashes stopped coming");
    state.counters["max_stall_ms"] = run.maxLateMs;
    state.counters["p99_late_ms"] = Quantile(run.lateMs, 0.99);
}

// Onset and spacing of splashes n >= 1 (the first comes at once on hiding).
void Timing(benchmark::State &state, bool sync, const std::string &picture, int count) {
    TRun run;
    for (auto _ : state) run = Schedule(sync, {picture}, count, true);
    if (run.starts.size() < size_t(count)) state.SkipWithError("the splashes stopped coming");
    std::vector<double> onset, spacing;
    for (size_t n = 1; n < run.shown.size(); ++n) {
        onset.push_back(run.shown[n] - (run.starts[n - 1] + 1000.0));
        spacing.push_back(run.starts[n] - run.starts[n - 1] - 1000.0);
    }
    state.counters["onset_median_ms"] = Quantile(onset, 0.5);
    state.counters["onset_p99_ms"] = Quantile(onset, 0.99);
    state.counters["spacing_err_median_ms"] = Quantile(spacing, 0.5);
    state.counters["spacing_err_p99_ms"] = Quantile(spacing, 0.99);
    state.counters["decode_median_ms"] = DecodeMs(picture);
}

void Resident(benchmark::State &state, bool sync, int period) {
    const char *env = std::getenv("HALVORIX_BENCH_RESIDENT_S");
    const int seconds = env ? std::atoi(env) : 60;
    QTemporaryDir appDir;
    SetAppDirectoryOverride(appDir.path().toStdString() + "/");
    GetFactory()->GetImagesList()->Add(Pictures().smallPng);
    TWakeCounter wakes;
    TProcessUsage before, after;
    size_t splashes = 0;
    for (auto _ : state) {
        TSplashLog log;
        const auto engine = LoggingEngine(log);
        engine->WorkingSettings().SetTime(100);
        engine->WorkingSettings().SetPeriod(sync ? 0 : period);
        std::unique_ptr<TSyncScheduler> baseline;
        if (sync) baseline = std::make_unique<TSyncScheduler>(*engine, period);
        engine->SetWindowShown(false);
        QEventLoop loop;
        // What earlier runs left behind (closing splashes) settles first.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        log.starts.clear();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        qApp->installEventFilter(&wakes);
        before = ProcessUsage();
        loop.exec();
        after = ProcessUsage();
        qApp->removeEventFilter(&wakes);
        splashes = log.starts.size();
    }
    FreeFactory();
    SetAppDirectoryOverride("");
    // The end-of-run timer is the benchmark's own wake-up.
    state.counters["wakeup_events"] = double(wakes.count - 1);
    state.counters["voluntary_switches"] =
        double(after.voluntarySwitches - before.voluntarySwitches);
    state.counters["cpu_ms"] = after.cpuMs - before.cpuMs;
    state.counters["splashes"] = double(splashes);
    state.counters["seconds"] = seconds;
}

void Register() {
    const auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    for (bool sync : {false, true}) {
        const std::string engine = sync ? "sync_baseline" : "worker";
        for (bool big : {false, true})
            for (bool windows : {true, false})
                once(benchmark::RegisterBenchmark(
                    ("BM_Responsiveness/" + engine + (big ? "/png100mp" : "/jpeg12mp") +
                     (windows ? "/with_splashes" : "/decode_only"))
                        .c_str(),
                    [=](benchmark::State &s) {
                        Responsiveness(s, sync, big ? Pictures().png100 : Pictures().jpeg12,
                                       windows);
                    }));
        once(benchmark::RegisterBenchmark(
            ("BM_Onset/" + engine + "/jpeg12mp").c_str(),
            [=](benchmark::State &s) { Timing(s, sync, Pictures().jpeg12, 11); }));
        once(benchmark::RegisterBenchmark(
            ("BM_OnsetSpacing/" + engine + "/small_png").c_str(),
            [=](benchmark::State &s) { Timing(s, sync, Pictures().smallPng, 101); }));
        once(benchmark::RegisterBenchmark(("BM_Resident/" + engine + "/paused").c_str(),
                                          [=](benchmark::State &s) { Resident(s, sync, 0); }));
        once(benchmark::RegisterBenchmark(("BM_Resident/" + engine + "/period10s").c_str(),
                                          [=](benchmark::State &s) { Resident(s, sync, 10); }));
    }
}
const bool registered = (Register(), true);
}  // namespace
