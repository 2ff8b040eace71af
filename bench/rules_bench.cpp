// Throughput of the rule interpreter with a typical five-rule list.
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks share this list, so their timings differ by the path and row number passed, not
// by the rules.
const QStringList kRules{
    "FileName remove (*)",
    "FileName replace \" \" with \"_\"",
    "FileName uppercase the_first_letter_of_each_word",
    "FileName insert \"-x\" Insert position:-1",
    "FileExtension lowercase all",
};

void BM_ApplyRenameRules(benchmark::State& state)
{
    // Made outside the loop, so its construction is not timed and one engine serves every pass.
    RenameEngine engine;
    const QString path = u"/home/user/Pictures/holiday/trip (2) to the beach 05-17-2010.JPG"_qs;
    int row = 0;
    for (auto _ : state) {
        QString result = ApplyRenameRules(kRules, &engine, path, row++);
        benchmark::DoNotOptimize(result);
    }
    // One item is one path taken through the whole list, not one rule.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyRenameRules);

void BM_ApplyRenameRulesLongNames(benchmark::State& state)
{
    RenameEngine engine;
    // The file name has 200 + 10 + 40 = 250 characters before ".TXT", 254 in all.
    const QString path = u"/data/"_qs + QString(200, u'a') + u" (copy 3) "_qs + QString(40, u'b') + u".TXT"_qs;
    for (auto _ : state) {
        QString result = ApplyRenameRules(kRules, &engine, path, 0);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyRenameRulesLongNames);

}  // namespace

BENCHMARK_MAIN();
