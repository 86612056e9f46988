// condVarFilter: variance series h from a constant, weighted squared lags of a driving
// series e and weighted lags of h itself, with a back-cast pre-sample.
//
// Call form:  h = condVarFilter(e, coefficientVector, backcast, p, q, presampleLength, seriesEnd)
//   h has the shape of e; elements from seriesEnd on are 0.
#include "condVarFilter.h"
#include "kernelEntry.h"

#include <cmath>

extern "C" void condVarFilterKernel(const double *e, const double *c, int p, int q,
                                    int presampleLength, int seriesEnd, const double *backcast,
                                    double *h)
{
    const int m = presampleLength;
    for (int k = 0; k < m; ++k) h[k] = backcast[0]; // pre-sample: the back-cast value itself
    if (seriesEnd <= m) return; // no step: the coefficients are not read
    // Coefficient blocks start at c + 1 and c + 1 + p: pointer offsets, so that no int
    // sum 1 + p + j is formed (p + q may pass 2^31 when the coefficients fill gigabytes).
    const double *squaredLagCoefficients = c + 1;
    const double *outputLagCoefficients = squaredLagCoefficients + p;
    for (int t = m; t < seriesEnd; ++t) {
        h[t] = c[0];
        for (int i = 0; i < p; ++i) h[t] = h[t] + squaredLagCoefficients[i] * std::pow(e[t - 1 - i], 2.0);
        for (int j = 0; j < q; ++j) h[t] = h[t] + outputLagCoefficients[j] * h[t - 1 - j];
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 7, "Seven inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;

    int p, q, m, T;
    if (!readIntegerInput(prhs[3], "p", &p) || !readIntegerInput(prhs[4], "q", &q) ||
        !readIntegerInput(prhs[5], "presampleLength", &m) ||
        !readIntegerInput(prhs[6], "seriesEnd", &T))
        return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    const Count n = elementCount(prhs[0]); // elements of e and of h
    const bool steps = T > m;                    // some step is computed
    const LagBlock blocks[] = {{p, "p"}, {q, "q"}};
    if (!requireRecursionContract(m, T, n, "the output", blocks)) return;
    if (!requireElements(prhs[0], steps && p > 0 ? laggedSeriesLength(T) : 0, "e") ||
        !requireElements(prhs[1], steps ? coefficientCount(blocks) : 0, "coefficientVector") ||
        !requireBackcast(prhs[2], m))
        return;

    const double *e = mxGetPr(prhs[0]);
    const double *c = mxGetPr(prhs[1]);
    const double *backcast = mxGetPr(prhs[2]);
    plhs[0] = createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    condVarFilterKernel(e, c, blockOrder(p), blockOrder(q), m, T, backcast, mxGetPr(plhs[0]));
}
