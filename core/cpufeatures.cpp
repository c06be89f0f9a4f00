// Processor vector features, detected once at start-up so hot routines can pick their form.
#include "core/cpufeatures.h"

namespace {

struct TCpuFeatures
{
    bool Sse3 = false;
    bool Ssse3 = false;
    bool Sse42 = false;
    bool Popcnt = false;
    bool Avx2 = false;
};

TCpuFeatures DetectCpuFeatures()
{
    TCpuFeatures features;
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    features.Sse3 = __builtin_cpu_supports("sse3") != 0;
    features.Ssse3 = __builtin_cpu_supports("ssse3") != 0;
    features.Sse42 = __builtin_cpu_supports("sse4.2") != 0;
    features.Popcnt = __builtin_cpu_supports("popcnt") != 0;
    // The compiler's run-time library counts AVX2 only where the system saves the wide registers.
    features.Avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
    return features;
}

// Other units choose their routines from static initialisers, whose order across files is
// unspecified; a function-local constant is filled on the first such call, whoever makes it.
const TCpuFeatures& CpuFeatures()
{
    static const TCpuFeatures features = DetectCpuFeatures();
    return features;
}

} // namespace

bool CpuHasSse3()
{
    return CpuFeatures().Sse3;
}
bool CpuHasSsse3()
{
    return CpuFeatures().Ssse3;
}
bool CpuHasSse42()
{
    return CpuFeatures().Sse42;
}
bool CpuHasPopcnt()
{
    return CpuFeatures().Popcnt;
}
bool CpuHasAvx2()
{
    return CpuFeatures().Avx2;
}
