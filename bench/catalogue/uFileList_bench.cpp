// The picture list frame's costs against their obvious baselines, measured in one
// run: filling and re-sorting 10,000 rows (against building the same rows and a
// plain std::stable_sort of their keys), sorting 100,000 rows by a click with the
// repaint (against std::stable_sort of ready keys), how filling, adding and removing grow
// with the count, adding 200 twelve-megapixel pictures through the frame
// (against the catalogue's AddFiles alone, with the GUI thread's longest stall),
// and writing the list file after changes (one save, and the writes of a burst).
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "PictureFiles.h"
#include "Ufactory.h"
#include "Ufileio.h"
#include "Ufilelistprompts.h"
#include "Ucoalescingsaver.h"
#include "uFileList.h"

namespace {

std::string BenchDir() {
    const char *tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvorix-bench-filelist/";
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

// Says Yes to every question and never shows a dialog.
class TYes : public TFileListPrompts {
public:
    bool AskYesNo(QWidget *, const QString &, const QString &) override { return true; }
    std::vector<std::string> ChooseFiles(QWidget *, const QString &, const QString &) override { return {}; }
};

// A catalogue of n ready entries (no files read) with names, sizes and shapes
// spread out, in a fresh factory whose list file lives in the bench folder.
void FreshCatalogue(size_t n) {
    FreeFactory();
    SetAppDirectoryOverride(BenchDir());
    ::unlink((BenchDir() + "images.lst").c_str());
    std::vector<std::unique_ptr<TImageListItem>> items;
    items.reserve(n);
    const char *exts[] = {".jpg", ".png", ".bmp", ".gif", ".tif"};
    uint32_t r = 12345;
    for (size_t i = 0; i < n; ++i) {
        r = r * 1103515245u + 12345u;
        const std::string name = std::string(1, char('a' + r % 26)) + std::to_string(r % 100000) + exts[i % 5];
        items.push_back(std::make_unique<TImageListItem>("/pictures/" + std::to_string(i % 50) + "/" + name,
                                                         int(100 + r % 4000), int(100 + (r >> 8) % 3000),
                                                         int32_t(r % 20'000'000)));
    }
    GetFactory()->GetImagesList()->InsertItems(std::move(items));
}

std::unique_ptr<TfrmFileList> MakeFrame() {
    auto frame = std::make_unique<TfrmFileList>();
    frame->SetPrompts(std::make_unique<TYes>());
    frame->lvView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    frame->resize(300, 500);
    return frame;
}

// Runs the event loop, sleeping between events, until done() holds.
template <class Done>
void WaitUntil(Done done) {
    QTimer tick;  // wakes the loop to look again
    tick.start(2);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SortBy(TfrmFileList &frame, int column) {
    while (frame.SortColumn() != column || !frame.Ascending()) frame.lvViewColumnClick(column);
}

// Letters folded to upper case, as the Name column compares.
bool CaptionLess(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        unsigned char cx = static_cast<unsigned char>(x), cy = static_cast<unsigned char>(y);
        if (cx >= 'a' && cx <= 'z') cx = static_cast<unsigned char>(cx - 32);
        if (cy >= 'a' && cy <= 'z') cy = static_cast<unsigned char>(cy - 32);
        return cx < cy;
    });
}

// ---- filling and sorting 10,000 rows

// Arguments: the sort column; 0 to refill the rows (building and sorting), 1
// to click the column (sorting only, in the other direction each time).
void BM_Frame(benchmark::State &state) {
    const int column = int(state.range(0));
    const bool clickOnly = state.range(1) != 0;
    FreshCatalogue(10'000);
    auto frame = MakeFrame();
    SortBy(*frame, column);
    frame->FillList();
    for (auto _ : state) {
        if (clickOnly)
            frame->lvViewColumnClick(column);
        else
            frame->FillList();
    }
    frame.reset();
    FreeFactory();
}
BENCHMARK(BM_Frame)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->ArgNames({"column", "click"})
    ->Unit(benchmark::kMillisecond);

// The baseline: the same rows built from the catalogue, then a plain
// std::stable_sort of their keys.
void BM_RowsAndStableSort(benchmark::State &state) {
    const int column = int(state.range(0));
    FreshCatalogue(10'000);
    TImagesList *catalogue = GetFactory()->GetImagesList();
    for (auto _ : state) {
        std::vector<TFileListRow> rows;
        rows.reserve(size_t(catalogue->GetCount()));
        for (int i = 0; i < catalogue->GetCount(); ++i) {
            TImageListItem *item = catalogue->GetItem(i);
            if (!item->IsValid()) continue;
            rows.push_back({item, item->GetName(), item->GetType(), item->GetDimension(), item->GetSizeKb(), {}});
        }
        if (column == 0) {
            std::vector<std::pair<const std::string *, size_t>> keys;
            keys.reserve(rows.size());
            for (size_t i = 0; i < rows.size(); ++i) keys.push_back({&rows[i].caption, i});
            std::stable_sort(keys.begin(), keys.end(), [](auto &a, auto &b) { return CaptionLess(*a.first, *b.first); });
            benchmark::DoNotOptimize(keys.data());
        } else if (column == soFileSize) {
            std::vector<std::pair<int32_t, size_t>> keys;
            keys.reserve(rows.size());
            for (size_t i = 0; i < rows.size(); ++i) keys.push_back({rows[i].item->GetFileSize(), i});
            std::stable_sort(keys.begin(), keys.end(), [](auto &a, auto &b) { return a.first < b.first; });
            benchmark::DoNotOptimize(keys.data());
        } else {
            std::vector<std::pair<std::string, size_t>> keys;
            keys.reserve(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                keys.push_back({std::get<std::string>(rows[i].item->GetSortKey(column)), i});
            std::stable_sort(keys.begin(), keys.end(), [](auto &a, auto &b) { return a.first < b.first; });
            benchmark::DoNotOptimize(keys.data());
        }
        benchmark::DoNotOptimize(rows.data());
    }
    FreeFactory();
}
BENCHMARK(BM_RowsAndStableSort)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- sorting 100,000 rows by a click, the repaint included

// A click on the column header (in the other direction each time) until the
// view has painted the rows it shows, on a shown frame.
void BM_ClickSortAndPaint(benchmark::State &state) {
    const int column = int(state.range(0));
    FreshCatalogue(100'000);
    auto frame = MakeFrame();
    frame->show();
    SortBy(*frame, column);
    frame->FillList();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        frame->lvViewColumnClick(column);
        frame->lvView->viewport()->repaint();
    }
    frame.reset();
    FreeFactory();
}
BENCHMARK(BM_ClickSortAndPaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The repaint alone, for what the click adds to the sort.
void BM_PaintRows(benchmark::State &state) {
    FreshCatalogue(100'000);
    auto frame = MakeFrame();
    frame->show();
    frame->FillList();
    QCoreApplication::processEvents();
    for (auto _ : state) frame->lvView->viewport()->repaint();
    frame.reset();
    FreeFactory();
}
BENCHMARK(BM_PaintRows)->Unit(benchmark::kMillisecond);

// The baseline: std::stable_sort of the 100,000 rows' keys, made beforehand
// (texts for Name, Type and Dimension, numbers for the size), each with its row.
void BM_StableSortReadyRowKeys(benchmark::State &state) {
    const int column = int(state.range(0));
    FreshCatalogue(100'000);
    TImagesList *catalogue = GetFactory()->GetImagesList();
    std::vector<std::pair<std::string, size_t>> texts;
    std::vector<std::pair<int32_t, size_t>> numbers;
    for (int i = 0; i < catalogue->GetCount(); ++i) {
        TImageListItem *item = catalogue->GetItem(i);
        if (column == soFileSize)
            numbers.push_back({item->GetFileSize(), size_t(i)});
        else
            texts.push_back({column == 0 ? item->GetName() : std::get<std::string>(item->GetSortKey(column)), size_t(i)});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto t = texts;
        auto n = numbers;
        state.ResumeTiming();
        if (column == 0)
            std::stable_sort(t.begin(), t.end(), [](auto &a, auto &b) { return CaptionLess(a.first, b.first); });
        else
            std::stable_sort(t.begin(), t.end(), [](auto &a, auto &b) { return a.first < b.first; });
        std::stable_sort(n.begin(), n.end(), [](auto &a, auto &b) { return a.first < b.first; });
        benchmark::DoNotOptimize(t.data());
        benchmark::DoNotOptimize(n.data());
    }
    FreeFactory();
}
BENCHMARK(BM_StableSortReadyRowKeys)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- growth with the count: refilling, removing half the rows, adding

void BM_FillListGrowth(benchmark::State &state) {
    FreshCatalogue(size_t(state.range(0)));
    auto frame = MakeFrame();
    for (auto _ : state) frame->FillList();
    state.SetComplexityN(state.range(0));
    frame.reset();
    FreeFactory();
}
BENCHMARK(BM_FillListGrowth)->RangeMultiplier(2)->Range(2500, 40000)->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

// Every other row selected, then "Remove File" answered Yes.
void BM_RemoveHalfGrowth(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FreshCatalogue(n);
        auto frame = MakeFrame();
        frame->FillList();
        QItemSelection selection;
        for (int row = 0; row < int(n); row += 2)
            selection.select(frame->Model().index(row, 0), frame->Model().index(row, 3));
        frame->lvView->selectionModel()->select(selection, QItemSelectionModel::Select);
        state.ResumeTiming();
        frame->acRemoveExecute();
        state.PauseTiming();
        if (GetFactory()->GetImagesList()->GetCount() != int(n - n / 2)) state.SkipWithError("not removed");
        frame.reset();
        FreeFactory();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RemoveHalfGrowth)->RangeMultiplier(2)->Range(2500, 40000)->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

// n tiny pictures added through the frame to a list that already holds n.
void BM_AddGrowth(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    const std::string dir = BenchDir() + "tiny/";
    ::mkdir(dir.c_str(), 0755);
    if (struct stat st {}; ::stat((dir + "base.png").c_str(), &st) != 0) WritePicture(dir + "base.png", 16, 16);
    std::vector<std::string> paths;
    for (size_t i = 0; i < n; ++i) {
        paths.push_back(dir + "t" + std::to_string(i) + ".png");
        if (struct stat st {}; ::stat(paths.back().c_str(), &st) != 0) ::link((dir + "base.png").c_str(), paths.back().c_str());
    }
    for (auto _ : state) {
        state.PauseTiming();
        FreshCatalogue(n);
        auto frame = MakeFrame();
        frame->FillList();
        state.ResumeTiming();
        frame->AddFiles(paths);
        WaitUntil([&] { return !frame->IsAdding(); });
        state.PauseTiming();
        if (frame->Model().Count() != int(2 * n)) state.SkipWithError("pictures missing");
        frame.reset();
        FreeFactory();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddGrowth)->RangeMultiplier(2)->Range(2500, 20000)->Complexity(benchmark::oNLogN)
    ->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- adding 200 twelve-megapixel pictures

std::vector<std::string> BigPictures(size_t count) {
    const std::string dir = BenchDir();
    const char *bases[] = {"a.jpg", "b.png", "c.jpg", "d.tif"};
    const int sizes[][2] = {{4000, 3000}, {3000, 4000}, {4240, 2830}, {4000, 3000}};
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
        const std::string base = dir + bases[i % 4];
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0) WritePicture(base, sizes[i % 4][0], sizes[i % 4][1]);
        const std::string link = dir + "big" + std::to_string(i) + "-" + bases[i % 4];
        if (::stat(link.c_str(), &st) != 0) ::link(base.c_str(), link.c_str());
        paths.push_back(link);
    }
    return paths;
}

// One add of the paths through a shown frame; the longest a 5 ms heartbeat on
// the GUI thread came late meanwhile goes to worstStallUs.
double AddThroughFrame(const std::vector<std::string> &paths, int64_t &worstStallUs) {
    FreshCatalogue(0);
    auto frame = MakeFrame();
    frame->show();
    // Painted once before: the first paint of a run sets up the fonts.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QElapsedTimer clock;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    heart.setInterval(5);
    int64_t last = 0;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const int64_t now = clock.nsecsElapsed() / 1000;
        worstStallUs = std::max(worstStallUs, now - last - 5000);
        last = now;
    });
    clock.start();
    heart.start();
    frame->AddFiles(paths);
    WaitUntil([&] { return !frame->IsAdding(); });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    heart.stop();
    const bool complete = frame->Model().Count() == int(paths.size());
    frame.reset();
    FreeFactory();
    return complete ? ms : -1;
}

double AddFilesAlone(const std::vector<std::string> &paths) {
    TImagesList list;
    QElapsedTimer clock;
    clock.start();
    list.AddFiles(paths);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return list.GetCount() == int(paths.size()) ? ms : -1;
}

// The two taken in turn, so that a machine shared with other work weighs on
// both alike; the ratio is of their summed times.
void BM_AddBigFrameVsAddFiles(benchmark::State &state) {
    const std::vector<std::string> paths = BigPictures(size_t(state.range(0)));
    double frameMs = 0, aloneMs = 0;
    int64_t worstStallUs = 0;
    for (auto _ : state) {
        const double alone = AddFilesAlone(paths), through = AddThroughFrame(paths, worstStallUs);
        if (alone < 0 || through < 0) state.SkipWithError("pictures missing");
        aloneMs += alone;
        frameMs += through;
    }
    state.counters["frame_ms"] = frameMs / double(state.iterations());
    state.counters["addfiles_ms"] = aloneMs / double(state.iterations());
    state.counters["ratio"] = frameMs / aloneMs;
    state.counters["worst_stall_ms"] = double(worstStallUs) / 1000.0;
}
BENCHMARK(BM_AddBigFrameVsAddFiles)->Arg(200)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the list file after changes

void BM_SaveTenThousand(benchmark::State &state) {
    FreshCatalogue(10'000);
    for (auto _ : state)
        if (!GetFactory()->SaveImagesList()) state.SkipWithError("not written");
    state.counters["bytes"] = double(FileSizeOf(BenchDir() + "images.lst"));
    FreeFactory();
}
BENCHMARK(BM_SaveTenThousand)->Unit(benchmark::kMillisecond);

// 100 removals one after another, as fast as the frame takes them: writes of
// the list file until the last has been saved.
void BM_BurstOfRemovals(benchmark::State &state) {
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshCatalogue(10'000);
        auto frame = MakeFrame();
        frame->FillList();
        state.ResumeTiming();
        const int before = frame->ListFileSaver().Writes();
        for (int i = 0; i < 100; ++i) {
            frame->lvView->selectionModel()->select(frame->Model().index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            frame->acRemoveExecute();
            QCoreApplication::processEvents();
        }
        WaitUntil([&] { return !frame->ListFileSaver().Pending(); });
        writes = frame->ListFileSaver().Writes() - before;
        state.PauseTiming();
        frame.reset();
        FreeFactory();
        state.ResumeTiming();
    }
    state.counters["writes"] = writes;
}
BENCHMARK(BM_BurstOfRemovals)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
