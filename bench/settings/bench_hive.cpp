// The settings hive of 4 MB: parsing it, writing it back and the program's own
// start (the five settings read through the store), each against a plain read
// of the same file in the same run. Shapes: many ordinary keys, keys as deep
// as allowed, one key with very many values.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Ufilesystem.h"
#include "Uregistry.h"
#include "Uregistryhive.h"

namespace {

constexpr size_t kTargetBytes = 4u << 20;

std::string Header(const std::string &path) { return "[HKEY_CURRENT_USER\\" + path + "]\n"; }

// Ordinary keys of a few values each, the program's own among them.
std::string ManyKeys() {
    std::string text = "REGEDIT4\n\n" + Header("Software\\Ruvo\\Glarin") +
                       "\"period\"=dword:0000000a\n\"time\"=dword:00000064\n\"position\"=dword:00000001\n"
                       "\"alpha\"=dword:000000ff\n\"sortOrder\"=dword:00000000\n\n";
    for (int i = 0; text.size() < kTargetBytes; ++i) {
        text += Header("Software\\Vendor" + std::to_string(i % 100) + "\\Product" + std::to_string(i));
        text += "\"InstallPath\"=\"C:\\\\Program Files\\\\Product " + std::to_string(i) + "\"\n";
        text += "\"Version\"=dword:" + std::string("0001000") + std::to_string(i % 10) + "\n";
        text += "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c\n\n";
    }
    return text;
}

// Chains of 512 levels of long names: as deep and as long as a hive may go.
std::string DeepKeys() {
    std::string text = "REGEDIT4\n\n";
    for (int chain = 0; text.size() < kTargetBytes; ++chain) {
        std::string path = "Deep" + std::to_string(chain);
        for (size_t level = 1; level < MaxKeyDepth && text.size() < kTargetBytes; ++level) {
            path += "\\" + std::string(200, char('a' + level % 26));
            text += Header(path) + "\"v\"=dword:00000001\n";
            if (path.size() > 8000) break;  // a new chain: keeps the headers short enough to be many
        }
    }
    return text;
}

// One key with very many values.
std::string WideValues() {
    std::string text = "REGEDIT4\n\n" + Header("Software\\Wide");
    for (int i = 0; text.size() < kTargetBytes; ++i)
        text += "\"value" + std::to_string(i) + "\"=dword:0000002a\n";
    return text;
}

struct TShape {
    const char *name;
    std::string (*make)();
} const kShapes[] = {{"many keys", ManyKeys}, {"deep keys", DeepKeys}, {"wide values", WideValues}};

// A configuration folder of its own holding the hive of one shape.
class THiveFile {
public:
    explicit THiveFile(const std::string &text) {
        char pattern[] = "/tmp/halvorix-hive-bench-XXXXXX";
        FDir = ::mkdtemp(pattern);
        MakeDirectories(FDir + "/halvorix");
        FPath = FDir + "/halvorix/HKEY_CURRENT_USER.reg";
        ReplaceFileContents(FPath, text);
        ::setenv("XDG_CONFIG_HOME", FDir.c_str(), 1);
    }
    ~THiveFile() {
        std::vector<std::string> names;
        ListFolder(FDir + "/halvorix", names);
        for (const auto &name : names) RemoveFile(FDir + "/halvorix/" + name);
        ::rmdir((FDir + "/halvorix").c_str());
        ::rmdir(FDir.c_str());
    }
    const std::string &Path() const { return FPath; }

private:
    std::string FDir, FPath;
};

void PlainRead(benchmark::State &state, const TShape &shape) {
    const THiveFile file(shape.make());
    std::string bytes;
    for (auto _ : state) {
        ReadWholeFile(file.Path(), bytes, int64_t(1) << 30);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void ReadAndParse(benchmark::State &state, const TShape &shape) {
    const THiveFile file(shape.make());
    std::string bytes;
    for (auto _ : state) {
        ReadWholeFile(file.Path(), bytes, int64_t(1) << 30);
        THiveParse parse = ParseHive(bytes);
        benchmark::DoNotOptimize(&parse);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void ParseAndFormat(benchmark::State &state, const TShape &shape) {
    const std::string text = shape.make();
    for (auto _ : state) {
        const std::string out = FormatHive(ParseHive(text).hive);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// What the settings window does at its start: open its key, read five values.
void StartUpRead(benchmark::State &state, const TShape &shape) {
    const THiveFile file(shape.make());
    for (auto _ : state) {
        auto store = CreateRegistryStore();
        store->OpenKey("Software\\Ruvo\\Glarin", true);
        for (const char *name : {"period", "time", "position", "alpha", "sortOrder"})
            if (store->ValueExists(name)) benchmark::DoNotOptimize(store->ReadInteger(name));
    }
}

const bool kRegistered = [] {
    for (const TShape &shape : kShapes) {
        const std::string name = shape.name;
        benchmark::RegisterBenchmark(("PlainRead/" + name).c_str(), PlainRead, shape)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReadAndParse/" + name).c_str(), ReadAndParse, shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ParseAndFormat/" + name).c_str(), ParseAndFormat, shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("StartUpRead/" + name).c_str(), StartUpRead, shape)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
