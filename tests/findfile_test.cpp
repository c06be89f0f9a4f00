// The file walk: order, masks, attributes, links, special files, stop requests, the filter.
#include "core/findfile.h"

#include "core/filter.h"
#include "scan_fixture.h"
#include "scan_testtree.h"
#include "tests/ordinaryuser.h"
#include "testsupport.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// What one run reported, names relative to the tree, plus the folders it announced.
struct TRunLog
{
    // Filled with the folder path and the name joined; Walk cuts the tree's own path off before
    // returning. The order is that of the events, so a comparison with an expected list also
    // checks the walk order.
    QStringList files;
    QStringList paths;
    // Entry i belongs to paths[i], as both are appended in the same handler call.
    QList<int> filesCounts;
};

// Cuts the tree's path off names that begin with it. The expected lists have no leading slash, so
// tree.Path() has to end in one. A name from outside the tree stays whole and so shows up in a
// failed comparison.
QStringList Relative(const TScanTree& tree, const QStringList& names)
{
    QStringList out;
    for (const QString& name : names)
        out.append(name.startsWith(tree.Path()) ? name.mid(tree.Path().size()) : name);
    return out;
}

// Runs the walk with the handlers a scan uses and gathers what it reported.
TRunLog Walk(TFindFile& finder, const TScanTree& tree)
{
    TRunLog log;
    finder.OnNewPath = [&](TFindFile*, const QString& path, std::int32_t filesCount, bool&) {
        log.paths.append(path);
        log.filesCounts.append(filesCount);
    };
    finder.OnNewFileEvent = [&](const QString& path, const TSearchRec& rec) {
        // The path is joined to the name without a separator, so the walk has to hand it over with
        // its trailing slash.
        log.files.append(path + rec.Name);
    };
    finder.Execute();
    // Both handlers hold references to the local log. The finder belongs to the caller and may run
    // again, so they are cleared before the log goes out of scope.
    finder.OnNewPath = nullptr;
    finder.OnNewFileEvent = nullptr;
    log.files = Relative(tree, log.files);
    log.paths = Relative(tree, log.paths);
    return log;
}

// Gives each test a fresh tree and a recursive finder for jpg and png files; a test adds its files
// and sets the roots itself.
class FindFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so nothing is walked
        // without a usable tree.
        ASSERT_TRUE(tree.IsValid());
        finder.Filters = {QStringLiteral("*.jpg"), QStringLiteral("*.png")};
        finder.Recurse = true;
    }

    TScanTree tree;
    TFindFile finder;
};

TEST_F(FindFileTest, NoRootListsNothingAndRaisesNoEvent)
{
    // This file would match the masks, so an empty result comes from the missing root and not from
    // an empty tree.
    tree.File(QStringLiteral("a.jpg"));
    int events = 0;
    finder.OnNewPath = [&](TFindFile*, const QString&, std::int32_t, bool&) { ++events; };
    finder.Execute();
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(finder.Files.isEmpty());
}

TEST_F(FindFileTest, WalksBreadthFirstAndCollectsFullNames)
{
    // The names tell the two orders apart: breadth first gives A/C/c.jpg before A/B/x/x.jpg, while
    // depth first would finish everything below A/B before it turned to A/C.
    for (const char* name : {"A/a.jpg", "A/B/b.jpg", "A/C/c.jpg", "A/B/x/x.jpg", "A/C/y/y.jpg"})
        tree.File(QString::fromUtf8(name));
    finder.Folders = {tree.Path(QStringLiteral("A/"))};
    QList<int> counts;
    // No file handler is set here, so the result is read from finder.Files. The third argument is
    // how many files were collected so far: A/ is announced with 0, A/B/ with 1 after a.jpg, A/C/
    // with 2 after b.jpg.
    finder.OnNewPath = [&](TFindFile*, const QString&, std::int32_t filesCount, bool&) {
        counts.append(filesCount);
    };
    finder.Execute();
    EXPECT_EQ(Relative(tree, finder.Files),
              QStringList({"A/a.jpg", "A/B/b.jpg", "A/C/c.jpg", "A/B/x/x.jpg", "A/C/y/y.jpg"}));
    // Each folder is announced with the number of files collected before it.
    EXPECT_EQ(counts, QList<int>({0, 1, 2, 3, 4}));
}

TEST_F(FindFileTest, DirectoryIsTheRootWhenFoldersIsEmpty)
{
    tree.File(QStringLiteral("D/d.jpg"));
    // Given without a trailing slash, unlike the Folders entries; the expected D/d.jpg shows that
    // the walk puts the separator in.
    finder.Directory = tree.Path(QStringLiteral("D"));
    finder.Execute();
    EXPECT_EQ(Relative(tree, finder.Files), QStringList({"D/d.jpg"}));
}

TEST_F(FindFileTest, WithoutRecurseOnlyTheRootIsListed)
{
    tree.File(QStringLiteral("R/top.jpg"));
    tree.File(QStringLiteral("R/sub/deep.jpg"));
    finder.Recurse = false;
    finder.Folders = {tree.Path(QStringLiteral("R/"))};
    const TRunLog log = Walk(finder, tree);
    EXPECT_EQ(log.files, QStringList({"R/top.jpg"}));
    // The subfolder is not even announced, so a progress display fed by OnNewPath would see the
    // root alone.
    EXPECT_EQ(log.paths, QStringList({"R/"}));
}

struct TMaskCase
{
    const char* Name;
    QStringList Filters;
    QStringList Expected;
};

// Not built on FindFileTest, whose SetUp fills in masks of its own: here the masks have to be
// exactly those of the case, down to an empty list.
class FindFileMaskTest : public ::testing::TestWithParam<TMaskCase>
{};

TEST_P(FindFileMaskTest, ListsTheFilesItsMasksTake)
{
    TScanTree tree;
    // The names cover a capital extension, no extension at all, and .jpeg, which *.jpg must not
    // take.
    for (const char* name : {"m/photo.JPG", "m/b.png", "m/c.tif", "m/noext", "m/d.jpeg"})
        tree.File(QString::fromUtf8(name));
    TFindFile finder;
    finder.Filters = GetParam().Filters;
    finder.Folders = {tree.Path(QStringLiteral("m/"))};
    finder.Execute();
    EXPECT_EQ(Relative(tree, finder.Files), GetParam().Expected);
}

// Expected names are in name order whatever the order of the masks. A mask given twice does not
// report a file twice, and *.* also takes noext, which has no dot to match.
const TMaskCase MaskCases[] = {
    {"extension case is ignored", {"*.jpg"}, {"m/photo.JPG"}},
    {"mask case is ignored", {"*.PNG"}, {"m/b.png"}},
    {"several masks", {"*.png", "*.jpg", "*.jpg"}, {"m/b.png", "m/photo.JPG"}},
    {"star dot star takes every file", {"*.*"}, {"m/b.png", "m/c.tif", "m/d.jpeg", "m/noext", "m/photo.JPG"}},
    {"no mask takes nothing", {}, {}},
};

// The last argument turns a case into its test name. gtest requires those names to be unique and
// built from letters, digits and underscores, while the names in the table contain spaces.
INSTANTIATE_TEST_SUITE_P(Masks, FindFileMaskTest, ::testing::ValuesIn(MaskCases), CaseName);

TEST_F(FindFileTest, HiddenFilesFollowTheAttributesHiddenFoldersAreAlwaysWalked)
{
    tree.File(QStringLiteral("h/.hidden.jpg"));
    tree.File(QStringLiteral("h/.cache/inside.jpg"));
    finder.Folders = {tree.Path(QStringLiteral("h/"))};
    // A folder's own files come before those of its subfolders, so .hidden.jpg is reported before
    // .cache is entered.
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"h/.hidden.jpg", "h/.cache/inside.jpg"}));

    // Clears the hidden bit and keeps the other attributes. The second run loses .hidden.jpg but
    // still finds inside.jpg: the attribute is applied to the file's own name, not to the folders
    // above it.
    finder.Attributes &= TAttrOptions(~AttrBit(ffHidden));
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"h/.cache/inside.jpg"}));
}

TEST_F(FindFileTest, EmptyFilesAreSkippedOnlyWhenAsked)
{
    // An explicit empty QByteArray makes a file of zero bytes; the call without contents below
    // writes a file that is not empty, or full.jpg would be skipped too.
    tree.File(QStringLiteral("e/empty.jpg"), QByteArray());
    tree.File(QStringLiteral("e/full.jpg"));
    finder.Folders = {tree.Path(QStringLiteral("e/"))};
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"e/empty.jpg", "e/full.jpg"}));
    finder.SkipEmptyFiles = true;
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"e/full.jpg"}));
}

TEST_F(FindFileTest, SearchRecordCarriesSizeAndTimesOfTheFile)
{
    tree.File(QStringLiteral("t/a.jpg"), QByteArray(1234, 'z'));
    // In UTC, so the result does not depend on the machine's time zone, and in whole seconds, so
    // the tick count is exact: 1580702706 s since 1970 plus 11644473600 s is 13225176306 s, or
    // 132251763060000000 ticks.
    const QDateTime when = QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6), Qt::UTC);
    QFile file(tree.Path(QStringLiteral("t/a.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    finder.Folders = {tree.Path(QStringLiteral("t/"))};
    TSearchRec seen;
    finder.OnNewFileEvent = [&](const QString&, const TSearchRec& rec) { seen = rec; };
    finder.Execute();
    // Also catches a walk that reported nothing, as seen would then still be a default record with
    // no such name.
    EXPECT_EQ(seen.Name, QStringLiteral("a.jpg"));
    EXPECT_EQ(seen.Size, 1234);
    // 2020-02-03 04:05:06 UTC in 100-ns ticks since 1601.
    EXPECT_EQ(seen.LastWriteTime, (when.toSecsSinceEpoch() + 11644473600LL) * 10000000LL);
    EXPECT_TRUE(seen.Attr & faArchive);
}

struct TAttrCase
{
    const char* Name;
    const char* File; // in t/, reported by the walk
    // Compared as a whole value, so an extra bit fails the test just as a missing one does.
    std::uint32_t Wanted;
};

// The link is expected with faArchive as well as faSymLink: it counts as an ordinary file that is
// also marked as a link.
const TAttrCase AttrCases[] = {
    {"Plain", "a.jpg", faArchive},
    {"Hidden", ".a.jpg", faArchive | faHidden},
    {"LinkToAFile", "link.jpg", faArchive | faSymLink},
};

// FindFileTest brings the tree and the finder, WithParamInterface only adds GetParam; deriving
// from TestWithParam as well would bring in ::testing::Test twice.
class FindFileAttrTest : public FindFileTest, public ::testing::WithParamInterface<TAttrCase>
{};

TEST_P(FindFileAttrTest, SearchRecordCarriesTheFileAttributes)
{
    tree.File(QStringLiteral("t/a.jpg"));
    tree.File(QStringLiteral("t/.a.jpg"));
    // The target is a file of its own outside t/. A link to t/a.jpg would be a second name of a
    // file already reported and would not appear at all. The link may be made before its target,
    // which exists by the time the walk runs.
    tree.Link(tree.Path(QStringLiteral("outside/b.jpg")), QStringLiteral("t/link.jpg"));
    tree.File(QStringLiteral("outside/b.jpg"));
    finder.Folders = {tree.Path(QStringLiteral("t/"))};
    // Optional, so that a file that was not reported is told apart from one reported with empty
    // fields.
    std::optional<TSearchRec> seen;
    finder.OnNewFileEvent = [&](const QString&, const TSearchRec& rec) {
        if (rec.Name == QLatin1String(GetParam().File))
            seen = rec;
    };
    finder.Execute();
    // Has to be fatal, since the lines below dereference seen.
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->Attr, GetParam().Wanted);
    // The single-file read gives the same record.
    TSearchRec direct;
    ASSERT_TRUE(ReadSearchRec(tree.Path(QStringLiteral("t/")), QLatin1String(GetParam().File), direct));
    EXPECT_EQ(direct.Attr, GetParam().Wanted);
    EXPECT_EQ(direct.Size, seen->Size);
}

INSTANTIATE_TEST_SUITE_P(Files, FindFileAttrTest, ::testing::ValuesIn(AttrCases), CaseName);

// A folder that may be passed through but not listed still gives the records of the files
// named in it, as a look-up by full name would.
TEST_F(FindFileTest, SearchRecordOfAFileInAFolderThatCanOnlyBePassedThrough)
{
    tree.File(QStringLiteral("pass/a.jpg"), QByteArray(77, 'p'));
    const QByteArray folder = QFile::encodeName(tree.Path(QStringLiteral("pass")));
    // Execute without read: a name inside can be looked up, but the folder cannot be listed. A
    // ReadSearchRec that searched a listing would fail here.
    ASSERT_EQ(::chmod(folder.constData(), 0111), 0);
    TSearchRec rec;
    bool found = false;
    {
        // Root ignores mode bits, so its overrides are off while the record is read. The block
        // ends the guard before the mode is put back.
        const TNoPermissionOverride asAUser;
        found = ReadSearchRec(tree.Path(QStringLiteral("pass/")), QStringLiteral("a.jpg"), rec);
    }
    ::chmod(folder.constData(), 0755);
    // Checked after the mode is restored: a fatal check returns from the test, and before that
    // point it would leave the folder locked.
    ASSERT_TRUE(found);
    EXPECT_EQ(rec.Size, 77);
    RunAgainAsAnOrdinaryUser();
}

TEST_F(FindFileTest, SpecialFilesAreNeverReportedNorOpened)
{
    tree.File(QStringLiteral("s/real.jpg"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a walk that opened
    // this one would hang instead of merely reporting a wrong file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.Path(QStringLiteral("s/a.jpg"))).constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(tree.Path(QStringLiteral("s/b.jpg")));
    // sun_path is a short fixed array. Strictly less leaves room for the closing zero, which is
    // there because address was zero-initialised.
    ASSERT_LT(std::size_t(socketName.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), std::size_t(socketName.size()));
    // Binding is what creates the socket's entry in the folder; no listening or connecting is
    // needed.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    finder.Folders = {tree.Path(QStringLiteral("s/"))};
    // Takes any name, so the FIFO and the socket are left out for what they are and not for their
    // names.
    finder.Filters = {QStringLiteral("*.*")};
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"s/real.jpg"}));
    ::close(sock);
}

TEST_F(FindFileTest, LinkBackToAnAncestorNeitherLoopsNorDuplicates)
{
    tree.File(QStringLiteral("L/a.jpg"));
    tree.File(QStringLiteral("L/sub/b.jpg"));
    // Three ways back to L: an absolute link, a relative one through the parent and a link to its
    // own folder. If they were followed, a.jpg would turn up again as L/sub/up/a.jpg, and so on
    // without end.
    tree.Link(tree.Path(QStringLiteral("L")), QStringLiteral("L/sub/up"));
    tree.Link(QStringLiteral(".."), QStringLiteral("L/sub/parent"));
    tree.Link(QStringLiteral("."), QStringLiteral("L/self"));
    finder.Folders = {tree.Path(QStringLiteral("L/"))};
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"L/a.jpg", "L/sub/b.jpg"}));
}

TEST_F(FindFileTest, LinkToASiblingIsNotFollowedTheSiblingIsWalked)
{
    tree.File(QStringLiteral("S/K/k.jpg"));
    // J sorts before K, so the link comes up before the real folder. The file must still be
    // reported under S/K, which means that a link into the root is passed over even when its
    // target has not been walked yet.
    tree.Link(tree.Path(QStringLiteral("S/K")), QStringLiteral("S/J"));
    finder.Folders = {tree.Path(QStringLiteral("S/"))};
    const TRunLog log = Walk(finder, tree);
    EXPECT_EQ(log.files, QStringList({"S/K/k.jpg"}));
    // The file list alone would not show a visit to S/J/ that found nothing new, so the announced
    // folders are checked too.
    EXPECT_FALSE(log.paths.contains(QStringLiteral("S/J/")));
}

TEST_F(FindFileTest, LinkOutsideEveryRootIsWalkedUnderItsOwnName)
{
    tree.File(QStringLiteral("outside/o.jpg"));
    tree.File(QStringLiteral("W/w.jpg"));
    // The target lies under no root and would otherwise not be reached, so the link is followed
    // and the files carry the link's path, not the target's.
    tree.Link(tree.Path(QStringLiteral("outside")), QStringLiteral("W/link"));
    finder.Folders = {tree.Path(QStringLiteral("W/"))};
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"W/w.jpg", "W/link/o.jpg"}));
}

TEST_F(FindFileTest, LinkIntoAnotherRootIsNotFollowed)
{
    tree.File(QStringLiteral("R1/r1.jpg"));
    tree.File(QStringLiteral("R2/deep/r2.jpg"));
    // R1 is walked first, so at the link R2/deep is still unvisited. It is left for its own root
    // all the same, so all the roots count in the decision and not just the current one.
    tree.Link(tree.Path(QStringLiteral("R2/deep")), QStringLiteral("R1/toR2"));
    finder.Folders = {tree.Path(QStringLiteral("R1/")), tree.Path(QStringLiteral("R2/"))};
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"R1/r1.jpg", "R2/deep/r2.jpg"}));
}

TEST_F(FindFileTest, TwoLinksToOneOutsideFolderWalkItOnce)
{
    tree.File(QStringLiteral("ext/e.jpg"));
    tree.Link(tree.Path(QStringLiteral("ext")), QStringLiteral("T/one"));
    tree.Link(tree.Path(QStringLiteral("ext")), QStringLiteral("T/two"));
    finder.Folders = {tree.Path(QStringLiteral("T/"))};
    // The first link in name order wins, and the second leads to a folder already walked.
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"T/one/e.jpg"}));
}

TEST_F(FindFileTest, OneFileUnderSeveralNamesIsReportedOnce)
{
    tree.File(QStringLiteral("N/a.jpg"));
    tree.Link(QStringLiteral("a.jpg"), QStringLiteral("N/b.jpg"));
    tree.Dir(QStringLiteral("N/sub"));
    // The hard link sits in a subfolder, so the check for a file already seen has to hold across
    // folders. The symbolic link b.jpg covers the same case within one folder.
    ASSERT_EQ(::link(QFile::encodeName(tree.Path(QStringLiteral("N/a.jpg"))).constData(),
                     QFile::encodeName(tree.Path(QStringLiteral("N/sub/c.jpg"))).constData()),
              0);
    // Matches the mask but has no target, so there is no file to report.
    tree.Link(tree.Path(QStringLiteral("missing.jpg")), QStringLiteral("N/dangling.jpg"));
    finder.Folders = {tree.Path(QStringLiteral("N/"))};
    EXPECT_EQ(Walk(finder, tree).files, QStringList({"N/a.jpg"}));
}

TEST_F(FindFileTest, BindMountOfAWalkedFolderIsWalkedOnce)
{
    tree.File(QStringLiteral("B/src/s.jpg"));
    tree.Dir(QStringLiteral("B/mnt"));
    const QByteArray source = QFile::encodeName(tree.Path(QStringLiteral("B/src")));
    const QByteArray target = QFile::encodeName(tree.Path(QStringLiteral("B/mnt")));
    // Mounting needs privileges that an ordinary user or a container often lacks; the test is then
    // skipped, not failed.
    if (::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not allowed here";
    finder.Folders = {tree.Path(QStringLiteral("B/"))};
    const QStringList files = Walk(finder, tree).files;
    ::umount(target.constData());
    // Only the count is checked: the same folder is reachable as B/mnt and B/src, and either name
    // would be a correct result.
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
}

TEST_F(FindFileTest, AbortAtTheFirstFolderEndsTheRootAndEveryFurtherRootStopsAtOnce)
{
    tree.File(QStringLiteral("P/p.jpg"));
    tree.File(QStringLiteral("P/sub/q.jpg"));
    tree.File(QStringLiteral("Q/r.jpg"));
    finder.Folders = {tree.Path(QStringLiteral("P/")), tree.Path(QStringLiteral("Q/"))};
    QStringList paths;
    // The last argument is a reference through which the handler asks the walk to stop.
    finder.OnNewPath = [&](TFindFile*, const QString& path, std::int32_t, bool& abort) {
        paths.append(path);
        abort = true;
    };
    QStringList files;
    finder.OnNewFileEvent = [&](const QString& path, const TSearchRec& rec) {
        files.append(path + rec.Name);
    };
    finder.Execute();
    // The request takes effect before the announced folder's own files are reported: p.jpg lies
    // directly in P/ and is still missing.
    EXPECT_TRUE(files.isEmpty());
    // P/sub/ is not announced, but Q/ is: a stop ends the current root, and each further root
    // still raises its one event before it ends.
    EXPECT_EQ(Relative(tree, paths), QStringList({"P/", "Q/"}));
    EXPECT_TRUE(finder.Abort); // a run never clears it
}

struct TFilterCase
{
    const char* Name;
    bool Enabled;
    // 0 drops the files that match, 1 keeps just those, and any other value lets nothing through,
    // as the last case shows with 2.
    std::uint8_t Mode;
    QStringList Expected;
};

class FindFileFilterTest : public ::testing::TestWithParam<TFilterCase>
{};

TEST_P(FindFileFilterTest, TheFilterDecidesWhichFilesEnter)
{
    TScanTree tree;
    tree.File(QStringLiteral("f/a.jpg"));
    tree.File(QStringLiteral("f/b.png"));
    TFilter filter;
    filter.Enabled = GetParam().Enabled;
    filter.FilterMode = GetParam().Mode;
    // The same mask serves both modes in spite of the setter's name: with mode 1 it names the
    // files to keep, so b.png stays and a.jpg goes.
    filter.SetExcludeExt(QStringLiteral("*.png"));
    TFindFile finder;
    finder.Filters = {QStringLiteral("*.jpg"), QStringLiteral("*.png")};
    finder.Folders = {tree.Path(QStringLiteral("f/"))};
    // The finder is given a pointer, so the filter has to live through Execute.
    finder.Filter = &filter;
    finder.Execute();
    EXPECT_EQ(Relative(tree, finder.Files), GetParam().Expected);
}

const TFilterCase FilterCases[] = {
    {"switched off filters nothing", false, 0, {"f/a.jpg", "f/b.png"}},
    {"exclude matches", true, 0, {"f/a.jpg"}},
    {"include only matches", true, 1, {"f/b.png"}},
    {"unknown mode takes nothing", true, 2, {}},
};

INSTANTIATE_TEST_SUITE_P(Filter, FindFileFilterTest, ::testing::ValuesIn(FilterCases), CaseName);

TEST_F(FindFileTest, FilterFolderMatchesAreRecordedAsExcludedFolders)
{
    tree.File(QStringLiteral("X/keep/k.jpg"));
    tree.File(QStringLiteral("X/drop/d.jpg"));
    tree.File(QStringLiteral("X/drop2/e.jpg"));
    TFilter filter;
    filter.Enabled = true;
    // The folder is given with its trailing slash, the form in which it is also expected in
    // ExcludedFolders.
    filter.Folders = {tree.Path(QStringLiteral("X/drop/"))};
    finder.Filter = &filter;
    finder.Folders = {tree.Path(QStringLiteral("X/"))};
    finder.Execute();
    // Whole folder names: X/drop/ does not hold X/drop2/.
    EXPECT_EQ(Relative(tree, finder.Files), QStringList({"X/drop2/e.jpg", "X/keep/k.jpg"}));
    EXPECT_EQ(Relative(tree, finder.ExcludedFolders), QStringList({"X/drop/"}));

    // Only where the filter matched a file: included by folder but refused by extension,
    // d.jpg is no match.
    filter.FilterMode = 1;
    // Folder and extension now both have to match. d.jpg is in X/drop/ but is no png, so in
    // include mode no file is left.
    filter.SetExcludeExt(QStringLiteral("*.png"));
    finder.Execute();
    EXPECT_EQ(Relative(tree, finder.Files), QStringList());
    // X/drop/ from the first run is gone, so each Execute starts this list afresh.
    EXPECT_EQ(Relative(tree, finder.ExcludedFolders), QStringList());
}

// A folder the walk cannot read is named with the reason, and the rest of the tree is walked:
// made unreadable through the walk's seam (a failed mount), or by its mode for a user that
// the mode stops (root's overrides are cleared for the run).
struct TUnreadableCase
{
    const char* Name;
    int FaultErrno; // through the seam; 0: by the mode
    mode_t Mode;    // the folder's mode when not through the seam
    const char* Reason;
};

// The first two cases leave Mode unused. 0000 stops the listing itself; 0644 lets the names be
// read but not the files behind them, and must be reported as the same failure.
const TUnreadableCase UnreadableCases[] = {
    {"failedMount", EIO, 0, "Input/output error"},
    {"vanishedMount", ENOTCONN, 0, "Transport endpoint is not connected"},
    {"noRights", 0, 0000, "Permission denied"},
    {"listedButNotPassable", 0, 0644, "Permission denied"},
};

class FindFileUnreadableTest : public FindFileTest, public ::testing::WithParamInterface<TUnreadableCase>
{
protected:
    // Runs even when a fatal check has left the test early. The hook is static, so it would
    // otherwise act on later tests and use references to locals that are gone. The mode is
    // restored while the tree still exists, so that its contents can be removed.
    void TearDown() override
    {
        TFindFile::ListingFaultHook = {};
        ::chmod(QFile::encodeName(tree.Path(QStringLiteral("U/noread"))).constData(), 0755);
    }
};

TEST_P(FindFileUnreadableTest, AnUnreadableFolderIsNamedWithItsReasonAndTheRestIsWalked)
{
    const TUnreadableCase& c = GetParam();
    tree.File(QStringLiteral("U/a.jpg"));
    tree.File(QStringLiteral("U/noread/hidden.jpg"));
    tree.File(QStringLiteral("U/noread/deeper/more.jpg"));
    // z sorts after noread, so this file shows that the walk goes on past the failure.
    tree.File(QStringLiteral("U/z/after.jpg"));
    tree.File(QStringLiteral("U/empty.jpg"), QByteArray());
    // The two links point at each other, so resolving either fails although both names match the
    // mask.
    tree.Link(QStringLiteral("loop2.jpg"), QStringLiteral("U/loop1.jpg"));
    tree.Link(QStringLiteral("loop1.jpg"), QStringLiteral("U/loop2.jpg"));
    tree.Link(tree.Path(QStringLiteral("U")), QStringLiteral("U/z/up"));
    const QString unreadable = tree.Path(QStringLiteral("U/noread/"));
    if (c.FaultErrno != 0)
        TFindFile::ListingFaultHook = [&](const QString& folder) {
            // 0 means no fault, so the other folders are listed normally. The comparison needs the
            // trailing slash that unreadable has.
            return folder == unreadable ? c.FaultErrno : 0;
        };
    else
        ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), c.Mode), 0);
    finder.Folders = {tree.Path(QStringLiteral("U/"))};
    finder.SkipEmptyFiles = true;
    TRunLog log;
    {
        const TNoPermissionOverride asAUser;
        log = Walk(finder, tree);
    }
    EXPECT_EQ(log.files, QStringList({"U/a.jpg", "U/z/after.jpg"}));
    // One entry, although noread/deeper cannot be reached either: the folder where the walk
    // stopped is named, not what lies below it.
    EXPECT_EQ(finder.UnreadableFolders, QStringList{unreadable + " (" + c.Reason + ")"});
    // Nothing else is named: the empty file, the loop of links and the link back up stay
    // skipped without a word.
    EXPECT_TRUE(finder.SkippedFiles.isEmpty());

    // The next run starts with an empty list.
    TFindFile::ListingFaultHook = {};
    ::chmod(QFile::encodeName(unreadable).constData(), 0755);
    // The same finder, now with nothing in the way, finds both files that were out of reach.
    // more.jpg comes last because it lies one level deeper than after.jpg.
    EXPECT_EQ(Walk(finder, tree).files,
              QStringList({"U/a.jpg", "U/noread/hidden.jpg", "U/z/after.jpg", "U/noread/deeper/more.jpg"}));
    EXPECT_TRUE(finder.UnreadableFolders.isEmpty());
    if (c.FaultErrno == 0)
        RunAgainAsAnOrdinaryUser();
}

INSTANTIATE_TEST_SUITE_P(Cases, FindFileUnreadableTest, ::testing::ValuesIn(UnreadableCases), CaseName);

TEST_F(FindFileTest, AnUnreadableRootIsNamedToo)
{
    tree.File(QStringLiteral("R/a.jpg"));
    tree.File(QStringLiteral("Q/b.jpg"));
    const QString root = tree.Path(QStringLiteral("R/"));
    TFindFile::ListingFaultHook = [&](const QString& folder) { return folder == root ? EIO : 0; };
    // Both settings are tried, since a root has to be named whether or not its subfolders are
    // walked. Q/ shows that the next root is still processed.
    for (const bool recurse : {true, false}) {
        finder.Recurse = recurse;
        finder.Folders = {root, tree.Path(QStringLiteral("Q/"))};
        EXPECT_EQ(Walk(finder, tree).files, QStringList({"Q/b.jpg"})) << recurse;
        // One entry on the second pass too, so the name from the first pass was not carried over.
        EXPECT_EQ(finder.UnreadableFolders, QStringList{root + " (Input/output error)"}) << recurse;
    }
    // The hook is static and refers to the local root, so it has to be cleared before this test
    // returns; this fixture has no TearDown to do it.
    TFindFile::ListingFaultHook = {};
}

} // namespace
