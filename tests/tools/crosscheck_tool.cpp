// Writes and reads the files that the 64-bit and the 32-bit program must share: one scan of a
// folder into a signature cache and a project file, and a canonical listing of the groups that
// either command prints, so two builds can be compared line by line.
#include "core/findfile.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/pyximage.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include <chrono>
#include <thread>

namespace {

// The similarity is printed with six fixed decimals and the members in group order, so equal
// results give equal text.
void PrintGroups(const TPyxFinder& finder, QTextStream& out)
{
    for (const auto& group : finder.Groups) {
        out << "group " << group->ID << '\n';
        for (const TPyxImage* image : *group)
            out << "  " << QString::number(double(finder.MemberSimilarity(*group, *image)), 'f', 6) << ' '
                << image->CheckState << ' ' << image->FileSize << ' ' << image->Width << 'x' << image->Height
                << ' ' << image->FullName() << '\n';
    }
    out << "groups: " << finder.Groups.size() << '\n';
}

// Returns 0 on success and 1 when the project file cannot be written; in that case no groups are
// printed.
int Scan(const QString& folder, const QString& cacheFolder, const QString& cacheName,
         const QString& projectFile, QTextStream& out, QTextStream& err)
{
    // absolutePath drops a trailing slash, so one is added back to give the folder form used here.
    Settings->CacheFolder = QDir(cacheFolder).absolutePath() + QLatin1Char('/');
    Finder->Folders.push_back({QDir(folder).absolutePath() + QLatin1Char('/'), 0});
    TFindFile fileFinder;
    Settings->FillMasks(fileFinder.Filters);
    fileFinder.Recurse = true;
    // The global points at a local object, so it must stay set for the whole scan and be cleared
    // before this function returns.
    FileFinder = &fileFinder;

    auto* thread = new TPyxFinderThread(true);
    thread->CacheName = cacheName;
    bool done = false;
    // Hooked up before Start, so that even a very short scan cannot end unnoticed.
    thread->OnTerminate = [&](TPyxFinderThread*) { done = true; };
    thread->Start();
    // Keeps the application's events flowing while the scan runs; the 1 ms sleep stops the loop
    // from taking a whole core.
    while (!done) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FileFinder = nullptr;

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier project file as it was.
    QSaveFile file(projectFile);
    const QByteArray bytes = ProjectFileBytes(*Finder, cacheName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        err << "cannot write " << projectFile << ": " << file.errorString() << '\n';
        return 1;
    }
    PrintGroups(*Finder, out);
    return 0;
}

// Loads into the same global finder that Scan fills and prints through the same function, so the
// group listings of both commands can be compared directly. The cache line at the end comes from
// this command only.
int Dump(const QString& projectFile, QTextStream& out, QTextStream& err)
{
    TProject project;
    QString errorText;
    if (!LoadProject(projectFile, *Finder, project, errorText)) {
        err << "cannot read " << projectFile << ": " << errorText << '\n';
        return 1;
    }
    PrintGroups(*Finder, out);
    out << "cache: " << project.CacheName << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();

    TSettings settings;
    settings.EnableLog = false;
    settings.Similarity = 90;
    // With no type chosen, every type bit is set: a count of 3 would give binary 111.
    if (settings.ImageTypes == 0)
        settings.ImageTypes = (1u << ImageFileTypeCount) - 1;
    Settings = &settings;
    Finder = std::make_unique<TPyxFinder>();

    // Stays 2 for a wrong command line, apart from the 0 and 1 that the commands return.
    int status = 2;
    if (args.size() == 6 && args[1] == QLatin1String("scan"))
        status = Scan(args[2], args[3], args[4], args[5], out, err);
    else if (args.size() == 3 && args[1] == QLatin1String("dump"))
        status = Dump(args[2], out, err);
    else
        err << "usage: crosscheck_tool scan FOLDER CACHE-FOLDER CACHE-NAME PROJECT\n"
               "       crosscheck_tool dump PROJECT\n";
    out.flush();
    // Released while the settings object still exists, since Settings points at a local of this
    // function.
    Finder.reset();
    Settings = nullptr;
    return status;
}
