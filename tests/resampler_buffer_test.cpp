// Work items reuse one file buffer per thread: what a file decodes to never depends on the
// files read before it on the same thread.
#include "core/pyximage.h"
#include "core/resampler.h"
#include "core/settings.h"
#include "core/signature.h"
#include "tests/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

constexpr int SigSize = 64;

std::unique_ptr<TPyxImage> Preprocessed(const QString& fullName)
{
    auto image = std::make_unique<TPyxImage>(fullName, 0, 0);
    TResampler item(image.get(), SigSize, VariantBit(ivNormal));
    item.Execute();
    return image;
}

class ResamplerBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<TSettings>();
        m_settings->PrecisionLevel = plNormal;
        Settings = m_settings.get();
    }
    void TearDown() override { Settings = nullptr; }

    std::unique_ptr<TSettings> m_settings;
};

} // namespace

TEST_F(ResamplerBufferTest, ASmallFileAfterALargerOneDecodesAsOnAFreshThread)
{
    // A copy of the small picture with junk after its end marker, so the two files differ in
    // size and the larger one leaves its bytes in the buffer the small one then reuses.
    const QString large = TestHomeDir() + QStringLiteral("padded.jpg");
    ASSERT_TRUE(QFile::copy(PrivateTestDataFile("resampler_rose_framed.jpg"), large));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(300000, '\x5a'));
    }
    const QString small = PrivateTestDataFile("resampler_rose.jpg");
    const QString truncated = PrivateTestDataFile("img_truncated.jpg");

    std::unique_ptr<TPyxImage> fresh, freshTruncated;
    std::thread([&] { fresh = Preprocessed(small); }).join();
    std::thread([&] { freshTruncated = Preprocessed(truncated); }).join();
    ASSERT_NE(fresh->Signatures[0], nullptr);

    std::unique_ptr<TPyxImage> reused, reusedTruncated;
    std::thread([&] {
        Preprocessed(large);
        reused = Preprocessed(small);
        Preprocessed(large);
        reusedTruncated = Preprocessed(truncated);
    }).join();
    ASSERT_NE(reused->Signatures[0], nullptr);
    EXPECT_EQ(reused->Signatures[0]->Cells, fresh->Signatures[0]->Cells);
    EXPECT_EQ(reused->GradientHashes[0], fresh->GradientHashes[0]);
    EXPECT_EQ(reused->Width, fresh->Width);
    // A file cut short must still look cut short, not be completed from the last file's bytes.
    EXPECT_EQ(reusedTruncated->Signatures[0] != nullptr && reusedTruncated->Width != 0,
              freshTruncated->Signatures[0] != nullptr && freshTruncated->Width != 0);
}
