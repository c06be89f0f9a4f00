// Matches recorded in row order: the same files give the same groups on any number of workers.
#include "core/orderedmatches.h"

#include "core/apptexts.h"
#include "core/commandline.h"
#include "core/comparer.h"
#include "core/threadpool.h"
#include "scan_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

// Grey blocks of a fixed random pattern, 16 x 16 blocks of side pixels each.
struct TBlocks
{
    std::vector<double> Values;
};

TBlocks RandomBlocks(std::mt19937& random)
{
    std::uniform_real_distribution<double> grey(20.0, 235.0);
    TBlocks blocks;
    blocks.Values.resize(16 * 16);
    for (double& value : blocks.Values)
        value = grey(random);
    return blocks;
}

void SaveBlocks(const QString& fileName, const TBlocks& a, const TBlocks& b, double t, int side)
{
    QImage image(16 * side, 16 * side, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::size_t k = std::size_t(y * 16 + x);
            const int grey = int(std::lround((1.0 - t) * a.Values[k] + t * b.Values[k]));
            painter.fillRect(x * side, y * side, side, side, QColor(grey, grey, grey));
        }
    painter.end();
    QDir().mkpath(QFileInfo(fileName).path());
    ASSERT_TRUE(image.save(fileName, "PNG")) << fileName.toStdString();
}

// Enough fillers that the first rows of a folder scan are long enough to go to the pool one
// by one, so that the rows of the look-alikes run on different workers at once.
constexpr int FillerCount = 4200;

// Chains of look-alikes, each picture a step of a blend from one random pattern to the next:
// near steps match, far ones do not, and the steps around each shared pattern match pictures
// of both chains, so which group such a picture joins depends on the order the matches are
// recorded in. Their names are shuffled, so list order is not chain order. Behind them, in
// "z/", random patterns that match nothing.
void MakeChainTree(const TScanTree& tree)
{
    std::mt19937 random(20240613);
    std::vector<TBlocks> anchors;
    for (int i = 0; i < 4; ++i)
        anchors.push_back(RandomBlocks(random));
    std::vector<int> order(33);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::shuffle(order.begin(), order.end(), random);
    int made = 0;
    for (std::size_t chain = 0; chain + 1 < anchors.size(); ++chain)
        for (int step = 0; step < 11; ++step)
            SaveBlocks(
                tree.Path(
                    QStringLiteral("a/look_%1.png").arg(order[std::size_t(made++)], 2, 10, QLatin1Char('0'))),
                anchors[chain], anchors[chain + 1], step / 10.0, 8);
    for (int i = 0; i < FillerCount; ++i) {
        const TBlocks noise = RandomBlocks(random);
        SaveBlocks(tree.Path(QStringLiteral("z/filler_%1.png").arg(i, 4, 10, QLatin1Char('0'))), noise, noise,
                   0.0, 2);
    }
}

enum TRunKind
{
    rkFolderScan,
    rkImageSearch,
    rkCommandLine,
};

struct TOrderCase
{
    const char* Name;
    TRunKind Kind;
    float Similarity;
};

const TOrderCase OrderCases[] = {
    {"folder_scan_at_95", rkFolderScan, 95.0f},
    {"folder_scan_at_85", rkFolderScan, 85.0f},
    {"image_search_at_95", rkImageSearch, 95.0f},
    {"command_line_at_95", rkCommandLine, 95.0f},
};

class OrderedMatchesTest : public TScanFixture, public ::testing::WithParamInterface<TOrderCase>
{
protected:
    void TearDown() override
    {
        TThreadPool::WorkerCountOverride = 0;
        CommandLineMode = false;
        TScanFixture::TearDown();
    }

    // Every group in list order with its number, and every member in group order with the
    // similarity it entered with, to the last bit.
    QString Dump() const
    {
        QString out;
        for (const auto& group : Finder->Groups) {
            out += QStringLiteral("group %1\n").arg(group->ID);
            for (const TPyxImage* image : *group)
                out += QStringLiteral("  %1 %2\n")
                           .arg(Relative(image->FullName()))
                           .arg(double(Finder->MemberSimilarity(*group, *image)), 0, 'g', 9);
        }
        return out;
    }

    // One run; its groups, and for the command line its findings file too.
    QString RunOnce(const TOrderCase& c)
    {
        if (c.Kind == rkCommandLine) {
            Finder->SourceListFile = tree.Path(QStringLiteral("all.lst"));
            Finder->OutputFile = tree.Path(QStringLiteral("out.txt"));
            QFile::remove(Finder->OutputFile);
            Finder->RunCommandLine(tree.Path(QStringLiteral("c")));
            QFile findings(Finder->OutputFile);
            EXPECT_TRUE(findings.open(QIODevice::ReadOnly));
            return Dump() + QString::fromUtf8(findings.readAll());
        }
        EXPECT_TRUE(RunScan(QStringLiteral("order_cache")));
        EXPECT_TRUE(CorruptFiles.isEmpty());
        return Dump() + QString::fromUtf8(FindingsText(Finder->Groups));
    }

    // How many pictures match members of two different groups: where there are none, the
    // order of recording could not change the groups.
    int PicturesMatchingTwoGroups() const
    {
        const float threshold = SimilarityThreshold(Settings->Similarity);
        const TVariantPairs pairs = VariantPairsFromSettings();
        const TPyxImageList& images = Finder->SourceImages.empty() ? Finder->Images : Finder->SourceImages;
        int count = 0;
        for (const auto& image : images) {
            std::set<const TPyxGroup*> groups;
            for (const auto& group : Finder->Groups)
                for (const TPyxImage* member : *group)
                    if (member != image.get() && MatchImages(*image, *member, threshold, pairs) >= threshold)
                        groups.insert(group.get());
            if (groups.size() >= 2)
                ++count;
        }
        return count;
    }
};

TEST_P(OrderedMatchesTest, SameFilesGiveTheSameGroupsOnOneWorkerAndOnThirty)
{
    const TOrderCase& c = GetParam();
    MakeChainTree(tree);
    Settings->Similarity = c.Similarity;
    Settings->Rotate90 = Settings->Rotate180 = Settings->Rotate270 = false;
    Settings->FlipHorizontal = Settings->FlipVertical = Settings->AutoCrop = false;
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("z/"));
    if (c.Kind == rkImageSearch) {
        Finder->ImageSearchMode = true;
        for (const char* name : {"a/look_03.png", "a/look_17.png", "a/look_08.png", "a/look_29.png",
                                 "a/look_12.png", "a/look_21.png"})
            Finder->SearchImages.append(tree.Path(QString::fromUtf8(name)));
    }
    if (c.Kind == rkCommandLine) {
        CommandLineMode = true;
        QStringList lines;
        for (const QString& folder : {QStringLiteral("a"), QStringLiteral("z")})
            for (const QString& name : QDir(tree.Path(folder)).entryList(QDir::Files, QDir::Name))
                lines.append(tree.Path(folder + QLatin1Char('/') + name));
        tree.File(QStringLiteral("all.lst"), lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }

    QString first;
    for (const std::int32_t workers : {1, 30}) {
        TThreadPool::WorkerCountOverride = workers;
        for (int run = 0; run < 10; ++run) {
            const QString result = RunOnce(c);
            if (first.isEmpty()) {
                first = result;
                ASSERT_GE(Finder->Groups.size(), 2u) << result.toStdString();
                ASSERT_GE(PicturesMatchingTwoGroups(), 1) << result.toStdString();
            } else {
                ASSERT_EQ(result, first) << "run " << run << " on " << workers << " workers";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, OrderedMatchesTest, ::testing::ValuesIn(OrderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
