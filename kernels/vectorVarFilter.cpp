// vectorVarFilter: K series run at once, each a constant plus L lags of K x K blocks
// applied to the rows of K driving series and to the rows of the recursion's own output.
//
// Call form:  s = vectorVarFilter(x, c, A, B, presampleLength, K, unused, L, unused, s0)
//   x is M x N; A and B hold L blocks of K*K coefficients; s is M x N with columns
//   K .. N-1 left 0. Inputs 7 and 9 are counted, not read.
#include "vectorVarFilter.h"
#include "kernelEntry.h"

#include <cstddef>

// Adds one kind of lag term to row t of the output's K series, lag ascending, within a
// lag series k ascending, within it series l ascending:
//   s[t + k*M] = s[t + k*M] + lagged[(t-1-j) + l*M] * blocks[j*K*K + k*K + l]
// (lagged is x for the driving block, s itself for the own-lag block). Every offset is a
// ptrdiff_t product: a block holds K*K coefficients and the row of series k within it
// starts at k*K, both past 2^31 from K = 46342 on, and column l starts at l*M.
static void addLagTerms(double *s, const double *lagged, const double *blocks, int t,
                        std::ptrdiff_t rows, std::ptrdiff_t series, int L)
{
    const std::ptrdiff_t blockSize = series * series;
    for (int j = 0; j < L; ++j) {
        const double *row = lagged + (t - 1 - j); // row t-1-j of series 0
        for (std::ptrdiff_t k = 0; k < series; ++k) {
            const double *coefficients = blocks + j * blockSize + k * series; // row k of block j
            double *slot = s + t + k * rows;
            for (std::ptrdiff_t l = 0; l < series; ++l) *slot = *slot + row[l * rows] * coefficients[l];
        }
    }
}

extern "C" void vectorVarFilterKernel(const double *x, const double *c, const double *A,
                                      const double *B, int m, int M, int K, int L,
                                      const double *s0, double *s)
{
    // No series: nothing is written. The lag loops below would still run L times a row
    // with nothing inside, and the entry leaves L unchecked when K is 0 or below.
    if (K <= 0) return;
    const std::ptrdiff_t rows = M;
    const std::ptrdiff_t series = K;
    for (std::ptrdiff_t k = 0; k < series; ++k)
        for (int i = 0; i < m; ++i) s[i + k * rows] = s0[k]; // pre-sample of series k
    for (int t = m; t < M; ++t) {
        for (std::ptrdiff_t k = 0; k < series; ++k) s[t + k * rows] = c[k];
        addLagTerms(s, x, A, t, rows, series, L); // driving block: lag j+1 of series l into series k
        addLagTerms(s, s, B, t, rows, series, L); // own-lag block: the output's earlier rows
    }
}

// L * K * K coefficients (exact: at most (2^31)^3 < 2^64).
static kernelEntry::Count blockCoefficientCount(int L, int K)
{
    const kernelEntry::Count series = static_cast<kernelEntry::Count>(K);
    return static_cast<kernelEntry::Count>(L) * series * series;
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 10, "Ten inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;

    int m, K, L;
    if (!readIntegerInput(prhs[4], "presampleLength", &m) || !readIntegerInput(prhs[5], "K", &K) ||
        !readIntegerInput(prhs[7], "L", &L))
        return;
    int M;
    if (!requireIntSize(mxGetM(prhs[0]), "The row count of x", &M)) return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    // With K of 0 or below no series is written and nothing is read.
    if (!requirePresampleNotNegative(m) ||
        !requireWithinElements(m, "presampleLength", mxGetM(prhs[0]), "a column of x"))
        return;
    if (K > 0) {
        if (static_cast<std::size_t>(K) > mxGetN(prhs[0])) {
            refuse("K (%d) must not exceed the %" PRIu64 " columns of x.", K,
                   static_cast<Count>(mxGetN(prhs[0])));
            return;
        }
        if (m > 0 && !requireElements(prhs[9], static_cast<Count>(K), "s0")) return;
        if (M > m) { // some row is computed: constants, lags, blocks
            if (!requireElements(prhs[1], static_cast<Count>(K), "c") ||
                !requireOrderWithinPresample(L, "L", m))
                return;
            // x is read in its first K columns at lags, when there are lags.
            if (L > 0 && (!requireElements(prhs[0], static_cast<Count>(K) * static_cast<Count>(M), "x") ||
                          !requireElements(prhs[2], blockCoefficientCount(L, K), "A") ||
                          !requireElements(prhs[3], blockCoefficientCount(L, K), "B")))
                return;
        }
    }

    const double *x = mxGetPr(prhs[0]);
    const double *c = mxGetPr(prhs[1]);
    const double *A = mxGetPr(prhs[2]);
    const double *B = mxGetPr(prhs[3]);
    const double *s0 = mxGetPr(prhs[9]);
    plhs[0] = createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    vectorVarFilterKernel(x, c, A, B, m, M, K, L, s0, mxGetPr(plhs[0]));
}
