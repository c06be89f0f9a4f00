// Headless driver: one scan of the folders named on the command line, on the scan thread, with
// the groups, the phase timings and the failure lists printed at the end. The benchmarks time
// it; the kill tests hold it before a write to the signature cache and kill it there.
#include "bench/residentmemory.h"
#include "core/findfile.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/storage.h"
#include "core/threadpool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Ties a spelling accepted by --variants to the TSettings flag it switches. The pointer to member
// lets the same loop clear or set a flag without a branch for each name.
struct TVariantOption
{
    const char* Name;
    bool TSettings::*Member;
};

// A new row here is cleared and recognised by ApplyVariants at once; the help text and the default
// list of the --variants option in main are separate strings and have to be kept in step by hand.
constexpr TVariantOption VariantOptions[] = {
    {"r90", &TSettings::Rotate90},      {"r180", &TSettings::Rotate180},  {"r270", &TSettings::Rotate270},
    {"fh", &TSettings::FlipHorizontal}, {"fv", &TSettings::FlipVertical}, {"ac", &TSettings::AutoCrop},
};

// Indexed by the phase number polled from Finder->Phase, so the order must follow the values 0 to
// 3.
const char* const PhaseNames[] = {"file list", "preprocessing", "comparing", "results"};

// The list replaces the defaults in settings instead of adding to them: "r90,fv" leaves Rotate90
// and FlipVertical on and the other four off. On an unknown name it writes the message itself and
// returns false; names before it have been applied by then, so the caller has to give up on the
// settings.
bool ApplyVariants(TSettings& settings, const QString& list, QTextStream& err)
{
    for (const TVariantOption& option : VariantOptions)
        settings.*option.Member = false;
    // "none" counts only as the whole list. In "none,r90" it reaches the loop below and is refused
    // as an unknown variant.
    if (list == QLatin1String("none"))
        return true;
    // Empty parts are dropped, so "r90,,ac" is accepted, but blanks are not trimmed: "r90, ac"
    // fails on the second item.
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool known = false;
        for (const TVariantOption& option : VariantOptions)
            if (item == QLatin1String(option.Name)) {
                settings.*option.Member = true;
                known = true;
            }
        if (!known) {
            err << "unknown variant: " << item << '\n';
            return false;
        }
    }
    return true;
}

// Before the record-th record written to the cache: one line on standard error, then the
// writing thread waits there, holding the cache, until the process is killed.
void HoldAtCacheRecord(std::int64_t record)
{
    // The lambda is mutable because it carries its own count from call to call. With record 3 the
    // first two calls return at once and the third never does.
    TStorage::RecordWriteHook = [record, written = std::int64_t(0)](std::int64_t offset) mutable {
        if (++written != record)
            return;
        // The whole line is built first and goes out in one write straight to the descriptor. Text
        // left in a stream buffer would be lost, as the process is killed without flushing
        // anything.
        const QByteArray line = "holding before cache record " + QByteArray::number(record) + " at offset " +
                                QByteArray::number(offset) + '\n';
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
        // pause() returns after a signal handler has run, so the loop puts the thread back to
        // waiting.
        for (;;)
            ::pause();
    };
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does at its start, unless the C library's own set-up is asked for (its
    // settings then come from GLIBC_TUNABLES, as in any program), to measure the two side by side.
    const bool defaultHeap = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        // The raw arguments are searched because the parser needs the application object, which is
        // created only after the heap has been set up.
        return std::strcmp(argument, "--default-heap") == 0;
    });
    // Done before QCoreApplication and the scan thread exist, so that their allocations already
    // meet the chosen settings. The result is kept for the report at the end.
    const THeapSetUp heap = defaultHeap ? THeapSetUp{} : SetUpHeapForScanPools();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one scan of the given folders and prints its groups."));
    parser.addHelpOption();
    const QCommandLineOption method(
        QStringLiteral("method"),
        QStringLiteral("0 visual, 1 identical, 2 equal size, 3 EXIF date, 4 EXIF tag"), QStringLiteral("n"),
        QStringLiteral("0"));
    const QCommandLineOption similarity(QStringLiteral("similarity"), QStringLiteral("threshold in percent"),
                                        QStringLiteral("percent"), QStringLiteral("95"));
    const QCommandLineOption precision(QStringLiteral("precision"), QStringLiteral("0 low .. 3 ultra"),
                                       QStringLiteral("level"), QStringLiteral("1"));
    // The default goes through ApplyVariants as if it had been typed, so without this option both
    // flips are off.
    const QCommandLineOption variants(QStringLiteral("variants"),
                                      QStringLiteral("comma list of r90,r180,r270,fh,fv,ac, or none"),
                                      QStringLiteral("list"), QStringLiteral("r90,r180,r270,ac"));
    const QCommandLineOption cache(QStringLiteral("cache"), QStringLiteral("signature cache name"),
                                   QStringLiteral("name"));
    const QCommandLineOption cacheFolder(QStringLiteral("cache-folder"),
                                         QStringLiteral("folder of the caches"), QStringLiteral("folder"));
    const QCommandLineOption duration(QStringLiteral("duration"),
                                      QStringLiteral("EXIF date tolerance, seconds"),
                                      QStringLiteral("seconds"), QStringLiteral("1"));
    const QCommandLineOption tag(QStringLiteral("tag"), QStringLiteral("EXIF field index 0..71"),
                                 QStringLiteral("index"), QStringLiteral("0"));
    const QCommandLineOption flat(QStringLiteral("no-recurse"), QStringLiteral("do not walk sub-folders"));
    const QCommandLineOption quickLoad(QStringLiteral("quick-load"),
                                       QStringLiteral("decode embedded EXIF thumbnails where present"));
    const QCommandLineOption quiet(QStringLiteral("summary"), QStringLiteral("print counts, not the groups"));
    const QCommandLineOption hold(
        QStringLiteral("hold-at-cache-record"),
        QStringLiteral(
            "tests: stop before the n-th record written to the cache, say so on standard error and "
            "wait to be killed"),
        QStringLiteral("n"));
    // Registered only so that the parser accepts the argument and lists it in the help; the choice
    // itself was made from argv above.
    const QCommandLineOption libraryHeap(QStringLiteral("default-heap"),
                                         QStringLiteral("leave the heap as the C library sets it up"));
    parser.addOptions({method, similarity, precision, variants, cache, cacheFolder, duration, tag, flat,
                       quickLoad, quiet, hold, libraryHeap});
    parser.addPositionalArgument(QStringLiteral("folders"), QStringLiteral("folders to scan"),
                                 QStringLiteral("folder..."));
    // Prints the help, or an error for an unknown option, and ends the process by itself in those
    // cases.
    parser.process(app);

    const QStringList folders = parser.positionalArguments();
    if (folders.isEmpty()) {
        err << "no folder given\n";
        return 2;
    }

    TSettings settings;
    Settings = &settings;
    bool ok = true;
    const int findMode = parser.value(method).toInt(&ok);
    // The range is checked on the plain integer, before the cast to the enum. Text such as "1x" is
    // caught by ok, a number outside the methods by the comparisons.
    if (!ok || findMode < fmVisualCompare || findMode > fmExifTag) {
        err << "bad method\n";
        return 2;
    }
    settings.FindMode = TFindMode(findMode);
    settings.Similarity = parser.value(similarity).toFloat(&ok);
    if (!ok) {
        err << "bad similarity\n";
        return 2;
    }
    const int level = parser.value(precision).toInt(&ok);
    if (!ok || level < plLow || level > plUltra) {
        err << "bad precision\n";
        return 2;
    }
    settings.PrecisionLevel = TPrecisionLevel(level);
    if (!ApplyVariants(settings, parser.value(variants), err))
        return 2;
    settings.Duration = parser.value(duration).toInt();
    settings.EXIFTagIndex = parser.value(tag).toInt();
    settings.Recurse = !parser.isSet(flat);
    settings.QuickLoad = parser.isSet(quickLoad);
    settings.EnableLog = false;
    // absolutePath() resolves a relative folder against the working folder and drops the final
    // slash, so one is put back.
    if (parser.isSet(cacheFolder))
        settings.CacheFolder = QDir(parser.value(cacheFolder)).absolutePath() + QLatin1Char('/');
    // An empty mask becomes one with a bit set for each type: a count of 3 would give (1 << 3) - 1
    // = 7, binary 111.
    if (settings.ImageTypes == 0)
        settings.ImageTypes = (1u << ImageFileTypeCount) - 1;
    // The hook is in place before the scan thread starts, so the count begins with the first
    // record. It compares after incrementing, so a number below 1 could never match and is
    // refused.
    if (parser.isSet(hold)) {
        const qint64 record = parser.value(hold).toLongLong(&ok);
        if (!ok || record < 1) {
            err << "bad record number\n";
            return 2;
        }
        HoldAtCacheRecord(record);
    }

    Finder = std::make_unique<TPyxFinder>();
    for (const QString& folder : folders)
        Finder->Folders.push_back({QDir(folder).absolutePath() + QLatin1Char('/'), 0});
    TFindFile fileFinder;
    settings.FillMasks(fileFinder.Filters);
    fileFinder.Recurse = settings.Recurse;
    // Like Settings, this points at a local of main, so main must not return while the scan thread
    // is running.
    FileFinder = &fileFinder;

    // Phase changes are polled, as the main window does, only more often, so the timings
    // include no hooks in the scan; 0.1 ms resolution. A phase shorter than that merges into
    // the one before it.
    std::array<qint64, 5> phaseStart{-1, -1, -1, -1, -1};
    QElapsedTimer clock;
    // Read before the clock starts, as the second reading is taken after the last time stamp, so
    // neither counts in the timings.
    const std::int64_t residentBefore = ResidentKiB();
    clock.start();
    auto* thread = new TPyxFinderThread(true);
    thread->CacheName = parser.value(cache);
    thread->Priority = settings.Priority;
    bool done = false;
    // The completion is delivered from processEvents() in the loop below, on this same thread, so
    // a plain bool is enough. The handler is set before Start(), as are the name and the priority.
    thread->OnTerminate = [&](TPyxFinderThread*) { done = true; };
    thread->Start();
    // Hand-overs from the scan (error boxes, the completion) are served while polling; the
    // thread object frees itself after the completion, so only the flag is read here.
    std::int32_t comparedImages = 0;
    while (!done) {
        const int phase = Finder->Phase;
        // Taken at the first poll that finds the comparing phase with a count above zero. It stays
        // 0 when no poll catches that phase.
        if (phase == spComparing && comparedImages == 0)
            comparedImages = Finder->ImageCount;
        // Only the first sighting of a phase is stored, in microseconds. The range test keeps
        // other phase values from indexing the array; slot 4 is reserved for the end of the scan.
        if (phase >= 0 && phase <= 3 && phaseStart[std::size_t(phase)] < 0)
            phaseStart[std::size_t(phase)] = clock.nsecsElapsed() / 1000;
        // Without this call the completion would not be delivered and the loop would not end.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    phaseStart[4] = clock.nsecsElapsed() / 1000;
    const std::int64_t residentAfter = ResidentKiB();

    if (!parser.isSet(quiet)) {
        for (const auto& group : Finder->Groups) {
            out << "group " << group->ID << '\n';
            for (const TPyxImage* image : *group)
                out << "  " << QString::number(double(image->Similarity), 'f', 4) << ' ' << image->FullName()
                    << '\n';
        }
    }
    out << "groups: " << Finder->Groups.size() << ", images in groups: " << Finder->DuplicateFileCount()
        << '\n';
    qint64 previous = -1;
    int previousPhase = -1;
    // Each phase seen is closed by the next one seen. Starts of 0, 2000, -1 and 9000 with the end
    // at 9500 print 2.0 ms for phase 0, 7.0 ms for phase 1, which takes in the unseen phase 2, and
    // 0.5 ms for phase 3.
    for (int phase = 0; phase <= 4; ++phase) {
        if (phaseStart[std::size_t(phase)] < 0)
            continue;
        if (previousPhase >= 0)
            out << "phase " << previousPhase << " (" << PhaseNames[previousPhase] << "): "
                << QString::number(double(phaseStart[std::size_t(phase)] - previous) / 1000.0, 'f', 1)
                << " ms\n";
        previous = phaseStart[std::size_t(phase)];
        previousPhase = phase < 4 ? phase : -1;
    }
    // Counted from the start of the clock, so it also holds the time before the first phase was
    // seen and can exceed the sum of the phases.
    out << "total: " << QString::number(double(phaseStart[4]) / 1000.0, 'f', 1) << " ms\n";
    // The peak covers the life of the process up to here, start-up included, not the scan alone.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports the peak in KiB.
    out << "images compared: " << comparedImages << '\n';
    out << "peak resident: " << qint64(usage.ru_maxrss) << " KiB\n";
    out << "resident before the scan: " << residentBefore << " KiB\n";
    out << "resident after the scan: " << residentAfter << " KiB\n";
    // What the program set; 0 where it left a setting to the C library.
    out << "heap set-up: " << heap.Arenas << " arenas, mmap threshold " << (heap.MmapThreshold >> 10)
        << " KiB, trim threshold " << (heap.TrimThreshold >> 10) << " KiB, fast bins "
        << (heap.FastBins ? "on" : "off") << '\n';
    out << "corrupt files: " << CorruptFiles.size() << '\n';
    for (const QString& name : CorruptFiles)
        out << "  " << name << '\n';
    out << "access denied: " << AccessDeniedFiles.size() << '\n';
    for (const QString& name : AccessDeniedFiles)
        out << "  " << name << '\n';
    out.flush();

    // Released once the report has been written, since it reads the groups from Finder. Finder is
    // destroyed while Settings still points at a live object, and no global is left pointing at a
    // local of main.
    FileFinder = nullptr;
    Finder.reset();
    Settings = nullptr;
    return 0;
}
