// premiumVarFilter: residuals u and variances h of a variance recursion with a premium
// in the mean, and the sum S of u^2/h over the computed steps.
//
// Call forms:  u = premiumVarFilter(y, unused, backcast, theta, omega, lambda, alpha, beta,
//                                   presampleLength, r, p, q, seriesEnd)
//              [u, h] = premiumVarFilter(...)
//              [u, h, S] = premiumVarFilter(...)
//   u and h have the shape of y; the second input is counted, not read. The values do
//   not depend on how many outputs are requested.
#include "premiumVarFilter.h"
#include "kernelEntry.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

extern "C" void premiumVarFilterKernel(const double *y, double *w, const double *backcast,
                                       const double *theta, const double *omega,
                                       const double *lambda, const double *alpha,
                                       const double *beta, int m, int r, int p, int q, int T,
                                       double *u, double *h, double *S)
{
    *S = 0.0;
    for (int i = 0; i < m; ++i) { // pre-sample
        h[i] = backcast[0] * backcast[0];
        w[i] = backcast[0];
        u[i] = 0.0;
    }
    for (int t = m; t < T; ++t) {
        // variance of step t, from squared lagged residuals and lagged variances
        h[t] = omega[0];
        for (int i = 0; i < p; ++i) h[t] = h[t] + alpha[i] * std::pow(w[t - 1 - i], 2.0);
        for (int j = 0; j < q; ++j) h[t] = h[t] + beta[j] * h[t - 1 - j];
        // residual of step t: the observation less the premium and the moving average
        u[t] = y[t] - lambda[0] * std::sqrt(h[t]);
        for (int i = 0; i < r; ++i) u[t] = u[t] - theta[i] * u[t - 1 - i];
        w[t] = u[t];
        *S = *S + (u[t] * u[t]) / h[t];
    }
}

// Runs the recursion into the outputs the host asked for and the call's own storage for
// the others. The host's outputs are created first: should the host refuse one, it ends
// the call there, before any vector of this call exists that the jump would leave
// behind. Returns false when the call's own storage cannot be had; the caller reports it
// once the vectors here are gone (the host then destroys the outputs already stored).
static bool runPremiumVarFilter(int nlhs, mxArray *plhs[], const mxArray *prhs[], int m, int r,
                                int p, int q, int T)
{
    plhs[0] = kernelEntry::createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    double *S = nullptr;
    if (nlhs >= 2) plhs[1] = kernelEntry::createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    if (nlhs == 3) {
        plhs[2] = kernelEntry::createZeroOutput(1, 1);
        S = mxGetPr(plhs[2]);
    }
    try {
        const double *y = mxGetPr(prhs[0]);
        const double *backcast = mxGetPr(prhs[2]);
        const double *theta = mxGetPr(prhs[3]);
        const double *omega = mxGetPr(prhs[4]);
        const double *lambda = mxGetPr(prhs[5]);
        const double *alpha = mxGetPr(prhs[6]);
        const double *beta = mxGetPr(prhs[7]);

        // The recursion touches elements 0 .. max(m, T)-1 of the work buffer and of the
        // variances (at most the element count of y, which the entry has checked).
        const std::size_t touched = static_cast<std::size_t>(std::max(std::max(m, T), 1));
        std::vector<double> w(touched);
        std::vector<double> ownVariances(nlhs < 2 ? touched : 0);
        double ownSum = 0.0;

        double *h = nlhs >= 2 ? mxGetPr(plhs[1]) : ownVariances.data();
        premiumVarFilterKernel(y, w.data(), backcast, theta, omega, lambda, alpha, beta, m, r, p,
                               q, T, mxGetPr(plhs[0]), h, S != nullptr ? S : &ownSum);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 13, "Thirteen inputs required.")) return;
    if (!requireCountBetween(nlhs, 1, 3, "One, Two, or Three outputs required.")) return;

    int m, r, p, q, T;
    if (!readIntegerInput(prhs[8], "presampleLength", &m) || !readIntegerInput(prhs[9], "r", &r) ||
        !readIntegerInput(prhs[10], "p", &p) || !readIntegerInput(prhs[11], "q", &q) ||
        !readIntegerInput(prhs[12], "seriesEnd", &T))
        return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    const Count n = elementCount(prhs[0]); // elements of y, u, h and the work buffer
    if (!requireSeriesBounds(m, T, n, "the output") || !requireBackcast(prhs[2], m)) return;
    if (T > m) { // some step is computed: lags and coefficients
        const LagBlock blocks[] = {{r, "r"}, {p, "p"}, {q, "q"}};
        if (!requireOrdersWithinPresample(blocks, m) ||
            !requireElements(prhs[0], currentSeriesLength(T), "y") ||
            !requireElements(prhs[3], blockLength(r), "theta") ||
            !requireElements(prhs[4], 1, "omega") || !requireElements(prhs[5], 1, "lambda") ||
            !requireElements(prhs[6], blockLength(p), "alpha") ||
            !requireElements(prhs[7], blockLength(q), "beta"))
            return;
    }

    if (!runPremiumVarFilter(nlhs, plhs, prhs, m, r, p, q, T))
        mexErrMsgTxt("Not enough memory for the work buffer.");
}
