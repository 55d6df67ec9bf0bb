// Laying out a news post of N characters (reading its HTML and breaking it
// into lines at the width of the dashboard's row), for N = 10k, 100k and
// 1M, once as one long word and once as ordinary text. The floor is the
// 10k post of the same kind in the same run: time per character must stay
// flat, so the ratio of each size's time per character to the 10k figure
// is printed. Target: at most 2 at 1M.

#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextLayout.h"
#include "kit/platform/GuiSetup.h"

#include "bench/support/Machine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 300;

// The body of a post as the news row's template wraps it.
std::string post(int characters, bool oneWord)
{
    std::string text;
    text.reserve(size_t(characters));
    static const char* words[] = { "the ", "comic ", "strip ", "of ", "a ", "Tuesday ", "morning, ", "again. " };
    for (int i = 0; text.size() < size_t(characters); ++i) {
        if (oneWord)
            text += char('a' + i % 26);
        else
            text += words[i % 8];
    }
    text.resize(size_t(characters));
    return "<style type='text/css'>div { font-family: 'Avenir Next'; color: #222; }"
           " div.body { font-size: 15px; line-height: 18px; }</style>"
           "<div class='headline'>A post</div><div class='body'>"
        + text + "</div>";
}

// Best processor time of each size and kind, in milliseconds: the machines
// are shared and busy, and the layout runs on one thread, so its processor
// time is what it costs.
class BestRunReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::pair<long, long>, double> times; // (characters, one word) -> ms

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.counters.count("characters") == 0)
                continue;
            const std::pair<long, long> key { long(r.counters.at("characters").value),
                                              long(r.counters.at("one_word").value) };
            auto& best = times[key];
            best = best > 0 ? std::min(best, r.GetAdjustedCPUTime()) : r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void BM_LayOutPost(benchmark::State& state)
{
    kit::platform::ensureGuiApplication();
    const std::string html = post(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        kit::RichTextLayout layout(kit::HTMLReader::read(html), kWidth);
        benchmark::DoNotOptimize(layout.size());
    }
    state.counters["characters"] = double(state.range(0));
    state.counters["one_word"] = double(state.range(1));
    state.SetLabel(state.range(1) ? "one long word" : "ordinary text");
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int oneWord : { 1, 0 })
        for (int n : { 10'000, 100'000, 1'000'000 })
            b->Args({ n, oneWord });
}

BENCHMARK(BM_LayOutPost)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    bench::printMachine();
    benchmark::Initialize(&argc, argv);
    // Warm the fonts before anything is measured, so the 10k floor is not
    // the one that pays for them.
    kit::platform::ensureGuiApplication();
    kit::RichTextLayout warm(kit::HTMLReader::read(post(10'000, false)), kWidth);
    benchmark::DoNotOptimize(warm.size());

    BestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool met = true;
    for (long oneWord : { 1L, 0L }) {
        auto perChar = [&](long n) {
            auto it = reporter.times.find({ n, oneWord });
            return it == reporter.times.end() ? 0.0 : it->second / double(n);
        };
        const double floor = perChar(10'000);
        for (long n : { 10'000L, 100'000L, 1'000'000L }) {
            const double ratio = floor > 0 ? perChar(n) / floor : 0;
            const bool last = n == 1'000'000;
            std::printf("%s, %7ld characters: %.3f us per character, ratio %.2f to the 10k post%s\n",
                        oneWord ? "one long word" : "ordinary text", n, perChar(n) * 1e3, ratio,
                        !last                         ? ""
                            : ratio > 0 && ratio <= 2 ? " (target <= 2: met)"
                                                      : " (target <= 2: NOT met)");
            if (last)
                met = met && ratio > 0 && ratio <= 2;
        }
    }
    benchmark::Shutdown();
    return met ? 0 : 1;
}
