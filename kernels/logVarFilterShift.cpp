// logVarFilterShift: as logVarFilter, with a shift series x added to the constant at
// every step and each lag of e standardised by the lagged variance itself.
//
// Call form:  h = logVarFilterShift(e, coefficientVector, backcast, p, o, q,
//                                   presampleLength, seriesEnd, x)
//   h has the shape of e; elements from seriesEnd on are 0.
#include "logVarFilterShift.h"
#include "kernelEntry.h"

#include <cmath>

extern "C" void logVarFilterShiftKernel(const double *e, const double *c, int p, int o, int q,
                                        int presampleLength, int seriesEnd,
                                        const double *backcast, double *h, const double *x)
{
    const int m = presampleLength;
    if (m > 0) {
        const double s = backcast[0] * backcast[0]; // pre-sample variance: back-cast squared
        for (int k = 0; k < m; ++k) h[k] = s;
    }
    if (seriesEnd <= m) return; // no step: the coefficients are not read
    // Coefficient blocks start at c + 1, c + 1 + p and c + 1 + p + o: pointer offsets, so
    // that no int sum 1 + p + o + j is formed (p + o + q may pass 2^31 when the
    // coefficients fill gigabytes).
    const double *standardisedCoefficients = c + 1;
    const double *absoluteCoefficients = standardisedCoefficients + p;
    const double *logVarianceCoefficients = absoluteCoefficients + o;
    for (int t = m; t < seriesEnd; ++t) {
        // h[t] holds the running log-variance until the final exponential.
        h[t] = c[0] + x[t];
        for (int i = 0; i < p; ++i)
            h[t] = h[t] + (standardisedCoefficients[i] * e[t - 1 - i]) / h[t - 1 - i];
        for (int i = 0; i < o; ++i)
            h[t] = h[t] + absoluteCoefficients[i] * std::fabs(e[t - 1 - i] / h[t - 1 - i]);
        for (int j = 0; j < q; ++j) h[t] = h[t] + logVarianceCoefficients[j] * std::log(h[t - 1 - j]);
        h[t] = std::exp(h[t]);
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 9, "Nine inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;

    int p, o, q, m, T;
    if (!readThreeBlockIntegers(prhs + 3, &p, &o, &q, &m, &T)) return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    const Count n = elementCount(prhs[0]); // elements of e and of h
    const bool steps = T > m;                    // some step is computed
    const LagBlock blocks[] = {{p, "p"}, {o, "o"}, {q, "q"}};
    if (!requireRecursionContract(m, T, n, "the output", blocks)) return;
    if (!requireElements(prhs[0], steps && (p > 0 || o > 0) ? laggedSeriesLength(T) : 0, "e") ||
        !requireElements(prhs[1], steps ? coefficientCount(blocks) : 0, "coefficientVector") ||
        !requireBackcast(prhs[2], m) ||
        !requireElements(prhs[8], steps ? currentSeriesLength(T) : 0, "x"))
        return;

    const double *e = mxGetPr(prhs[0]);
    const double *c = mxGetPr(prhs[1]);
    const double *backcast = mxGetPr(prhs[2]);
    const double *x = mxGetPr(prhs[8]);
    plhs[0] = createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    logVarFilterShiftKernel(e, c, blockOrder(p), blockOrder(o), blockOrder(q), m, T, backcast,
                            mxGetPr(plhs[0]), x);
}
