// Broken and hostile image files next to good ones: the scan finishes, lists what it could not
// decode and still finds the good files' groups; a decode that runs too long is stopped.
#include "platform/imageloader.h"
#include "scan_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

std::uint32_t Crc32(const char* data, qsizetype size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= std::uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBe32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

void PutBe16(QByteArray& bytes, qsizetype at, std::uint16_t value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xFF);
}

void PutLe(QByteArray& bytes, qsizetype at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The file with its declared picture size made huge (and its header checksum still right),
// or a null array for a format this does not know.
QByteArray WithHugeSize(QByteArray bytes, const QString& suffix, std::uint32_t width, std::uint32_t height)
{
    if (suffix == QLatin1String("png") && bytes.size() > 33) {
        PutBe32(bytes, 16, width);
        PutBe32(bytes, 20, height);
        PutBe32(bytes, 29, Crc32(bytes.constData() + 12, 17));
        return bytes;
    }
    if (suffix == QLatin1String("jpg")) {
        for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
            const auto marker = std::uint8_t(bytes[i + 1]);
            if (std::uint8_t(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
                PutBe16(bytes, i + 5, std::uint16_t(std::min<std::uint32_t>(height, 0xFFFF)));
                PutBe16(bytes, i + 7, std::uint16_t(std::min<std::uint32_t>(width, 0xFFFF)));
                return bytes;
            }
        }
        return {};
    }
    if (suffix == QLatin1String("bmp") && bytes.size() > 26) {
        PutLe(bytes, 18, width, 4);
        PutLe(bytes, 22, height, 4);
        return bytes;
    }
    if (suffix == QLatin1String("gif") && bytes.size() > 10) {
        PutLe(bytes, 6, std::min<std::uint32_t>(width, 0xFFFF), 2);
        PutLe(bytes, 8, std::min<std::uint32_t>(height, 0xFFFF), 2);
        return bytes;
    }
    return {};
}

struct TBrokenFile
{
    QString Name;
    QByteArray Bytes;
    // Nothing of the picture can be read back: the scan must list it as corrupt.
    bool Undecodable;
};

// Every way of breaking one good file: cut short, bits flipped (seeded, so a run is
// repeatable), nothing at all, garbage behind the right signature, absurd declared sizes.
QList<TBrokenFile> BreakFile(const QString& stem, const QString& suffix, const QByteArray& good)
{
    QList<TBrokenFile> broken;
    const auto add = [&](const QString& what, const QByteArray& bytes, bool undecodable) {
        broken.append({stem + QLatin1Char('-') + what + QLatin1Char('.') + suffix, bytes, undecodable});
    };
    for (const qsizetype cut : {qsizetype(1), qsizetype(8), qsizetype(16), qsizetype(40)})
        add(QStringLiteral("cut%1").arg(cut), good.left(cut), true);
    for (const int percent : {10, 50, 90, 99})
        add(QStringLiteral("cut%1pc").arg(percent), good.left(good.size() * percent / 100), false);
    std::mt19937 random(std::uint32_t(qHash(stem + suffix)));
    for (int round = 0; round < 32; ++round) {
        QByteArray bytes = good;
        const int flips = 1 + round % 6;
        // The first rounds hit the header, where one bit decides how the rest is read.
        const qsizetype span = round < 8 ? std::min<qsizetype>(bytes.size(), 64) : bytes.size();
        for (int f = 0; f < flips; ++f) {
            const qsizetype at = qsizetype(random() % std::uint32_t(span));
            bytes[at] = char(bytes[at] ^ char(1u << (random() % 8)));
        }
        add(QStringLiteral("flip%1").arg(round), bytes, false);
    }
    QByteArray garbage = good.left(std::min<qsizetype>(good.size(), 12));
    for (qsizetype i = garbage.size(); i < 4096; ++i)
        garbage.append(char(random()));
    add(QStringLiteral("garbage"), garbage, false);
    add(QStringLiteral("zeros"), QByteArray(4096, '\0'), true);
    const std::array<std::pair<std::uint32_t, std::uint32_t>, 4> sizes = {
        {{0x7FFFFFFFu, 0x7FFFFFFFu}, {65535u, 65535u}, {0u, 0u}, {1u, 0xFFFFFFFFu}}};
    for (const auto& [w, h] : sizes) {
        const QByteArray huge = WithHugeSize(good, suffix, w, h);
        // A GIF's screen size is only a hint, and a BMP height of -1 means one row stored top
        // down: decoders may read those pictures anyway.
        const bool readable = suffix == QLatin1String("gif") || h == 0xFFFFFFFFu;
        if (!huge.isNull())
            add(QStringLiteral("huge%1x%2").arg(w).arg(h), huge, !readable);
    }
    return broken;
}

class RobustnessDecodeTest : public TScanFixture
{
protected:
    void TearDown() override
    {
        SetDecodeTimeLimit(DefaultDecodeTimeLimitMs);
        TScanFixture::TearDown();
    }

    QByteArray Bytes(const QString& relative) const
    {
        QFile file(tree.Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(RobustnessDecodeTest, ScanOfBrokenFilesListsThemAndStillGroupsTheGoodOnes)
{
    // Three pictures, each twice in a different form: the groups to find.
    const QString resize = QStringLiteral("-resize");
    tree.Image(QStringLiteral("good/rose.jpg"), {QStringLiteral("rose:"), resize, QStringLiteral("300%")});
    tree.Image(QStringLiteral("good/rose.png"), {QStringLiteral("rose:"), resize, QStringLiteral("300%")});
    tree.Image(QStringLiteral("good/wizard.gif"), {QStringLiteral("wizard:"), resize, QStringLiteral("40%")});
    tree.Image(QStringLiteral("good/wizard.bmp"), {QStringLiteral("wizard:"), resize, QStringLiteral("40%")});
    tree.Image(QStringLiteral("good/granite.png"),
               {QStringLiteral("granite:"), resize, QStringLiteral("200%")});
    tree.Image(QStringLiteral("good/granite.jpg"),
               {QStringLiteral("granite:"), resize, QStringLiteral("200%"), QStringLiteral("-quality"),
                QStringLiteral("95")});
    const QStringList good{QStringLiteral("good/rose.jpg"), QStringLiteral("good/rose.png"),
                           QStringLiteral("good/wizard.gif"), QStringLiteral("good/wizard.bmp"),
                           QStringLiteral("good/granite.png")};
    QList<TBrokenFile> broken;
    for (const QString& name : good) {
        const QFileInfo info(name);
        broken.append(BreakFile(info.completeBaseName() + QLatin1Char('-') + info.suffix(), info.suffix(),
                                Bytes(name)));
    }
    ASSERT_GE(broken.size(), 200);
    for (const TBrokenFile& file : broken)
        tree.File(QStringLiteral("broken/") + file.Name, file.Bytes);
    AddFolder(QString());

    ASSERT_TRUE(RunScan());

    // The good files' groups, whatever the broken ones that still decode joined them with.
    QList<QStringList> goodGroups;
    for (const QStringList& group : Groups()) {
        QStringList members;
        for (const QString& name : group)
            if (name.startsWith(QLatin1String("good/")))
                members.append(name);
        if (!members.isEmpty())
            goodGroups.append(members);
    }
    std::sort(goodGroups.begin(), goodGroups.end());
    EXPECT_EQ(goodGroups,
              (QList<QStringList>{{QStringLiteral("good/granite.jpg"), QStringLiteral("good/granite.png")},
                                  {QStringLiteral("good/rose.jpg"), QStringLiteral("good/rose.png")},
                                  {QStringLiteral("good/wizard.bmp"), QStringLiteral("good/wizard.gif")}}))
        << Show(Groups());

    const QStringList corrupt = Relative(CorruptFiles);
    for (const TBrokenFile& file : broken) {
        const QString name = QStringLiteral("broken/") + file.Name;
        if (file.Undecodable) {
            EXPECT_TRUE(corrupt.contains(name)) << name.toStdString();
        }
    }
    for (const QString& name : corrupt)
        EXPECT_TRUE(name.startsWith(QLatin1String("broken/"))) << name.toStdString();
}

TEST_F(RobustnessDecodeTest, ScanListsADecodeStoppedAtTheLimitAndGoesOn)
{
    tree.Image(QStringLiteral("slow.png"),
               {QStringLiteral("-size"), QStringLiteral("8000x8000"), QStringLiteral("gradient:")});
    tree.Image(QStringLiteral("rose.png"), {QStringLiteral("rose:")});
    tree.Copy(QStringLiteral("rose.png"), QStringLiteral("rose-copy.png"));
    AddFolder(QString());
    // Far below what 64 megapixels take, far above what the rose takes.
    SetDecodeTimeLimit(150);

    ASSERT_TRUE(RunScan());

    EXPECT_EQ(Relative(CorruptFiles), QStringList{QStringLiteral("slow.png")});
    EXPECT_EQ(Groups(), (QList<QStringList>{{QStringLiteral("rose-copy.png"), QStringLiteral("rose.png")}}))
        << Show(Groups());
}

// A picture that is valid but takes long to decode stands for a file built to make a decoder
// loop: with a short budget it is given up, as damaged, and the loader stays usable.
struct TSlowCase
{
    const char* Suffix;
    const char* Size;
};

class DecodeDeadlineTest : public ::testing::TestWithParam<TSlowCase>
{
protected:
    void TearDown() override { SetDecodeTimeLimit(DefaultDecodeTimeLimitMs); }
};

TEST_P(DecodeDeadlineTest, LongDecodeIsStoppedAtTheLimit)
{
    TScanTree tree;
    const QString name = tree.Path(QStringLiteral("slow.") + QString::fromUtf8(GetParam().Suffix));
    QProcess make;
    // Megapixels that compress to little: far more work than a 1 ms budget allows.
    make.start(QStringLiteral("convert"),
               {QStringLiteral("-size"), QString::fromUtf8(GetParam().Size), QStringLiteral("gradient:"),
                QStringLiteral("-compress"), QStringLiteral("zip"), name});
    ASSERT_TRUE(make.waitForFinished(300000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    TImageLoadOptions options;
    options.Width = 64;
    options.Height = 64;
    // The picture itself decodes: a failure below can only be the budget's.
    const TImageLoadResult whole = LoadImage(name, options);
    ASSERT_TRUE(whole.Ok) << whole.Error.toStdString();

    SetDecodeTimeLimit(1);
    const TImageLoadResult slow = LoadImage(name, options);
    EXPECT_FALSE(slow.Ok) << slow.Decoder;
    EXPECT_TRUE(slow.Error.contains(QLatin1String("took longer"))) << slow.Error.toStdString();

    SetDecodeTimeLimit(DefaultDecodeTimeLimitMs);
    const TImageLoadResult rose = LoadImage(TestDataFile("img_rose.bmp"), options);
    EXPECT_TRUE(rose.Ok) << rose.Error.toStdString();
}

// Each case at a size its decoder reads on a stock system: 36 megapixels, the PCX too, now that
// it is read row by row rather than into ImageMagick's capped pixel cache.
INSTANTIATE_TEST_SUITE_P(Decoders, DecodeDeadlineTest,
                         ::testing::Values(TSlowCase{"png", "6000x6000"}, TSlowCase{"tif", "6000x6000"},
                                           TSlowCase{"pcx", "6000x6000"}),
                         [](const auto& info) { return std::string(info.param.Suffix); });

} // namespace
