// Content hashes: published check values, chaining, and the two CRC-32C routines agreeing.
#include "core/contenthash.h"
#include "core/cpufeatures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds a routine as a pointer next to whether this processor can run it, so the instruction
// version can be listed everywhere without being called.
struct TCrcRoutineRow
{
    const char* Name;
    TCrc32cRoutine Routine;
    bool Available;
};

std::vector<TCrcRoutineRow> CrcRoutines()
{
    return {{"table", &CRC32CSoftware, true}, {"instruction", &CRC32CHardware, CpuHasSse42()}};
}

class CrcRoutineTest : public ::testing::TestWithParam<TCrcRoutineRow>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the instruction routine is never
        // reached on a processor without SSE4.2.
        if (!GetParam().Available)
            GTEST_SKIP() << "the processor lacks SSE4.2";
    }
    std::uint32_t Crc(std::uint32_t previous, const void* data, std::size_t length) const
    {
        return GetParam().Routine(previous, data, length);
    }
};

struct TCrcVector
{
    const char* Name;
    std::vector<std::uint8_t> Data;
    std::uint32_t Expected;
};

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    // Iterators do not convert to bytes, so the braces pick the range constructor. The string's
    // closing zero is not copied.
    return {text.begin(), text.end()};
}

// Ramp(0, 1) gives 0 to 31 and Ramp(31, -1) gives 31 down to 0.
std::vector<std::uint8_t> Ramp(int first, int step)
{
    std::vector<std::uint8_t> data(32);
    for (int i = 0; i < 32; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(first + step * i);
    return data;
}

// The check value and the four 32-byte vectors of the iSCSI CRC-32C definition.
const std::vector<TCrcVector>& CrcVectors()
{
    static const std::vector<TCrcVector> vectors = {
        {"digits 1 to 9", Bytes("123456789"), 0xE3069283u},
        {"32 zero bytes", std::vector<std::uint8_t>(32, 0x00), 0x8A9136AAu},
        {"32 bytes 0xFF", std::vector<std::uint8_t>(32, 0xFF), 0x62A8AB43u},
        {"32 ascending bytes", Ramp(0, 1), 0x46DD794Eu},
        {"32 descending bytes", Ramp(31, -1), 0x113FDB5Cu},
    };
    return vectors;
}

TEST_P(CrcRoutineTest, PublishedVectors)
{
    for (const TCrcVector& v : CrcVectors())
        EXPECT_EQ(Crc(0, v.Data.data(), v.Data.size()), v.Expected) << v.Name;
}

TEST_P(CrcRoutineTest, ChainingContinuesAsOneBuffer)
{
    const std::string digits = "123456789";
    // The result of one call goes in as previous for the next: "1234" and then "56789" must give
    // the value of the whole string, so callers never undo a final complement.
    const std::uint32_t first = Crc(0, digits.data(), 4);
    EXPECT_EQ(Crc(first, digits.data() + 4, 5), 0xE3069283u);
}

TEST_P(CrcRoutineTest, EmptyInputReturnsPreviousUncomplemented)
{
    const std::uint8_t byte = 0x5A;
    for (const std::uint32_t previous : {0u, 0x8000u, 0xFFFFFFFFu, 0x12345678u}) {
        EXPECT_EQ(Crc(previous, &byte, 0), previous);
        // A null pointer counts as empty input whatever the length says, so the 17 must not lead
        // to a read.
        EXPECT_EQ(Crc(previous, nullptr, 17), previous);
    }
}

TEST_P(CrcRoutineTest, PiecewiseOverAMegabyteEqualsOneCall)
{
    // The 13 extra bytes leave a tail that is no multiple of 8, 4 or 2.
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(1048576 + 13);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    const std::uint32_t whole = Crc(0x8000, data.data(), data.size());
    std::uint32_t chained = 0x8000;
    std::size_t at = 0;
    while (at < data.size()) {
        // Pieces are 1 to 70000 bytes long, so later ones start at arbitrary offsets; the minimum
        // cuts the last one to what is left.
        const std::size_t piece = std::min<std::size_t>(data.size() - at, 1 + random() % 70000);
        chained = Crc(chained, data.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(chained, whole);
}

INSTANTIATE_TEST_SUITE_P(Routines, CrcRoutineTest, ::testing::ValuesIn(CrcRoutines()), CaseName);

// Every length up to a few KiB at every start alignment, with random seeds: the two
// routines must agree bit for bit, through their byte, 2-, 4- and 8-byte paths alike.
TEST(Crc32cRoutines, AgreeOnEveryLengthAndAlignment)
{
    if (!CpuHasSse42())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    std::mt19937 random(42);
    // The farthest read ends at 7 + 4096 = 4103, within the 4112 bytes. Eight successive starts
    // cover all alignments to 8, wherever the vector's memory begins.
    std::vector<std::uint8_t> data(4096 + 16);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    for (std::size_t length = 0; length <= 4096; ++length)
        for (std::size_t start = 0; start < 8; ++start) {
            const std::uint32_t previous = random();
            const std::uint8_t* p = data.data() + start;
            ASSERT_EQ(CRC32CSoftware(previous, p, length), CRC32CHardware(previous, p, length))
                << "length " << length << " start " << start;
        }
}

TEST(Crc32cRoutines, ChosenRoutineFollowsTheProcessor)
{
    // CRC32C is itself a function pointer, so this compares addresses and not results.
    EXPECT_EQ(CRC32C, CpuHasSse42() ? &CRC32CHardware : &CRC32CSoftware);
}

TEST(Crc32cRoutines, TablesFollowThePolynomial)
{
    EXPECT_EQ(CRC32CTables[0][0], 0u);
    // Entry 128 is the reflected polynomial itself: seven shifts bring the single set bit down to
    // bit 0, and the eighth shifts it out and applies the polynomial.
    EXPECT_EQ(CRC32CTables[0][128], 0x82F63B78u);
    // Table k advances table k-1 by one zero byte.
    for (int k = 1; k < 8; ++k)
        for (int n = 0; n < 256; ++n) {
            // One zero byte moves the value down by eight bits and folds the byte shifted out back
            // in through table 0. This relation is what lets several bytes be looked up at once.
            const std::uint32_t t = CRC32CTables[k - 1][n];
            ASSERT_EQ(CRC32CTables[k][n], (t >> 8) ^ CRC32CTables[0][t & 0xFF]) << k << " " << n;
        }
}

struct TMurmurVector
{
    const char* Name;
    // A std::string carries its own length, so inputs made of zero bytes keep their size; a plain
    // literal would be cut at the first zero.
    std::string Data;
    std::uint32_t Seed;
    std::uint32_t Expected;
};

// Published MurmurHash3 x86_32 values: every tail length, seeds that exercise the final mix.
const TMurmurVector MurmurVectors[] = {
    {"empty, seed 0", "", 0, 0},
    {"empty, seed 1", "", 1, 0x514E28B7u},
    {"empty, seed all ones", "", 0xFFFFFFFFu, 0x81F16F39u},
    {"four 0xFF bytes", "\xff\xff\xff\xff", 0, 0x76293B50u},
    {"one block", "!Ce\x87", 0, 0xF55B516Bu},
    {"one block, seeded", "!Ce\x87", 0x5082EDEEu, 0x2362F9DEu},
    {"tail of three", "!Ce", 0, 0x7E4A8634u},
    {"tail of two", "!C", 0, 0xA0F7B07Au},
    {"tail of one", "!", 0, 0x72661CF4u},
    {"four zero bytes", std::string(4, '\0'), 0, 0x2362F9DEu},
    {"three zero bytes", std::string(3, '\0'), 0, 0x85F0B427u},
    {"one zero byte", std::string(1, '\0'), 0, 0x514E28B7u},
    {"abc", "abc", 0, 0xB3DD93FAu},
    {"abc, seeded", "abc", 0x9747B28Cu, 0xC84A62DDu},
    {"aaaa, seeded", "aaaa", 0x9747B28Cu, 0x5A97808Au},
    {"Hello, world!", "Hello, world!", 0x9747B28Cu, 0x24884CBAu},
    {"quick brown fox", "The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
};

TEST(MurmurHash3, PublishedVectors)
{
    for (const TMurmurVector& v : MurmurVectors)
        EXPECT_EQ(MurmurHash3_x86_32(v.Data.data(), static_cast<std::uint32_t>(v.Data.size()), v.Seed),
                  v.Expected)
            << v.Name;
}

TEST(MurmurHash3, DoesNotDependOnStartAlignment)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> data(600 + 8);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    for (std::uint32_t length = 0; length <= 600; ++length) {
        // The hash from the start of the buffer is the reference for the seven shifted copies of
        // the same bytes.
        const std::uint32_t aligned = MurmurHash3_x86_32(data.data(), length, 0x8000);
        for (std::size_t start = 1; start < 8; ++start) {
            // The copy is surrounded by zeros while the original is followed by random bytes, so a
            // read past the length would tend to show as a different hash. The largest shift ends
            // at 7 + 600 = 607 of 608 bytes.
            std::vector<std::uint8_t> moved(data.size());
            std::memcpy(moved.data() + start, data.data(), length);
            ASSERT_EQ(MurmurHash3_x86_32(moved.data() + start, length, 0x8000), aligned)
                << length << " " << start;
        }
    }
}

} // namespace
