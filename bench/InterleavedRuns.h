// How the Google Benchmark programs here run: repetitions interleaved at random by
// default (flags given by hand replace the defaults), and a console reporter that keeps
// each benchmark's median for the ratios a program prints at its end.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// Initializes Google Benchmark with the defaults in front of the given flags, so that
// the same flag given by hand wins. False, with a message, for an unknown flag.
inline bool initializeInterleaved(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.05";
    static std::vector<char*> arguments;
    arguments = {argv[0], repetitions, interleaving, aggregatesOnly, minTime};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

class MedianReporter final : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal: a reporter of one's own is not told the colour flag.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                m_medians[run.run_name.function_name] =
                    Median{run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
            }
        }
    }

    // One line: the ratio of two benchmarks' medians (real time), and `target` when given.
    void printRatio(const char* what, const char* over, const char* under, const char* target = "") const {
        const auto top = m_medians.find(over);
        const auto bottom = m_medians.find(under);
        if (top == m_medians.end() || bottom == m_medians.end() || bottom->second.time <= 0) {
            std::printf("  %-46s     (not measured)\n", what);
            return;
        }
        std::printf("  %-46s %7.2f   (%.1f %s / %.1f %s)%s%s\n", what, top->second.time / bottom->second.time,
                    top->second.time, top->second.unit, bottom->second.time, bottom->second.unit,
                    target[0] != '\0' ? "   target " : "", target);
    }

private:
    struct Median {
        double time;
        const char* unit;
    };
    std::map<std::string, Median> m_medians;
};

}  // namespace benchsupport
