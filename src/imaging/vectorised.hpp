#pragma once
// Hot pixel loops are compiled twice, for AVX2 and for the x86-64 baseline,
// and the loader picks the one the processor runs: the baseline alone has no
// 32-bit vector multiply, which makes the filter sums several times slower.
// AVX2 alone, without FMA: fused multiply-adds would round differently from
// the baseline clone, and the float results must not depend on the processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VB_VECTORISED __attribute__((target_clones("avx2", "default")))
#else
#define VB_VECTORISED
#endif
