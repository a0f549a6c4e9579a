// How precisely a splash keeps its time, and how often it wakes the process while
// it is on screen, against the obvious baseline: a 1 ms timer that polls the clock.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchSupport.h"
#include "Ugraphics.h"
#include "uSplash.h"

namespace {

// The baseline: a window closed by a 1 ms timer that checks the clock at each tick.
class PollingSplash : public QWidget {
public:
    explicit PollingSplash(int time) : FTime(time) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(16, 16);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            // The cast widens before multiplying: 5000 ms is 5,000,000,000 ns, more than a 32-bit
            // int holds. The window can outlive its time by up to about one tick.
            if (FClock.nsecsElapsed() >= qint64(FTime) * 1000000) close();
        });
    }
    void Start() {
        FClock.start();
        FTimer.start(1);
    }

private:
    int FTime;
    QElapsedTimer FClock;
    QTimer FTimer;
};

// Stamps the moments a window is shown and closed.
class ShowCloseClock : public QObject {
public:
    QElapsedTimer clock;
    // Nanoseconds on `clock`; -1 until the event has been seen.
    qint64 shown = -1, closed = -1;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Show) shown = clock.nsecsElapsed();
        if (e->type() == QEvent::Close) closed = clock.nsecsElapsed();
        // False lets the event go on to the widget, so watching does not change how it shows or
        // closes.
        return false;
    }
};

// Shows one splash of `time` ms and returns how long it lived, show to close, in ms.
double LiveOnce(bool polling, int time) {
    QEventLoop loop;
    ShowCloseClock stamps;
    QElapsedTimer &clock = stamps.clock;
    QPointer<QWidget> w;
    if (polling) {
        auto *p = new PollingSplash(time);
        w = p;
        p->installEventFilter(&stamps);
        // The loop ends on destruction rather than on close, so the close stamp is already set and
        // no window is left over for the next sample.
        QObject::connect(p, &QObject::destroyed, &loop, &QEventLoop::quit);
        // Has to run before show(), which delivers the Show event whose stamp reads this clock.
        clock.start();
        p->show();
        p->Start();
    } else {
        // Static, so the picture is built once and later splashes do not pay for it.
        static const TBitmap picture(QImage(16, 16, QImage::Format_RGB32));
        auto *s = new TfmSplash;
        w = s;
        s->installEventFilter(&stamps);
        s->SetupSplash(picture, 200, time, {0, 0});
        QObject::connect(s, &QObject::destroyed, &loop, &QEventLoop::quit);
        clock.start();
        s->show();
    }
    loop.exec();
    return (stamps.closed - stamps.shown) / 1e6;
}

// Errors are signed: a splash asked for 100 ms that lived 100.3 counts as 0.3, one that closed
// early is negative.
void Lifetime(benchmark::State &state, bool polling) {
    const int time = int(state.range(0));
    const int splashes = 50;
    std::vector<double> errors;
    for (auto _ : state) {
        errors.clear();
        for (int i = 0; i < splashes; ++i) errors.push_back(LiveOnce(polling, time) - time);
    }
    std::sort(errors.begin(), errors.end());
    // Nearest rank in the sorted errors. With 50 samples the median is ceil(25) - 1 = index 24,
    // and p99 is ceil(49.5) - 1 = index 49, the same sample as the maximum.
    const auto at = [&](double q) { return errors[size_t(std::ceil(q * errors.size())) - 1]; };
    state.counters["median_err_ms"] = at(0.5);
    state.counters["p99_err_ms"] = at(0.99);
    state.counters["min_err_ms"] = errors.front();
    state.counters["max_err_ms"] = errors.back();
}

void Wakeups(benchmark::State &state, bool polling) {
    TWakeCounter counter;
    // Set on the application object, the filter sees events for every object in the main thread,
    // not just the splash's.
    qApp->installEventFilter(&counter);
    long switches = 0;
    for (auto _ : state) {
        counter.count = 0;
        const long before = ProcessUsage().voluntarySwitches;
        LiveOnce(polling, 5000);
        // The difference covers the whole process over one splash's life, its creation and
        // destruction included.
        switches = ProcessUsage().voluntarySwitches - before;
    }
    qApp->removeEventFilter(&counter);
    state.counters["wakeup_events"] = double(counter.count);
    state.counters["voluntary_switches"] = double(switches);
}

void BM_SplashLifetime(benchmark::State &state) { Lifetime(state, false); }
void BM_PollingLifetime(benchmark::State &state) { Lifetime(state, true); }
void BM_SplashWakeups5s(benchmark::State &state) { Wakeups(state, false); }
void BM_PollingWakeups5s(benchmark::State &state) { Wakeups(state, true); }

}  // namespace

// A single iteration already shows 50 splashes, about 25 s at 500 ms; a fixed count keeps the
// library from repeating it.
BENCHMARK(BM_SplashLifetime)->Arg(100)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollingLifetime)->Arg(100)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplashWakeups5s)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollingWakeups5s)->Iterations(1)->Unit(benchmark::kMillisecond);
