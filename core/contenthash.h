// Content hashes of file chunks: MurmurHash3 x86_32 and chained CRC-32C (Castagnoli).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The published MurmurHash3 x86_32. Pure; any thread.
std::uint32_t MurmurHash3_x86_32(const void* data, std::uint32_t length, std::uint32_t seed);

// CRC-32C continued from previous: 0 gives the standard CRC of the buffer, the CRC of the
// bytes before the buffer continues over both as if they were one, anything else is a seed.
// A null data pointer or a length of 0 returns previous unchanged.
using TCrc32cRoutine = std::uint32_t (*)(std::uint32_t previous, const void* data, std::size_t length);

// Slicing-by-8 over CRC32CTables; runs everywhere.
std::uint32_t CRC32CSoftware(std::uint32_t previous, const void* data, std::size_t length);
// The processor's crc32 instruction; only call it when CpuHasSse42() holds. Same results as
// CRC32CSoftware for every input.
std::uint32_t CRC32CHardware(std::uint32_t previous, const void* data, std::size_t length);

// The routine in use: the instruction form when the processor has SSE4.2, else the table
// form. Chosen before main() runs and never changed afterwards; always call through it.
extern TCrc32cRoutine CRC32C;

// Eight 256-entry tables of the reflected polynomial 0x82F63B78 for slicing by 8; read-only.
using TCrc32cTables = std::array<std::array<std::uint32_t, 256>, 8>;
extern const TCrc32cTables CRC32CTables;
