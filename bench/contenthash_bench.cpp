// Throughput of the content hashes over chunk-sized buffers: both CRC-32C routines and
// MurmurHash3.
#include "core/contenthash.h"
#include "core/cpufeatures.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Measures the bytes per second of three hash routines, each over one buffer prepared before its
// timed loop. The fixed seed gives each routine the same bytes for a given size, so their figures
// can be compared. Results pass through DoNotOptimize, as the compiler could otherwise remove the
// calls.
std::vector<std::uint8_t> RandomBuffer(std::size_t size)
{
    std::mt19937 random(1);
    std::vector<std::uint8_t> data(size);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    return data;
}

void BM_Crc32cTable(benchmark::State& state)
{
    const auto data = RandomBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32CSoftware(0x8000, data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc32cInstruction(benchmark::State& state)
{
    const auto data = RandomBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32CHardware(0x8000, data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Here the buffer comes first and 0x8000 last, the reverse of the CRC calls.
void BM_MurmurHash3(benchmark::State& state)
{
    const auto data = RandomBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MurmurHash3_x86_32(data.data(), static_cast<std::uint32_t>(data.size()), 0x8000));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// The first chunk of a file (32 KiB) and every later chunk (1 MiB).
BENCHMARK(BM_Crc32cTable)->Arg(32768)->Arg(1048576);
BENCHMARK(BM_MurmurHash3)->Arg(32768)->Arg(1048576);

int main(int argc, char** argv)
{
    // A processor without SSE4.2 has no instruction to time; every error left means a fault.
    if (CpuHasSse42())
        benchmark::RegisterBenchmark("BM_Crc32cInstruction", BM_Crc32cInstruction)->Arg(32768)->Arg(1048576);
    return bench::RunBenchmarks(argc, argv);
}
