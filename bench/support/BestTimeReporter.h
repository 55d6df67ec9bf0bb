#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Prints as usual and keeps, per benchmark function, its best iteration
// time: shared machines are noisy, and the ratios to a floor are made of
// the best runs of both.
class BestTimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            auto& best = times[r.run_name.function_name];
            best = best > 0 ? std::min(best, r.GetAdjustedRealTime()) : r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints how the best time of `measured` compares with that of `floor`
    // ("Name: ratio 1.20 to the floor (limit 3.0) ok"); false when it is over
    // `limit`. A pair that did not both run (a filter) passes unprinted.
    bool withinLimit(const std::string& measured, const std::string& floor, double limit, const std::string& label = {},
                     const char* floorWords = "the floor")
    {
        if (!times.count(measured) || !(times[floor] > 0))
            return true;
        const double ratio = times[measured] / times[floor];
        const bool ok = ratio <= limit;
        std::printf("%s: ratio %.2f to %s (limit %.1f) %s\n", (label.empty() ? measured : label).c_str(), ratio,
                    floorWords, limit, ok ? "ok" : "TOO SLOW");
        return ok;
    }
};
