// The main loop shared by the Google Benchmark programs: a benchmark that reports an error
// (SkipWithError) makes the program exit with a failure, so a broken unit cannot pass as a
// fast one; and --smoke, which bench/run passes, asks for tiny inputs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace bench {

// Removes --smoke from the arguments; true when it was there.
inline bool TakeSmokeFlag(int& argc, char** argv)
{
    bool smoke = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return smoke;
}

// The console's report, noting whether any run reported an error. In colour on a terminal only,
// as the library's own report is by default (a report handed in does not read --benchmark_color).
class TErrorCountingReporter : public benchmark::ConsoleReporter
{
public:
    TErrorCountingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    int Errors = 0;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
            if (run.error_occurred)
                ++Errors;
        ConsoleReporter::ReportRuns(reports);
    }
};

// Runs the registered benchmarks as the flags ask: 0 when all ran without an error, else 1.
// A program whose inputs are small anyway takes --smoke and ignores it.
inline int RunBenchmarks(int& argc, char** argv)
{
    TakeSmokeFlag(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TErrorCountingReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark ran\n");
        return 1;
    }
    if (reporter.Errors > 0) {
        std::fprintf(stderr, "%d benchmark run(s) reported an error\n", reporter.Errors);
        return 1;
    }
    return 0;
}

} // namespace bench
