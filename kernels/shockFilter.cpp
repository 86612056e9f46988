// shockFilter: residuals e of a moving-average equation for an observed series y, and
// the sum S of their squares; the first q residuals are 0.
//
// Call forms:  e = shockFilter(y, theta, q, seriesEnd)
//              [e, S] = shockFilter(y, theta, q, seriesEnd)
//   e has the shape of y; elements from max(q, seriesEnd) on are 0.
#include "shockFilter.h"
#include "kernelEntry.h"

#include <cmath>

extern "C" void shockFilterKernel(const double *y, const double *theta, int q, int T, double *e,
                                  double *S)
{
    *S = 0.0;
    for (int i = 0; i < q; ++i) e[i] = 0.0; // pre-sample residuals
    for (int t = q; t < T; ++t) {
        e[t] = y[t];
        for (int j = 0; j < q; ++j) e[t] = e[t] - theta[j] * e[t - 1 - j];
        *S = *S + std::pow(e[t], 2.0);
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 4, "Four inputs required.")) return;
    if (!requireCountBetween(nlhs, 1, 2, "One or Two outputs required.")) return;

    int q, T;
    if (!readIntegerInput(prhs[2], "q", &q) || !readIntegerInput(prhs[3], "seriesEnd", &T))
        return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    // q is the order and the pre-sample length at once.
    const Count n = elementCount(prhs[0]); // elements of y and of e
    if (!requireNotNegative(q, "q")) return;
    if (!requireWithinElements(q, "q", n, "the output") ||
        !requireWithinElements(T, "seriesEnd", n, "the output"))
        return;
    if (T > q && (!requireElements(prhs[0], currentSeriesLength(T), "y") ||
                  !requireElements(prhs[1], blockLength(q), "theta")))
        return;

    const double *y = mxGetPr(prhs[0]);
    const double *theta = mxGetPr(prhs[1]);
    plhs[0] = createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    if (nlhs == 2) {
        plhs[1] = createZeroOutput(1, 1);
        shockFilterKernel(y, theta, q, T, mxGetPr(plhs[0]), mxGetPr(plhs[1]));
    } else {
        double S; // the sum nobody asked for
        shockFilterKernel(y, theta, q, T, mxGetPr(plhs[0]), &S);
    }
}
