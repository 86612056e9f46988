// powerVarFilter: series s whose v-th power is a constant plus weighted d-th powers of
// the lags of two driving series a and b plus weighted v-th powers of the lags of s.
//
// Call form:  s = powerVarFilter(a, b, coefficientVector, d, v, unused, p, o, q,
//                                presampleLength, seriesEnd, backcast)
//   s is seriesEnd x 1. Inputs beyond the twelfth are not read; the output count is
//   not examined and only the first output is stored.
#include "powerVarFilter.h"
#include "kernelEntry.h"

#include <cmath>

extern "C" void powerVarFilterKernel(const double *a, const double *b, const double *c,
                                     const double *d, const double *v, int p, int o, int q,
                                     int presampleLength, int seriesEnd, const double *backcast,
                                     double *s)
{
    const int m = presampleLength;
    for (int k = 0; k < m; ++k) s[k] = backcast[0]; // pre-sample: the back-cast value itself
    if (seriesEnd <= m) return; // no step: the coefficients are not read
    // Coefficient blocks start at c + 1, c + 1 + p and c + 1 + p + o: pointer offsets, so
    // that no int sum 1 + p + o + j is formed (p + o + q may pass 2^31 when the
    // coefficients fill gigabytes).
    const double *aLagCoefficients = c + 1;
    const double *bLagCoefficients = aLagCoefficients + p;
    const double *outputLagCoefficients = bLagCoefficients + o;
    for (int t = m; t < seriesEnd; ++t) {
        s[t] = c[0];
        for (int i = 0; i < p; ++i) s[t] = s[t] + aLagCoefficients[i] * std::pow(a[t - 1 - i], d[0]);
        for (int i = 0; i < o; ++i) s[t] = s[t] + bLagCoefficients[i] * std::pow(b[t - 1 - i], d[0]);
        for (int j = 0; j < q; ++j) s[t] = s[t] + outputLagCoefficients[j] * std::pow(s[t - 1 - j], v[0]);
        s[t] = std::pow(s[t], 1.0 / v[0]);
    }
}

extern "C" void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    // Twelve inputs are read; a shorter call is refused before any of them is touched.
    if (nrhs < 12) {
        mexErrMsgTxt("At least twelve inputs required.");
        return;
    }

    int p, o, q, m, T;
    if (!readThreeBlockIntegers(prhs + 6, &p, &o, &q, &m, &T)) return;

    // The caller's contract, as far as the recursion would leave the host's arrays. The
    // output has seriesEnd elements, so the pre-sample must fit in it (and seriesEnd is
    // then not negative).
    const bool steps = T > m; // some step is computed
    if (!requirePresampleNotNegative(m)) return;
    if (m > T) {
        refuse("presampleLength (%d) must not exceed seriesEnd (%d).", m, T);
        return;
    }
    const LagBlock blocks[] = {{p, "p"}, {o, "o"}, {q, "q"}};
    if (steps && !requireOrdersWithinPresample(blocks, m)) return;
    if (!requireElements(prhs[0], steps && p > 0 ? laggedSeriesLength(T) : 0, "a") ||
        !requireElements(prhs[1], steps && o > 0 ? laggedSeriesLength(T) : 0, "b") ||
        !requireElements(prhs[2], steps ? coefficientCount(blocks) : 0, "coefficientVector") ||
        !requireElements(prhs[3], steps && (p > 0 || o > 0) ? 1 : 0, "The exponent d") ||
        !requireElements(prhs[4], steps ? 1 : 0, "The exponent v") ||
        !requireBackcast(prhs[11], m))
        return;

    const double *a = mxGetPr(prhs[0]);
    const double *b = mxGetPr(prhs[1]);
    const double *c = mxGetPr(prhs[2]);
    const double *d = mxGetPr(prhs[3]);
    const double *v = mxGetPr(prhs[4]);
    const double *backcast = mxGetPr(prhs[11]);
    plhs[0] = createZeroOutput(static_cast<std::size_t>(T), 1);
    powerVarFilterKernel(a, b, c, d, v, blockOrder(p), blockOrder(o), blockOrder(q), m, T, backcast,
                         mxGetPr(plhs[0]));
}
