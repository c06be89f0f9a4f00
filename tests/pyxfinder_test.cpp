// The engine's bookkeeping: grouping, removal, statistics, the folder tests and the cache check.
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace {

// Images owns the object through a unique_ptr, so the returned pointer stays valid when later
// calls make the vector grow. ImageCount is a separate atomic and has to be raised along with the
// list. The paths are only names here: no file is created for them.
TPyxImage* AddImage(TPyxFinder& finder, const QString& fullName, std::int64_t size = 100)
{
    finder.Images.push_back(std::make_unique<TPyxImage>(fullName, size, 1));
    finder.ImageCount.fetch_add(1);
    return finder.Images.back().get();
}

// Copies the pointers in the group's own order, so comparing with a vector checks the order of
// joining as well as the membership.
std::vector<TPyxImage*> Members(const TPyxGroup& group)
{
    return {group.begin(), group.end()};
}

} // namespace

TEST(AddMatch, NewGroupsAreNumberedInOrder)
{
    TPyxFinder finder;
    TPyxImage* a = AddImage(finder, QStringLiteral("/p/a.jpg"));
    TPyxImage* b = AddImage(finder, QStringLiteral("/p/b.jpg"));
    TPyxImage* c = AddImage(finder, QStringLiteral("/p/c.jpg"));
    TPyxImage* d = AddImage(finder, QStringLiteral("/p/d.jpg"));
    finder.AddMatch(0.97f, a, b, false);
    finder.AddMatch(0.96f, c, d, false);
    ASSERT_EQ(finder.Groups.size(), 2u);
    EXPECT_EQ(finder.Groups[0]->ID, 1);
    EXPECT_EQ(finder.Groups[1]->ID, 2);
    EXPECT_EQ(Members(*finder.Groups[0]), (std::vector<TPyxImage*>{a, b}));
    // The image that founds a group stands at 1.0, and the one that joins carries the similarity
    // of the match that brought it in.
    EXPECT_EQ(a->Similarity, 1.0f);
    EXPECT_EQ(b->Similarity, 0.97f);
    EXPECT_EQ(a->Group.load(), finder.Groups[0].get());
    EXPECT_EQ(b->Group.load(), finder.Groups[0].get());

    // Groups are never merged: b~c between two groups changes nothing.
    finder.AddMatch(0.99f, b, c, false);
    // Both images already have a group, so even 0.99 is ignored: c keeps the 1.0 it got as
    // founder, and the duplicate count stays 2 + 2 = 4.
    EXPECT_EQ(finder.Groups[0]->Count(), 2);
    EXPECT_EQ(finder.Groups[1]->Count(), 2);
    EXPECT_EQ(c->Similarity, 1.0f);
    EXPECT_EQ(finder.DuplicateFileCount(), 4);
}

TEST(AddMatch, ChainJoinsThroughEitherSide)
{
    // a~b and c~b but not a~c: all three end in one group whichever match comes first.
    for (bool abFirst : {true, false}) {
        TPyxFinder finder;
        TPyxImage* a = AddImage(finder, QStringLiteral("/p/a.jpg"));
        TPyxImage* b = AddImage(finder, QStringLiteral("/p/b.jpg"));
        TPyxImage* c = AddImage(finder, QStringLiteral("/p/c.jpg"));
        if (abFirst) {
            finder.AddMatch(0.95f, a, b, false);
            finder.AddMatch(0.93f, c, b, false); // b grouped, c not: c joins b's group
        } else {
            // Here b founds the group and c joins it with 0.93. Then a, the ungrouped first
            // argument, joins through b with 0.95.
            finder.AddMatch(0.93f, b, c, false);
            finder.AddMatch(0.95f, a, b, false);
        }
        ASSERT_EQ(finder.Groups.size(), 1u) << abFirst;
        EXPECT_EQ(finder.Groups[0]->Count(), 3);
        for (TPyxImage* image : {a, b, c})
            EXPECT_EQ(image->Group.load(), finder.Groups[0].get());
        // Looks at the image that joined last, whose similarity must come from its own match: c
        // with 0.93 in the first round, a with 0.95 in the second.
        EXPECT_EQ(abFirst ? c->Similarity : a->Similarity, abFirst ? 0.93f : 0.95f);
    }
}

TEST(AddMatch, FreeMemberStandsInSeveralGroupsWithItsOwnSimilarities)
{
    TPyxFinder finder;
    TPyxImage* s1 = AddImage(finder, QStringLiteral("/s/1.jpg"));
    TPyxImage* s2 = AddImage(finder, QStringLiteral("/s/2.jpg"));
    TPyxImage* t1 = AddImage(finder, QStringLiteral("/t/1.jpg"));
    TPyxImage* t2 = AddImage(finder, QStringLiteral("/t/2.jpg"));
    // With true as the last argument the second image becomes a free member: it enters the group
    // of the first but is not bound to it. That is why t1 can join the group of s1 and later that
    // of s2, while its Group pointer stays null.
    finder.AddMatch(0.91f, s1, t1, true);
    finder.AddMatch(0.92f, s1, t2, true);
    finder.AddMatch(0.99f, s2, t1, true);
    ASSERT_EQ(finder.Groups.size(), 2u);
    EXPECT_EQ(Members(*finder.Groups[0]), (std::vector<TPyxImage*>{s1, t1, t2}));
    EXPECT_EQ(Members(*finder.Groups[1]), (std::vector<TPyxImage*>{s2, t1}));
    EXPECT_EQ(t1->Group.load(), nullptr);
    EXPECT_EQ(t1->Similarity, 0.99f);
    // The image's own Similarity field holds a single value, 0.99 by now, so the 0.91 it has in
    // the first group can only be had by asking for the pair of group and image.
    EXPECT_EQ(finder.MemberSimilarity(*finder.Groups[0], *t1), 0.91f);
    EXPECT_EQ(finder.MemberSimilarity(*finder.Groups[1], *t1), 0.99f);
    EXPECT_EQ(finder.MemberSimilarity(*finder.Groups[0], *s1), 1.0f);
}

TEST(AddMatch, ParallelMatchesLoseNoImage)
{
    // Many threads pair disjoint images with one hub: every image ends in the hub's group once.
    TPyxFinder finder;
    // All images are added before the first thread starts, because AddImage changes the list
    // without a lock. Only AddMatch runs in parallel.
    TPyxImage* hub = AddImage(finder, QStringLiteral("/p/hub.jpg"));
    std::vector<TPyxImage*> others;
    for (int i = 0; i < 400; ++i)
        others.push_back(AddImage(finder, QStringLiteral("/p/%1.jpg").arg(i)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number t is copied, since the loop goes on changing it while the thread runs.
        // Each thread steps by 8 from its own number, so thread 3 takes 3, 11, 19 and so on: 50
        // images each, none shared.
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < others.size(); i += 8)
                finder.AddMatch(0.9f, others[i], hub, false);
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(finder.Groups.size(), 1u);
    // The 400 others and the hub itself. A lost update would give less, a double entry more.
    EXPECT_EQ(finder.Groups[0]->Count(), 401);
}

TEST(RemoveImage, LeavesListSizeIndexAndCount)
{
    TPyxFinder finder;
    TPyxImage* a = AddImage(finder, QStringLiteral("/p/a.jpg"), 4096);
    TPyxImage* b = AddImage(finder, QStringLiteral("/p/b.jpg"), 4096);
    // The size index is filled by hand, under the size both images were created with, because
    // AddImage does not touch it.
    auto sameSize = std::make_unique<TPyxGroup>();
    sameSize->Add(a);
    sameSize->Add(b);
    finder.SizeIndex[4096] = std::move(sameSize);
    // Images was the owner of a and no longer holds it, so only b is used from here on.
    finder.RemoveImage(a);
    ASSERT_EQ(finder.Images.size(), 1u);
    EXPECT_EQ(finder.Images[0].get(), b);
    EXPECT_EQ(finder.ImageCount.load(), 1);
    EXPECT_EQ(Members(*finder.SizeIndex[4096]), (std::vector<TPyxImage*>{b}));
}

TEST(GetStats, CountsEveryMembershipAndCheckedOnes)
{
    TPyxFinder finder;
    TPyxImage* a = AddImage(finder, QStringLiteral("/p/a.jpg"), 10);
    TPyxImage* b = AddImage(finder, QStringLiteral("/p/b.jpg"), 20);
    // More than 32 bits can hold, so a sum kept in a narrower type would show.
    TPyxImage* c = AddImage(finder, QStringLiteral("/p/c.jpg"), 5'000'000'000);
    finder.AddMatch(0.9f, a, b, true);
    finder.AddMatch(0.9f, c, b, true);
    b->CheckState = icsAutoChecked;
    c->CheckState = icsUserChecked;
    // Starting at -1 makes an output that is never written fail the checks below.
    std::int64_t checkedSize = -1, checkedCount = -1, totalSize = -1, totalCount = -1;
    finder.GetStats(checkedSize, checkedCount, totalSize, totalCount);
    // Memberships are counted, not images: b is in the groups of a and c, so three images give
    // four. Its 20 bytes enter both sums twice, and the checked count is b twice plus c once.
    EXPECT_EQ(totalCount, 4);
    EXPECT_EQ(totalSize, 10 + 20 + 5'000'000'000 + 20);
    EXPECT_EQ(checkedCount, 3);
    EXPECT_EQ(checkedSize, 20 + 5'000'000'000 + 20);
    EXPECT_TRUE(finder.HasUserCheckedImages());
    // Now b and c are both checked automatically, which does not count as a choice of the user.
    c->CheckState = icsAutoChecked;
    EXPECT_FALSE(finder.HasUserCheckedImages());
}

struct TFolderCase
{
    const char* Name;
    const char* Path;
    std::int32_t Index;      // FolderIndex of Path
    // Kept apart from Index because the two lookups can settle on different entries of the list.
    bool InSelfScanDisabled; // IsInFlaggedFolder(Path, 1)
};

class FolderTest : public ::testing::TestWithParam<TFolderCase>
{
protected:
    void SetUp() override
    {
        // The order matters: /data/ stands before the folder nested in it, so it is the first
        // match for paths in both. The last entry has no closing slash on purpose.
        m_finder.Folders = {
            {QStringLiteral("/data/"), 0},
            {QStringLiteral("/data/Photos/"), FolderFlagDisableSelfScan},
            {QStringLiteral("/other"), FolderFlagDisableSelfScan | FolderFlagExcludeFromAutoCheck}};
    }
    TPyxFinder m_finder;
};

TEST_P(FolderTest, WholeFolderNamesCaseSensitive)
{
    const TFolderCase& c = GetParam();
    EXPECT_EQ(m_finder.FolderIndex(QString::fromUtf8(c.Path)), c.Index);
    // For /data/Photos/a.jpg the index is 0, an entry without flags, yet the answer is true: the
    // flag test also takes later entries that contain the path into account.
    EXPECT_EQ(m_finder.IsInFlaggedFolder(QString::fromUtf8(c.Path), 1), c.InSelfScanDisabled);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderTest,
    ::testing::Values(TFolderCase{"first_prefix_wins", "/data/Photos/a.jpg", 0, true},
                      TFolderCase{"direct_member", "/data/a.jpg", 0, false},
                      TFolderCase{"sibling_with_longer_name", "/data/Photos2/a.jpg", 0, false},
                      TFolderCase{"other_case_is_another_folder", "/data/photos/a.jpg", 0, false},
                      TFolderCase{"entry_without_slash_is_whole_name", "/other2/a.jpg", -1, false},
                      TFolderCase{"entry_without_slash_contains", "/other/x/a.jpg", 2, true},
                      TFolderCase{"outside", "/elsewhere/a.jpg", -1, false},
                      // A folder's own path without its slash lies in the folder.
                      TFolderCase{"folder_itself_without_its_slash", "/data/Photos", 0, true},
                      TFolderCase{"data_in_upper_case", "/DATA/a.jpg", -1, false}),
    CaseName);

TEST(IsInFlaggedFolder, UnflaggedListAndBadBitsAreFalse)
{
    TPyxFinder finder;
    finder.Folders = {{QStringLiteral("/data/"), 0}};
    EXPECT_FALSE(finder.IsInFlaggedFolder(QStringLiteral("/data/a.jpg"), 0));
    EXPECT_FALSE(finder.IsInFlaggedFolder(QStringLiteral("/data/a.jpg"), 1));
    // Only the highest of 32 bits is set, so bit number 31 is the last that can answer true. For
    // 32 and -1 a shift of a 32-bit value is undefined in C++, so the number has to be checked
    // before any shift.
    finder.Folders[0].Flags = 0x80000000u;
    EXPECT_TRUE(finder.IsInFlaggedFolder(QStringLiteral("/data/a.jpg"), 31));
    EXPECT_FALSE(finder.IsInFlaggedFolder(QStringLiteral("/data/a.jpg"), 32));
    EXPECT_FALSE(finder.IsInFlaggedFolder(QStringLiteral("/data/a.jpg"), -1));
}

TEST(Clear, EmptiesListsButKeepsProgressAndModes)
{
    TPyxFinder finder;
    finder.Folders = {{QStringLiteral("/data/"), 0}};
    finder.SearchImages = {QStringLiteral("/s.jpg")};
    TPyxImage* a = AddImage(finder, QStringLiteral("/p/a.jpg"));
    TPyxImage* b = AddImage(finder, QStringLiteral("/p/b.jpg"));
    finder.AddMatch(0.9f, a, b, false);
    finder.AddLightroomFile(QStringLiteral("/l/a.jpg"));
    finder.LightroomMode = finder.ImageSearchMode = true;
    finder.Phase = spDone;
    {
        // The failure lists are globals, not members of the finder. The inner scope gives the lock
        // back before Clear empties the same lists.
        std::scoped_lock lock(FailureListLock);
        CorruptFiles = {QStringLiteral("/bad.jpg")};
        AccessDeniedFiles = {QStringLiteral("/locked.jpg")};
    }
    finder.Clear();
    EXPECT_TRUE(finder.Folders.empty());
    EXPECT_TRUE(finder.SearchImages.isEmpty());
    EXPECT_TRUE(finder.Images.empty());
    EXPECT_TRUE(finder.Groups.empty());
    EXPECT_TRUE(finder.LightroomFiles.isEmpty());
    // This mode goes together with its file list, while ImageSearchMode and Phase survive. A
    // caller that wants those two fresh has to set them itself.
    EXPECT_FALSE(finder.LightroomMode);
    EXPECT_TRUE(finder.ImageSearchMode);
    EXPECT_EQ(finder.Phase.load(), spDone);
    EXPECT_TRUE(CorruptFiles.isEmpty());
    EXPECT_TRUE(AccessDeniedFiles.isEmpty());
}

TEST(LightroomFiles, SortedWithoutCaseDroppingOnlyExactRepeats)
{
    TPyxFinder finder;
    for (const char* name : {"/p/b.jpg", "/p/A.jpg", "/p/a2.jpg", "/p/b.jpg", "/p/B.jpg"})
        finder.AddLightroomFile(QString::fromUtf8(name));
    // Without case, A.jpg comes before a2.jpg because the dot sorts before the digit. B.jpg and
    // b.jpg are then equal, and the exact comparison puts the capital first. Five names give four
    // entries, as only the second /p/b.jpg is an exact repeat.
    EXPECT_EQ(finder.LightroomFiles, (QStringList{"/p/A.jpg", "/p/a2.jpg", "/p/B.jpg", "/p/b.jpg"}));
}

class CheckCacheWritableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<TSettings>();
        // The global only borrows the object that m_settings owns, so TearDown has to reset it
        // before the fixture is destroyed.
        Settings = m_settings.get();
        Settings->CacheFolder = m_dir.path() + QLatin1Char('/');
        Settings->PrecisionLevel = plHigh;
        // The hook collects the texts in place of a dialog. It captures this, so it must be taken
        // out again before the fixture goes.
        SetMessageBoxHook([this](TMessageBoxKind, const QString&, const QString& text, QObject*) {
            m_messages << text;
            return false;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        Settings = nullptr;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<TSettings> m_settings;
    QStringList m_messages;
};

TEST_F(CheckCacheWritableTest, CreatesTheIndexFileOfThePrecisionLevel)
{
    EXPECT_TRUE(CheckCacheWritable(QStringLiteral("holiday")));
    // The 2 in the name belongs to plHigh, chosen in SetUp.
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/holiday_2.idx")));
    EXPECT_TRUE(m_messages.isEmpty());
    // An existing file is opened, not emptied.
    QFile file(m_dir.path() + QStringLiteral("/holiday_2.idx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345678");
    // Closing writes out the buffered bytes. Without it the size read below could still be 0.
    file.close();
    EXPECT_TRUE(CheckCacheWritable(QStringLiteral("holiday")));
    EXPECT_EQ(QFileInfo(file.fileName()).size(), 8);
}

TEST_F(CheckCacheWritableTest, RefusesMissingFolderBadNamesAndACacheInUse)
{
    // The folder is not created on demand: opening the file fails with the system's error 2, no
    // such file or directory, which the message shows as 0x02.
    Settings->CacheFolder = m_dir.path() + QStringLiteral("/missing/");
    EXPECT_FALSE(CheckCacheWritable(QStringLiteral("holiday")));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Cannot create cache: \r\n") + m_dir.path() +
                                         QStringLiteral("/missing/holiday_2.idx\r\n")));
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("\r\n\r\nError : 0x02 - ")));

    Settings->CacheFolder = m_dir.path() + QLatin1Char('/');
    EXPECT_FALSE(CheckCacheWritable(QStringLiteral("../escape")));
    // With the name taken as a path, the file would have landed beside the temporary folder.
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/../escape_2.idx")));

    // Creates the index file, as the open below does not. The flock that follows also proves that
    // this call left no lock behind.
    ASSERT_TRUE(CheckCacheWritable(QStringLiteral("busy")));
    const int fd =
        ::open(QFile::encodeName(m_dir.path() + QStringLiteral("/busy_2.idx")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file description, so a second open conflicts with it even within
    // one process, and no helper process is needed.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(CheckCacheWritable(QStringLiteral("busy")));
    ::close(fd);
    // Closing the only descriptor dropped the lock, so the same cache can be used again.
    EXPECT_TRUE(CheckCacheWritable(QStringLiteral("busy")));
}
