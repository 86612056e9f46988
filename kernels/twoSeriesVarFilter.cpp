// twoSeriesVarFilter: series s from a constant, weighted lags of two driving series a and
// b and weighted lags of s itself, with a back-cast pre-sample.
//
// Call form:  s = twoSeriesVarFilter(a, b, coefficientVector, backcast, p, o, q,
//                                    presampleLength, seriesEnd)
//   s has the shape of a; elements from seriesEnd on are 0.
#include "twoSeriesVarFilter.h"
#include "kernelEntry.h"

extern "C" void twoSeriesVarFilterKernel(const double *a, const double *b, const double *c, int p,
                                         int o, int q, int presampleLength, int seriesEnd,
                                         const double *backcast, double *s)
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
        for (int i = 0; i < p; ++i) s[t] = s[t] + aLagCoefficients[i] * a[t - 1 - i];
        for (int i = 0; i < o; ++i) s[t] = s[t] + bLagCoefficients[i] * b[t - 1 - i];
        for (int j = 0; j < q; ++j) s[t] = s[t] + outputLagCoefficients[j] * s[t - 1 - j];
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 9, "Nine inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;

    int p, o, q, m, T;
    if (!readThreeBlockIntegers(prhs + 4, &p, &o, &q, &m, &T)) return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    const Count n = elementCount(prhs[0]); // elements of a and of s
    const bool steps = T > m;                    // some step is computed
    const LagBlock blocks[] = {{p, "p"}, {o, "o"}, {q, "q"}};
    if (!requireRecursionContract(m, T, n, "the output", blocks)) return;
    if (!requireElements(prhs[0], steps && p > 0 ? laggedSeriesLength(T) : 0, "a") ||
        !requireElements(prhs[1], steps && o > 0 ? laggedSeriesLength(T) : 0, "b") ||
        !requireElements(prhs[2], steps ? coefficientCount(blocks) : 0, "coefficientVector") ||
        !requireBackcast(prhs[3], m))
        return;

    const double *a = mxGetPr(prhs[0]);
    const double *b = mxGetPr(prhs[1]);
    const double *c = mxGetPr(prhs[2]);
    const double *backcast = mxGetPr(prhs[3]);
    plhs[0] = createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    twoSeriesVarFilterKernel(a, b, c, blockOrder(p), blockOrder(o), blockOrder(q), m, T, backcast,
                             mxGetPr(plhs[0]));
}
