#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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
};
