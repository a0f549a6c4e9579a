// The catalogue's costs against their obvious baselines, measured in one run:
// loading a large list (header reads against full decodes), adding many
// pictures (all cores against one), rebuilding the ordered view (against a plain
// stable sort of ready keys) and inserting many entries (growth with the count).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <QImageReader>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "PictureFiles.h"
#include "Ufileio.h"
#include "Uimagefactory.h"
#include "Uimageslist.h"
#include "Uqtworkpool.h"

namespace {

bool Exists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Pictures made once and kept between runs: a few twelve-megapixel files of
// different kinds and shapes, and many hard links to them, so that every entry
// is a path of its own that a header read really opens.
class TFixture {
public:
    static TFixture &Get() {
        static TFixture fixture;
        return fixture;
    }
    // count distinct paths of twelve-megapixel pictures
    std::vector<std::string> BigPaths(size_t count) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i) {
            const Base &b = kBases[i % std::size(kBases)];
            const std::string link = FDir + "link" + std::to_string(i) + "-" + b.name;
            if (!Exists(link)) ::link((FDir + b.name).c_str(), link.c_str());
            paths.push_back(link);
        }
        return paths;
    }
    // count distinct paths of the twelve-megapixel JPEG pictures alone
    std::vector<std::string> JpegPaths(size_t count) {
        std::vector<std::string> paths;
        const char *bases[] = {"a.jpg", "c.jpeg", "e.jpg"};
        for (size_t i = 0; i < count; ++i) {
            const std::string base = bases[i % std::size(bases)];
            const std::string link = FDir + "jlink" + std::to_string(i) + "-" + base;
            if (!Exists(link)) ::link((FDir + base).c_str(), link.c_str());
            paths.push_back(link);
        }
        return paths;
    }
    // count distinct paths of one hundred-megapixel picture
    std::vector<std::string> HugePaths(size_t count) {
        if (!Exists(FDir + "huge.png")) WritePicture(FDir + "huge.png", 10000, 10000);
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i) {
            const std::string link = FDir + "huge" + std::to_string(i) + ".png";
            if (!Exists(link)) ::link((FDir + "huge.png").c_str(), link.c_str());
            paths.push_back(link);
        }
        return paths;
    }
    // count distinct paths of tiny pictures, a thousand to a folder (a file
    // takes only so many hard links, so each folder links its own picture)
    std::vector<std::string> TinyPaths(size_t count) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i) {
            const std::string folder = FDir + "tiny/" + std::to_string(i / 1000) + "/";
            if (i % 1000 == 0 && !Exists(folder + "base.png")) {
                ::mkdir(folder.c_str(), 0755);
                WritePicture(folder + "base.png", 16, 16);
            }
            const std::string link = folder + "t" + std::to_string(i) + ".png";
            if (!Exists(link)) ::link((folder + "base.png").c_str(), link.c_str());
            paths.push_back(link);
        }
        return paths;
    }
    // A list file naming the paths in a shuffled order.
    std::string ListFile(const std::string &name, std::vector<std::string> paths) {
        std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
        std::string text;
        for (const auto &p : paths) text += p + "\t1x1\t1\r\n";
        const std::string file = FDir + name;
        WriteTextFile(file, text);
        return file;
    }

private:
    struct Base {
        const char *name;
        int width, height;
    };
    static constexpr Base kBases[] = {{"a.jpg", 4000, 3000},
                                      {"b.png", 3000, 4000},
                                      {"c.jpeg", 4240, 2830},
                                      {"d.tif", 4000, 3000},
                                      {"e.jpg", 3000, 4000},
                                      {"f.bmp", 4000, 3000}};

    TFixture() {
        const char *tmp = std::getenv("TMPDIR");
        FDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvorix-bench-catalogue-2/";
        if (Exists(FDir + "ready")) return;
        ::mkdir(FDir.c_str(), 0755);
        ::mkdir((FDir + "tiny").c_str(), 0755);
        for (const Base &b : kBases) WritePicture(FDir + b.name, b.width, b.height);
        WriteTextFile(FDir + "ready", "");
    }
    std::string FDir;
};

class TFullDecodeList : public TImagesList {
protected:
    bool ValidateListed(TImageListItem &item) override { return item.IsValid(); }
};

// Times Load of a list file of n entries; emptying the list is not timed.
template <class List>
void TimeLoads(benchmark::State &state, const std::string &file, size_t n) {
    for (auto _ : state) {
        List list;
        list.Load(file);
        if (size_t(list.GetCount()) != n) {
            state.SkipWithError("entries missing");
            break;
        }
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * n));
}

template <class List>
void LoadBig(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    TimeLoads<List>(state, TFixture::Get().ListFile("big" + std::to_string(n) + ".lst",
                                                    TFixture::Get().BigPaths(n)),
                    n);
}

void BM_LoadByHeader(benchmark::State &state) { LoadBig<TImagesList>(state); }
void BM_LoadByFullDecode(benchmark::State &state) { LoadBig<TFullDecodeList>(state); }
BENCHMARK(BM_LoadByHeader)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadByFullDecode)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);

// Adding 200 twelve-megapixel pictures: one by one with Add, and in one call.
void BM_AddOneByOne(benchmark::State &state) {
    const auto paths = TFixture::Get().BigPaths(size_t(state.range(0)));
    for (auto _ : state) {
        TImagesList list;
        for (const auto &p : paths) list.Add(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}
void BM_AddFiles(benchmark::State &state) {
    const auto paths = TFixture::Get().BigPaths(size_t(state.range(0)));
    int64_t peak = 0;
    for (auto _ : state) {
        TImagesList list;
        list.AddFiles(paths);
        peak = list.GetPeakDecodeBytes();
    }
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}
// decode(path) for every path, on all cores, in each iteration.
template <class Decode>
void DecodeOnAllCores(benchmark::State &state, const std::vector<std::string> &paths, Decode decode) {
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next.fetch_add(1)) < paths.size();) benchmark::DoNotOptimize(decode(paths[i]));
        };
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < std::thread::hardware_concurrency(); ++t) threads.emplace_back(work);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}

// The machine's own ceiling: the bare factory decoding the same files on all
// cores, with no catalogue, no header reads and no budget.
void BM_BareDecodeAllCores(benchmark::State &state) {
    DecodeOnAllCores(state, TFixture::Get().BigPaths(size_t(state.range(0))),
                     [](const std::string &path) { return LoadGraphicFromFile(path); });
}
// Adding 200 twelve-megapixel JPEG pictures at once, against the machine's
// floor for checking them: the bare 1/8 DCT decode of the same files on all
// cores, with no catalogue and no budget.
void BM_AddJpegFiles(benchmark::State &state) {
    const auto paths = TFixture::Get().JpegPaths(size_t(state.range(0)));
    for (auto _ : state) {
        TImagesList list;
        if (list.AddFiles(paths).size() != paths.size() || list.GetCount() != int(paths.size()))
            state.SkipWithError("pictures refused");
    }
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}
void BM_EighthDecodeAllCores(benchmark::State &state) {
    DecodeOnAllCores(state, TFixture::Get().JpegPaths(size_t(state.range(0))),
                     [](const std::string &path) { return LoadReducedGraphicFromFile(path, QSize(1, 1)); });
}
// The same on the program's pool, which stays from one add to the next.
void BM_AddJpegFilesOnProgramPool(benchmark::State &state) {
    const auto paths = TFixture::Get().JpegPaths(size_t(state.range(0)));
    TQtWorkPool pool;
    for (auto _ : state) {
        TImagesList list;
        list.SetWorkPool(&pool);
        if (list.AddFiles(paths).size() != paths.size() || list.GetCount() != int(paths.size()))
            state.SkipWithError("pictures refused");
    }
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}
BENCHMARK(BM_AddJpegFiles)->Arg(200)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddJpegFilesOnProgramPool)->Arg(200)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EighthDecodeAllCores)->Arg(200)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AddOneByOne)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFiles)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecodeAllCores)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Fifteen hundred-megapixel pictures added at once, with the budget (arg 1) or
// with none (arg 0). The peak resident size is the process's, so run each alone:
// --benchmark_filter=BM_AddHugeFiles/1 and then /0.
void BM_AddHugeFiles(benchmark::State &state) {
    const auto paths = TFixture::Get().HugePaths(15);
    QImageReader::setAllocationLimit(0);  // the readers' own limit would refuse them
    int64_t peak = 0;
    for (auto _ : state) {
        TImagesList list;
        if (!state.range(0)) list.SetDecodeBudget(int64_t(1) << 40);
        list.AddFiles(paths);
        if (list.GetCount() != 15) state.SkipWithError("pictures refused");
        peak = list.GetPeakDecodeBytes();
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
    state.counters["max_rss_MiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_AddHugeFiles)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Synthetic entries: paths in many folders, names, sizes and shapes spread out.
std::vector<std::unique_ptr<TImageListItem>> SyntheticItems(size_t n) {
    std::mt19937 random(11);
    const char *exts[] = {"jpg", "png", "gif", "bmp", "tif", "jpeg"};
    std::vector<std::unique_ptr<TImageListItem>> items;
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned r = random();
        const std::string path = "/home/user/Pictures/" + std::to_string(r % 977) + "/IMG_" +
                                 std::to_string(random() % 1000000) + "." + exts[r % 6];
        items.push_back(std::make_unique<TImageListItem>(path, int(100 + random() % 6000),
                                                         int(100 + random() % 6000),
                                                         int32_t(random() % 20000000)));
    }
    return items;
}

// Entries made in path order, as a load of the saved list makes them, or in a
// random order, as after many single additions.
std::vector<std::unique_ptr<TImageListItem>> SyntheticItemsMadeInPathOrder(size_t n) {
    auto random = SyntheticItems(n);
    std::sort(random.begin(), random.end(), [](auto &a, auto &b) { return a->FileName() < b->FileName(); });
    std::vector<std::unique_ptr<TImageListItem>> items;
    for (auto &item : random)
        items.push_back(std::make_unique<TImageListItem>(item->FileName(), 1, 1, item->GetFileSize()));
    for (size_t i = 0; i < n; ++i) {  // the same shapes as the random ones
        const std::string dim = random[i]->GetDimension();
        const size_t x = dim.find('x');
        items[i] = std::make_unique<TImageListItem>(random[i]->FileName(), std::stoi(dim.substr(0, x)),
                                                    std::stoi(dim.substr(x + 1)), random[i]->GetFileSize());
        random[i].reset();
    }
    return items;
}

void BM_RebuildOrderedView(benchmark::State &state) {
    const int32_t order = int32_t(state.range(0));
    TImagesList list;
    list.InsertItems(state.range(1) ? SyntheticItemsMadeInPathOrder(100000) : SyntheticItems(100000));
    for (auto _ : state) {
        list.SetSortOrder(order == soName ? soType : soName);  // drops the view
        list.SetSortOrder(order);
        benchmark::DoNotOptimize(list.GetOrderedList().data());
    }
}
BENCHMARK(BM_RebuildOrderedView)->ArgsProduct({{soType, soName, soDimension, soFileSize}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The baseline: std::stable_sort of keys fetched beforehand, in path order.
void BM_StableSortReadyKeys(benchmark::State &state) {
    const int32_t order = int32_t(state.range(0));
    TImagesList list;
    list.InsertItems(SyntheticItems(100000));
    std::vector<std::pair<std::string, TImageListItem *>> strings;
    std::vector<std::pair<int32_t, TImageListItem *>> numbers;
    for (int i = 0; i < list.GetCount(); ++i) {
        TImageListItem *item = list.GetItem(i);
        TSortKey key = item->GetSortKey(order);
        if (auto *s = std::get_if<std::string>(&key)) strings.emplace_back(*s, item);
        else numbers.emplace_back(std::get<int32_t>(key), item);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto s = strings;
        auto n = numbers;
        state.ResumeTiming();
        std::stable_sort(s.begin(), s.end(), [](auto &a, auto &b) { return a.first < b.first; });
        std::stable_sort(n.begin(), n.end(), [](auto &a, auto &b) { return a.first < b.first; });
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(n.data());
    }
}
BENCHMARK(BM_StableSortReadyKeys)->Arg(soType)->Arg(soName)->Arg(soDimension)->Arg(soFileSize)
    ->Unit(benchmark::kMillisecond);

// Taking many entries in at once, as Load and AddFiles do.
void BM_InsertItems(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto items = SyntheticItems(n);
        TImagesList list;
        state.ResumeTiming();
        list.InsertItems(std::move(items));
        state.PauseTiming();
        list.Clear();  // the list goes outside the timing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * n));
}
BENCHMARK(BM_InsertItems)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline: the same entries inserted one at a time into the sorted list.
void BM_InsertOneAtATime(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto items = SyntheticItems(n);
        TImagesList list;
        state.ResumeTiming();
        for (auto &item : items) {
            std::vector<std::unique_ptr<TImageListItem>> one;
            one.push_back(std::move(item));
            list.InsertItems(std::move(one));
        }
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * n));
}
BENCHMARK(BM_InsertOneAtATime)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Loading a list of many small pictures: parsing, header reads and insertion.
void BM_LoadManyTiny(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    TimeLoads<TImagesList>(state, TFixture::Get().ListFile("tiny" + std::to_string(n) + ".lst",
                                                           TFixture::Get().TinyPaths(n)),
                           n);
}
BENCHMARK(BM_LoadManyTiny)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same on the program's pool.
class TProgramPoolList : public TImagesList {
public:
    TProgramPoolList() { SetWorkPool(&Pool()); }

private:
    static TWorkPool &Pool() {
        static TQtWorkPool pool;
        return pool;
    }
};
void BM_LoadManyTinyOnProgramPool(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    TimeLoads<TProgramPoolList>(state, TFixture::Get().ListFile("tiny" + std::to_string(n) + ".lst",
                                                               TFixture::Get().TinyPaths(n)),
                                n);
}
BENCHMARK(BM_LoadManyTinyOnProgramPool)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
