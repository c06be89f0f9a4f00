// Processor vector features, detected once at start-up so hot routines can pick their form.
#pragma once

// Each answer is read once, on first use, and never changes during the run; safe to call
// from any thread.
bool CpuHasSse3();
bool CpuHasSsse3();
bool CpuHasSse42();
bool CpuHasPopcnt();
// AVX2, with the system saving the wide registers.
bool CpuHasAvx2();
