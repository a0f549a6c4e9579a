// The settings window's preview: a picture is selected in the list frame and,
// once the selection has been steady for 0.3 s, the preview starts decoding it
// on a worker. Timed from that moment, the selection's change plus 0.3 s on the
// real clock, to the preview label's paint with the new picture, for a
// 12-megapixel JPEG and a 40-megapixel PNG without thumbnails, and for the JPEG
// with a valid large thumbnail in the desktop's cache (median and p99), with the
// longest lateness of a 5 ms heartbeat timer on the GUI thread meanwhile. The
// baseline, measured in the same run, is the raw library's reduced decode of
// the same file followed by the same smooth scale into the panel: libjpeg's DCT
// scaling at the smallest n/8 that still covers the fitted size, and Qt's PNG
// reader told the fitted size; for the thumbnail, reading it
// (ReadLargeThumbnail). The full decode alone (LoadGraphicFromFile) is measured
// as well. The cache is a temporary folder of the benchmark's own.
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
#include "Uthumbnailcache.h"
#include "uFileList.h"
#include "Usplashengine.h"
#include "uMain.h"
#include "uSplash.h"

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

// Notes the preview label's first paint with a new picture.
class TPreviewWatch : public QObject {
public:
    explicit TPreviewWatch(TfmMain &fm) : FMain(fm) {}
    double paintMs = -1;
    qint64 paintedKey = 0;

    bool eventFilter(QObject *receiver, QEvent *e) override {
        if (receiver == FMain.imgPreview && e->type() == QEvent::Paint && paintMs < 0) {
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
};

// Waits (with a deadline) for the large thumbnail of path to be written, and removes it.
bool RemoveWhenWritten(const std::string &path) {
    const QString thumbnail = QString::fromStdString(LargeThumbnailPath(path));
    for (const double deadline = Ms() + 10000; !QFile::exists(thumbnail);) {
        if (Ms() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return QFile::remove(thumbnail);
}

// With thumbnails, each picture has a valid large one before the first round;
// without, none is left from the round before.
void Preview(benchmark::State &state, const std::vector<std::string> &pictures,
             QImage (*rawReduced)(const std::string &), bool thumbnails) {
    QTemporaryDir appDir, cacheDir;
    SetAppDirectoryOverride(appDir.path().toStdString() + "/");
    qputenv("XDG_CACHE_HOME", cacheDir.path().toUtf8());
    for (const std::string &p : pictures) {
        GetFactory()->GetImagesList()->Add(p);
        if (!thumbnails) continue;
        const std::unique_ptr<TGraphic> reduced = LoadReducedGraphicFromFile(p, QSize(256, 256));
        if (!reduced || !WriteLargeThumbnail(p, reduced->ToImage(), reduced->NaturalSize()))
            state.SkipWithError("the thumbnail could not be written");
    }
    std::vector<double> latency;
    double maxLateMs = 0, residentMb = -1;
    bool servedRight = true;
    {
        TSplashEngine engine(&TfmSplash::Make);
        TfmMain fm(engine);
        QTreeView *list = fm.frmFiles->lvView;
        TPreviewWatch watch(fm);
        qApp->installEventFilter(&watch);
        QEventLoop loop;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        double last = Ms();
        bool measuring = false;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double now = Ms();
            if (measuring) maxLateMs = std::max(maxLateMs, now - last - 5.0);
            last = now;
            if (watch.paintMs >= 0) loop.quit();
        });
        heartbeat.start(5);
        int row = 0;
        for (auto _ : state) {
            const int served = fm.Preview().ThumbnailPreviews();
            const QModelIndex index = list->model()->index(row, 0);
            row = (row + 1) % list->model()->rowCount();
            watch.paintMs = -1;
            const double selected = Ms();
            list->setCurrentIndex(index);
            last = Ms();
            measuring = true;
            loop.exec();
            measuring = false;
            // The user's wait starts when the selection has been steady for 0.3 s.
            const double ms = watch.paintMs - (selected + 300.0);
            latency.push_back(ms);
            state.SetIterationTime(std::max(ms, 0.0) / 1000.0);
            if (fm.Preview().ThumbnailPreviews() != served + (thumbnails ? 1 : 0)) servedRight = false;
            // The worker writes the picture's thumbnail after the preview is
            // painted; once it is there, it goes, so every round decodes.
            if (!thumbnails && !RemoveWhenWritten(std::string(fm.frmFiles->GetSelectedImage()->FileName())))
                state.SkipWithError("no thumbnail was written");
        }
        qApp->removeEventFilter(&watch);
        // What the window holds with a picture previewed, the freed ones given back.
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        malloc_trim(0);
        residentMb = ResidentMb();
    }
    FreeFactory();
    SetAppDirectoryOverride("");
    if (!servedRight) state.SkipWithError(thumbnails ? "a preview did not use the thumbnail"
                                                     : "a preview used a thumbnail");
    std::vector<double> decode, raw, thumbnail;
    for (int i = 0; i < 5; ++i) {
        double start = Ms();
        benchmark::DoNotOptimize(LoadGraphicFromFile(pictures[0]));
        decode.push_back(Ms() - start);
        start = Ms();
        const QImage fitted = rawReduced(pictures[0]);
        raw.push_back(Ms() - start);
        if (fitted.isNull() || fitted.width() > kPanel.width() || fitted.height() > kPanel.height())
            state.SkipWithError("the raw reduced decode failed");
        if (thumbnails) {
            start = Ms();
            benchmark::DoNotOptimize(ReadLargeThumbnail(pictures[0]));
            thumbnail.push_back(Ms() - start);
        }
    }
    qunsetenv("XDG_CACHE_HOME");
    const double median = Quantile(latency, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = Quantile(latency, 0.99);
    state.counters["max_stall_ms"] = maxLateMs;
    state.counters["resident_mb"] = residentMb;
    state.counters["full_decode_median_ms"] = Quantile(decode, 0.5);
    state.counters["raw_reduced_median_ms"] = Quantile(raw, 0.5);
    state.counters["median_over_raw"] = median / Quantile(raw, 0.5);
    if (thumbnails) state.counters["thumbnail_read_median_ms"] = Quantile(thumbnail, 0.5);
}

void BM_PreviewJpeg12(benchmark::State &state) {
    Preview(state, Pictures().jpeg12, RawReducedJpeg, false);
}
void BM_PreviewPng40(benchmark::State &state) {
    Preview(state, Pictures().png40, RawReducedPng, false);
}
void BM_PreviewJpeg12Thumbnail(benchmark::State &state) {
    Preview(state, Pictures().jpeg12, RawReducedJpeg, true);
}
}  // namespace

BENCHMARK(BM_PreviewJpeg12)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPng40)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewJpeg12Thumbnail)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
