// What the extension reads: a selection of N files asked for one by one as the handler does, and
// per-user registry files with deep keys, many values, or many subkeys listed as the host lists the
// handlers of a class. Each grows linearly with N.
#include "com/DataObject.h"
#include "com/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_DropFilesInOrder(benchmark::State& state)
{
    std::vector<std::u16string> paths;
    for (int64_t i = 0; i < state.range(0); ++i)
        paths.push_back(u"/home/user/selection/file " + std::u16string(1, u'a' + i % 26) + u".txt");
    const HGLOBAL block = CreateDropFilesBlock(paths);
    const auto drop = static_cast<HDROP>(GlobalLock(block));
    for (auto _ : state) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        size_t total = 0;
        for (UINT i = 0; i < count; ++i) {
            std::u16string path(DragQueryFileW(drop, i, nullptr, 0) + 1, u'\0');
            total += DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size()));
        }
        benchmark::DoNotOptimize(total);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DropFilesInOrder)->RangeMultiplier(2)->Range(2500, 20000)->Complexity(benchmark::oN);

// One key N levels deep (within the 512-level limit) under N sibling keys of 40 characters.
void BM_RegistryDeepKeys(benchmark::State& state)
{
    std::string text = "Windows Registry Editor Version 5.00\n";
    const std::string name(40, 'k');
    for (int64_t branch = 0; branch < state.range(0); ++branch) {
        text += "[HKEY_CURRENT_USER\\" + std::to_string(branch);
        for (int level = 0; level < 500; ++level) text += '\\' + name;
        text += "]\n@=\"x\"\n";
    }
    for (auto _ : state) {
        std::string normal;
        benchmark::DoNotOptimize(NormalizeRegistryText(text, normal));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegistryDeepKeys)->RangeMultiplier(2)->Range(4, 32)->Complexity(benchmark::oN);

// One key with N values.
void BM_RegistryManyValues(benchmark::State& state)
{
    std::string text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Many]\n";
    for (int64_t i = 0; i < state.range(0); ++i) text += "\"Value " + std::to_string(i) + "\"=\"text\"\n";
    for (auto _ : state) {
        std::string normal;
        benchmark::DoNotOptimize(NormalizeRegistryText(text, normal));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegistryManyValues)->RangeMultiplier(2)->Range(5000, 40000)->Complexity(benchmark::oN);

// N subkeys of one key, each with a value of about 500 bytes (20,000 make a file of 10 MB),
// listed in one read transaction with the default value of each, as the host lists handlers.
void BM_RegistryEnumerateSubkeys(benchmark::State& state)
{
    namespace fs = std::filesystem;
    char folder[] = "/tmp/corvale-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    fs::create_directories(std::string(folder) + "/corvale");
    {
        std::ofstream out(RegistryFilePath(), std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n";
        const std::string note(440, 'x');
        for (int64_t i = 0; i < state.range(0); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Handler %06lld", static_cast<long long>(i));
            out << "\n[HKEY_CURRENT_USER\\Software\\Classes\\*\\shellex\\ContextMenuHandlers\\" << name << "]\n@=\""
                << name << "\"\n\"Note\"=\"" << note << "\"\n";
        }
    }
    const auto bytes = static_cast<int64_t>(fs::file_size(RegistryFilePath()));
    for (auto _ : state) {
        RegistryTransaction snapshot(RegistryAccess::Read);
        HKEY handlers = nullptr;
        RegOpenKeyExW(HKEY_CLASSES_ROOT, u"*\\shellex\\ContextMenuHandlers", 0, KEY_READ, &handlers);
        size_t total = 0;
        for (DWORD index = 0;; ++index) {
            char16_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(handlers, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            std::u16string value;
            RegGetString(handlers, name, nullptr, value);
            total += value.size();
        }
        RegCloseKey(handlers);
        benchmark::DoNotOptimize(total);
    }
    fs::remove_all(folder);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegistryEnumerateSubkeys)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
