// The results grid on a big result: filling it up to the first paint, each column sort with
// and without keeping the groups together, and the memory the rows take.
//
// 200,000 images in 50,000 groups of four, shown in an 1000 x 700 grid on the offscreen
// platform. Targets: the fill with its first paint within 0.5 s, each sort within 1 s, at most
// 200 bytes per row beyond the engine's records.
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// 50,000 unless --smoke asks for a tiny result.
int GroupCount = 50'000;
constexpr int GroupSize = 4;
constexpr TFileTime BaseTime = 13222310400LL * 10'000'000LL;

// Resident memory of this process in bytes.
std::int64_t ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// A made-up scan result of the size the grid must carry, with mixed names, folders, sizes,
// dimensions, dates and similarities so that every column sorts real work.
struct TBigResult
{
    TPyxFinder Finder;
    std::unique_ptr<TSettings> Settings;

    TBigResult()
    {
        Settings = std::make_unique<TSettings>();
        Settings->RemoveSingleFileGroups = false;
        Settings->PreserveGroupOrder = true;
        Settings->AutoCheckType = acSmallerDimensionsOrSize;
        Settings->SetExcludeExt(QString());
        Settings->DoNotMarkFileNames = false;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> folder(0, 999);
        std::uniform_int_distribution<std::int64_t> size(20'000, 12'000'000);
        std::uniform_int_distribution<int> side(200, 6000);
        std::uniform_int_distribution<std::int64_t> seconds(0, 10LL * 365 * 86400);
        std::uniform_real_distribution<float> similarity(0.9f, 1.0f);
        Finder.Images.reserve(std::size_t(GroupCount) * GroupSize);
        for (int g = 0; g < GroupCount; ++g) {
            auto group = std::make_unique<TPyxGroup>();
            group->ID = g + 1;
            for (int m = 0; m < GroupSize; ++m) {
                TImageSearchRec rec;
                rec.Name = QStringLiteral("%1_%2.%3")
                               .arg(m % 2 ? QStringLiteral("IMG") : QStringLiteral("dsc"))
                               .arg(random() % 1'000'000, 6, 10, QLatin1Char('0'))
                               .arg(m == 3 ? QStringLiteral("png") : QStringLiteral("jpg"));
                rec.Size = size(random);
                rec.LastWriteTime = BaseTime + seconds(random) * 10'000'000LL;
                auto image = std::make_unique<TPyxImage>(
                    QStringLiteral("/home/user/Pictures/Album %1/Trip/").arg(folder(random)), rec);
                image->Width = side(random);
                image->Height = side(random);
                image->Similarity = m == 0 ? 0.0f : similarity(random);
                image->Group.store(group.get());
                group->Add(image.get());
                Finder.Images.push_back(std::move(image));
            }
            Finder.Groups.push_back(std::move(group));
        }
        Finder.Phase = spDone;
    }
};

TBigResult& Result()
{
    static TBigResult result;
    return result;
}

// A shown grid over the result; the sort notice stays away.
struct TShownGrid
{
    TDupGrid Grid;
    explicit TShownGrid(TBigResult& result)
    {
        Grid.SetEngine(&result.Finder, result.Settings.get());
        Grid.HideSortNotice = true;
        Grid.resize(1000, 700);
        Grid.show();
        QApplication::processEvents();
    }
    // Lays the view out and paints it once, as the first frame after a change.
    void Paint()
    {
        QApplication::processEvents();
        Grid.viewport()->repaint();
    }
};

// What the rows cost beyond the engine's records: the size of the model's row (sizeof, not a
// measurement), and the measured growth of the process (model, view and header together) from
// an empty grid to a filled and painted one.
void BM_MemoryPerRow(benchmark::State& state)
{
    TBigResult& result = Result();
    const double rows = double(result.Finder.DuplicateFileCount());
    double grown = 0;
    for (auto _ : state) {
        TShownGrid shown(result);
        const std::int64_t before = ResidentBytes();
        shown.Grid.DoAutoSelect2(assNone);
        shown.Paint();
        grown = double(ResidentBytes() - before);
    }
    state.counters["model_row_sizeof"] = double(TDupGridModel::BytesPerRow());
    state.counters["resident_growth_per_row"] = grown / rows;
}
BENCHMARK(BM_MemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FillAndFirstPaint(benchmark::State& state)
{
    TBigResult& result = Result();
    const bool autoCheck = state.range(0) != 0;
    TShownGrid shown(result);
    for (auto _ : state) {
        shown.Grid.DoAutoSelect2(autoCheck ? assOther : assNone);
        shown.Paint();
        state.PauseTiming();
        shown.Grid.Clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(result.Finder.DuplicateFileCount());
}
BENCHMARK(BM_FillAndFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("autocheck")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One sort by the column; before each, the groups go back to their numbers and the rows to
// group order, so every round sorts from the same start.
void BM_Sort(benchmark::State& state)
{
    TBigResult& result = Result();
    const int column = static_cast<int>(state.range(0));
    const bool keepGroups = state.range(1) != 0;
    result.Settings->PreserveGroupOrder = keepGroups;
    TShownGrid shown(result);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        result.Settings->PreserveGroupOrder = true;
        shown.Grid.SortByColumn(dgcGroup, Qt::AscendingOrder, false);
        result.Settings->PreserveGroupOrder = keepGroups;
        shown.Grid.SelectRow(std::min(1234, GroupCount * GroupSize - 1));
        shown.Paint();
        state.ResumeTiming();
        shown.Grid.SortByColumn(column, round++ % 2 ? Qt::DescendingOrder : Qt::AscendingOrder, true);
        shown.Paint();
    }
    result.Settings->PreserveGroupOrder = true;
}
BENCHMARK(BM_Sort)
    ->ArgsProduct({{dgcFileName, dgcFolder, dgcDimensions, dgcFileSize, dgcDateTime, dgcSimilarity, dgcGroup},
                   {1, 0}})
    ->ArgNames({"column", "keepgroups"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (bench::TakeSmokeFlag(argc, argv))
        GroupCount = 50;
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
