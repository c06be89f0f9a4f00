// 128-bit gradient hash of a 9 x 9 grey thumbnail and its bit-difference similarity.
#pragma once

#include <cstdint>
#include <vector>

class QImage;
class TPyxImage;

// Two 64-bit words, low word first. Low: 64 horizontal comparisons (row 0, column 1 vs 0
// in bit 63 ... row 7, column 8 vs 7 in bit 0). High: 56 vertical comparisons in bits
// 55..0 (column 0, row 1 vs 0 in bit 55 ... column 7, row 7 vs 6 in bit 0); bits 63..56
// are always 0. A slot never computed holds two zero words.
struct TGradientHash
{
    std::uint64_t Low = 0;
    std::uint64_t High = 0;
    friend bool operator==(const TGradientHash&, const TGradientHash&) = default;
};

// bitmap: QImage::Format_RGB888, 9 x 9, grey (only the first byte of each pixel is read).
// Returns a zero hash for any other size or format.
TGradientHash GradientHashOf(const QImage& bitmap);
// Fills image.GradientHashes[slot] (slot 0 to 8) from bitmap. False, slot untouched, when
// the slot or bitmap is invalid.
bool ComputeGradientHash(TPyxImage& image, std::int32_t slot, const QImage& bitmap);
// 1 - differing bits / 128, of a's hash in slot a and b's hash in slot b.
float GradientHashSimilarity(const TPyxImage& a, const TPyxImage& b, std::int32_t slotA, std::int32_t slotB);
float GradientHashSimilarity(const TGradientHash& a, const TGradientHash& b);

// Number of differing bits of two hashes, 0 to 128. All routines give the same count for
// every input; the fastest one the processor has is chosen at start-up.
using THammingDistanceRoutine = std::uint8_t (*)(const TGradientHash& a, const TGradientHash& b);

std::uint8_t HammingDistancePopcnt(const TGradientHash& a, const TGradientHash& b);
std::uint8_t HammingDistanceSsse3(const TGradientHash& a, const TGradientHash& b);
std::uint8_t HammingDistanceSwar(const TGradientHash& a, const TGradientHash& b);

struct THammingDistanceRoutineInfo
{
    const char* Name;
    THammingDistanceRoutine Routine;
    bool Available; // the processor can run it
};

const std::vector<THammingDistanceRoutineInfo>& HammingDistanceRoutines();
// The routine chosen at start-up: POPCNT with SSE4.2, else the SSSE3 nibble table with
// SSE3 and SSSE3, else SWAR.
THammingDistanceRoutine HammingDistance128();
