// condVarFilterDeriv: derivative series of the symmetric variance recursion with respect
// to its constant, its p squared-lag coefficients and its q lagged-variance coefficients.
//
// Call form:  [w, a, d] = condVarFilterDeriv(beta, p, q, e, h, presampleLength, seriesEnd,
//                                            backcast)
//   M = rows of e; w is M x 1, a is M x p, d is M x q; rows from seriesEnd on are 0.
#include "condVarFilterDeriv.h"
#include "kernelEntry.h"

#include <cmath>
#include <cstddef>

extern "C" void condVarFilterDerivKernel(const double *beta, int p, int q, const double *e,
                                         const double *h, int presampleLength, int seriesEnd,
                                         const double *backcast, int M, double *w, double *a,
                                         double *d)
{
    const int m = presampleLength;
    // Column i of an M-row output starts at i*M, which may pass the int range.
    const auto column = [M](int i) { return static_cast<std::ptrdiff_t>(i) * M; };

    if (m > 0) {
        const double s = backcast[0] * backcast[0]; // pre-sample of a and d: back-cast squared
        for (int k = 0; k < m; ++k) {
            w[k] = 1.0;
            for (int i = 0; i < p; ++i) a[k + column(i)] = s;
            for (int i = 0; i < q; ++i) d[k + column(i)] = s;
        }
    }
    for (int t = m; t < seriesEnd; ++t) {
        // constant: w[t] = 1 + sum_j beta[j] w[t-1-j]
        w[t] = 1.0;
        for (int j = 0; j < q; ++j) w[t] = w[t] + w[t - 1 - j] * beta[j];
        // squared-lag coefficient i: a[t,i] = e[t-1-i]^2 + sum_j beta[j] a[t-1-j,i]
        for (int i = 0; i < p; ++i) {
            double *ai = a + column(i);
            ai[t] = std::pow(e[t - 1 - i], 2.0);
            for (int j = 0; j < q; ++j) ai[t] = ai[t] + ai[t - 1 - j] * beta[j];
        }
        // lagged-variance coefficient i: d[t,i] = h[t-1-i] + sum_j beta[j] d[t-1-j,i]
        for (int i = 0; i < q; ++i) {
            double *di = d + column(i);
            di[t] = h[t - 1 - i];
            for (int j = 0; j < q; ++j) di[t] = di[t] + di[t - 1 - j] * beta[j];
        }
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 8, "Eight inputs required.")) return;
    if (!requireCount(nlhs, 3, "Three outputs required.")) return;

    int p, q, m, T;
    if (!readIntegerInput(prhs[1], "p", &p) || !readIntegerInput(prhs[2], "q", &q) ||
        !readIntegerInput(prhs[5], "presampleLength", &m) ||
        !readIntegerInput(prhs[6], "seriesEnd", &T))
        return;

    // The caller's contract, as far as the recursion would leave the host's arrays.
    // p and q are column counts of outputs, so they cannot be negative.
    if (!requireNotNegative(p, "p") || !requireNotNegative(q, "q")) return;
    int M;
    if (!requireIntSize(mxGetM(prhs[3]), "The row count of e", &M)) return;
    const std::size_t rows = static_cast<std::size_t>(M); // rows of every output
    const bool steps = T > m;                             // some row is computed
    const LagBlock blocks[] = {{p, "p"}, {q, "q"}};
    if (!requireRecursionContract(m, T, rows, "the output w", blocks)) return;
    if (!requireElements(prhs[0], steps ? blockLength(q) : 0, "beta") ||
        !requireElements(prhs[3], steps && p > 0 ? laggedSeriesLength(T) : 0, "e") ||
        !requireElements(prhs[4], steps && q > 0 ? laggedSeriesLength(T) : 0, "h") ||
        !requireBackcast(prhs[7], m))
        return;

    const double *beta = mxGetPr(prhs[0]);
    const double *e = mxGetPr(prhs[3]);
    const double *h = mxGetPr(prhs[4]);
    const double *backcast = mxGetPr(prhs[7]);
    plhs[0] = createZeroOutput(rows, 1);
    plhs[1] = createZeroOutput(rows, static_cast<std::size_t>(p));
    plhs[2] = createZeroOutput(rows, static_cast<std::size_t>(q));
    condVarFilterDerivKernel(beta, p, q, e, h, m, T, backcast, M, mxGetPr(plhs[0]),
                             mxGetPr(plhs[1]), mxGetPr(plhs[2]));
}
