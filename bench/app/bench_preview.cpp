// The settings window's preview: a picture is selected in the list frame and,
// once the selection has been steady for 0.3 s, the window's 100 ms preview
// step starts decoding it on the worker. Timed from that timer step to the
// preview label's paint with the new picture, for a 12-megapixel JPEG and a
// 40-megapixel PNG (median and p99), with the longest lateness of a 5 ms
// heartbeat timer on the GUI thread meanwhile. The baseline, measured in the
// same run, is the raw library's reduced decode of the same file followed by the
// same smooth scale into the panel: libjpeg's DCT scaling at the smallest n/8
// that still covers the fitted size, and Qt's PNG reader told the fitted size.
// The full decode alone (LoadGraphicFromFile) is measured as well.
// The 0.3 s goes through the clock seam: the benchmark moves the window's clock
// on instead of waiting, then waits for the real timer step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Ufactory.h"
#include "Uimagefactory.h"
#include "Uimageslist.h"
#include "Usysutils.h"
#include "uFileList.h"
#include "uMain.h"

namespace {

const QSize kPanel(189, 127);

// libjpeg on its own at the smallest n/8 whose output covers the fitted size
// (after a header read); then the smooth scale into the panel.
QImage RawReducedJpeg(const std::string &path) {
    int w = 0, h = 0;
    RawJpegDecode(path, true, w, h);
    const QSize fitted = QSize(w, h).scaled(kPanel, Qt::KeepAspectRatio);
    return RawJpegDecode(path, false, w, h, SmallestCoveringScale(QSize(w, h), fitted))
        .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Qt's PNG reader told the fitted size, which it reads straight to.
QImage RawReducedPng(const std::string &path) {
    QImageReader reader(QString::fromStdString(path), "png");
    reader.setScaledSize(reader.size().scaled(kPanel, Qt::KeepAspectRatio));
    return reader.read();
}


// Two copies of each picture, so every round selects another entry.
struct TPictures {
    QTemporaryDir dir;
    std::vector<std::string> jpeg12, png40;
    TPictures() {
        const std::string base = dir.path().toStdString() + "/";
        for (const char *name : {"a-photo12.jpg", "b-photo12.jpg"}) jpeg12.push_back(base + name);
        for (const char *name : {"c-photo40.png", "d-photo40.png"}) png40.push_back(base + name);
        QImageWriter jpeg(QString::fromStdString(jpeg12[0]), "jpeg");
        jpeg.setQuality(90);
        jpeg.write(PhotoLikePicture(4000, 3000));
        QImageWriter png(QString::fromStdString(png40[0]), "png");
        png.write(PhotoLikePicture(8000, 5000));
        QFile::copy(QString::fromStdString(jpeg12[0]), QString::fromStdString(jpeg12[1]));
        QFile::copy(QString::fromStdString(png40[0]), QString::fromStdString(png40[1]));
    }
};
TPictures &Pictures() {
    static TPictures pictures;
    return pictures;
}

// Notes the start of every timer event and, on the next event of any kind,
// which of them started a preview decode; notes the preview label's paints.
class TPreviewWatch : public QObject {
public:
    explicit TPreviewWatch(TfmMain &fm) : FMain(fm), FSeen(fm.PreviewDecodes()) {}
    double startMs = -1, paintMs = -1;
    qint64 paintedKey = 0;

    bool eventFilter(QObject *receiver, QEvent *e) override {
        // The decode count is polled before each event: the previous timer event
        // is the one that changed it (the preview step runs only on its timer).
        if (FMain.PreviewDecodes() != FSeen) {
            FSeen = FMain.PreviewDecodes();
            startMs = FLastTimerMs;
        }
        if (e->type() == QEvent::Timer) FLastTimerMs = Ms();
        if (receiver == FMain.imgPreview && e->type() == QEvent::Paint && startMs >= 0 && paintMs < 0) {
            const qint64 key = FMain.imgPreview->pixmap().cacheKey();
            if (key != paintedKey && !FMain.imgPreview->pixmap().isNull()) {
                paintedKey = key;
                paintMs = Ms();
            }
        }
        return false;
    }

private:
    TfmMain &FMain;
    int FSeen;
    double FLastTimerMs = -1;
};

void Preview(benchmark::State &state, const std::vector<std::string> &pictures,
             QImage (*rawReduced)(const std::string &)) {
    QTemporaryDir appDir;
    SetAppDirectoryOverride(appDir.path().toStdString() + "/");
    for (const std::string &p : pictures) GetFactory()->GetImagesList()->Add(p);
    TDateTime fakeNow = 46000.5;
    SetNowSource([&] { return fakeNow; });
    std::vector<double> latency;
    double maxLateMs = 0, residentMb = -1;
    {
        TfmMain fm;
        QTreeView *list = fm.frmFiles->lvView;
        TPreviewWatch watch(fm);
        qApp->installEventFilter(&watch);
        QEventLoop loop;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        double last = Ms();
        bool measuring = false;
        double armedMs = 0;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double now = Ms();
            if (measuring) maxLateMs = std::max(maxLateMs, now - last - 5.0);
            last = now;
            // Should the list frame report the selection late, the clock moves on again.
            if (measuring && watch.startMs < 0 && now - armedMs > 150) {
                fakeNow += 0.31 / 86400.0;
                armedMs = now;
            }
            if (watch.paintMs >= 0) loop.quit();
        });
        heartbeat.start(5);
        int row = 0;
        for (auto _ : state) {
            watch.startMs = watch.paintMs = -1;
            list->setCurrentIndex(list->model()->index(row, 0));
            row = (row + 1) % list->model()->rowCount();
            // The selection is now steady for 0.3 s; the next preview step decodes it.
            fakeNow += 0.31 / 86400.0;
            last = armedMs = Ms();
            measuring = true;
            loop.exec();
            measuring = false;
            const double ms = watch.paintMs - watch.startMs;
            latency.push_back(ms);
            state.SetIterationTime(ms / 1000.0);
        }
        qApp->removeEventFilter(&watch);
        // What the window holds with a picture previewed, the freed ones given back.
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        malloc_trim(0);
        residentMb = ResidentMb();
    }
    SetNowSource({});
    FreeFactory();
    SetAppDirectoryOverride("");
    std::vector<double> decode, raw;
    for (int i = 0; i < 5; ++i) {
        double start = Ms();
        benchmark::DoNotOptimize(LoadGraphicFromFile(pictures[0]));
        decode.push_back(Ms() - start);
        start = Ms();
        const QImage fitted = rawReduced(pictures[0]);
        raw.push_back(Ms() - start);
        if (fitted.isNull() || fitted.width() > kPanel.width() || fitted.height() > kPanel.height())
            state.SkipWithError("the raw reduced decode failed");
    }
    const double median = Quantile(latency, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = Quantile(latency, 0.99);
    state.counters["max_stall_ms"] = maxLateMs;
    state.counters["resident_mb"] = residentMb;
    state.counters["full_decode_median_ms"] = Quantile(decode, 0.5);
    state.counters["raw_reduced_median_ms"] = Quantile(raw, 0.5);
    state.counters["median_over_raw"] = median / Quantile(raw, 0.5);
}

void BM_PreviewJpeg12(benchmark::State &state) {
    Preview(state, Pictures().jpeg12, RawReducedJpeg);
}
void BM_PreviewPng40(benchmark::State &state) {
    Preview(state, Pictures().png40, RawReducedPng);
}
}  // namespace

BENCHMARK(BM_PreviewJpeg12)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPng40)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
