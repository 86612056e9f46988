// vectorVarFilter with K = 46342 series and one lag, for the programs that run it on
// zero-filled host matrices whose pages stay untouched: each K x K block holds K*K =
// 2147580964 coefficients (17.2 GB), and the block rows of the last two series start
// past 2^31 (46340 * 46342 = 2147488280). One row is computed from a pre-sample row,
// and A is passed as B too. A few coefficients are non-zero, among them those of the
// last series, so every term that reaches the output comes from a known element:
//   s(1, k) = c[k] + sum_l x(0, l) A[k*K + l] + sum_l s0[l] A[k*K + l].
// Plain C++ over the host's arrays (no test framework), for the native and the Windows
// case programs alike.
#ifndef SV_TESTS_KERNELS_LARGE_VECTOR_CASE_H
#define SV_TESTS_KERNELS_LARGE_VECTOR_CASE_H

#include <cstddef>
#include <cstdio>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace largeVectorCase {

constexpr std::size_t series = 46342; // K; x is 2 x K, c and s0 K x 1, A K x K
constexpr std::size_t rows = 2;       // M: the pre-sample row and one computed row

struct Coefficient {
    std::size_t k, l; // carries lagged series l into series k
    double value;
};
constexpr Coefficient coefficients[] = {{0, 0, 0.5},       {1, series - 1, 0.25},  {46339, 7, 2.0},
                                        {46340, 3, 0.75},  {series - 1, 0, 1.5},   {series - 1, series - 1, -0.5}};

inline double lagged(std::size_t l) { return static_cast<double>(l % 7 + 1); }       // x(0, l)
inline double constant(std::size_t k) { return static_cast<double>(k % 5) * 0.5; }   // c[k]
inline double presample(std::size_t k) { return static_cast<double>(k % 3 + 1); }    // s0[k]

// Writes the inputs' few non-zero elements: all of x's first row, c and s0, and the
// listed coefficients of A (a handful of pages of its 17.2 GB).
inline void fill(double *x, double *c, double *s0, double *A)
{
    for (std::size_t l = 0; l < series; ++l) {
        x[rows * l] = lagged(l);
        c[l] = constant(l);
        s0[l] = presample(l);
    }
    for (const Coefficient &a : coefficients) A[a.k * series + a.l] = a.value;
}

// The 2 x K output, column-major, accumulated in the recursion's order: c[k], the
// driving terms by series ascending, then the own-lag terms (all exact here).
inline std::vector<double> expected()
{
    std::vector<double> s(rows * series);
    for (std::size_t k = 0; k < series; ++k) {
        s[rows * k] = presample(k);
        s[rows * k + 1] = constant(k);
    }
    for (const Coefficient &a : coefficients) s[rows * a.k + 1] += lagged(a.l) * a.value;
    for (const Coefficient &a : coefficients) s[rows * a.k + 1] += presample(a.l) * a.value;
    return s;
}

#if defined(__linux__)
// Resident memory of this process, in MiB: what shows whether untouched pages stayed so.
inline double residentMiB()
{
    long pages = 0, resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
#endif

} // namespace largeVectorCase

#endif
