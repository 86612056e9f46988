// lagFilter: each column of x filtered by its own lags, column i with its own p
// coefficients; rows 0 .. p-1 keep x's values.
//
// Call form:  y = lagFilter(x, phi, p, unused)
//   phi is p x N; y has the shape of x; the fourth input is counted, not read.
#include "lagFilter.h"
#include "kernelEntry.h"

#include <cstddef>

extern "C" void lagFilterKernel(const double *x, const double *phi, int p, int N, int M,
                                double *y)
{
    const std::ptrdiff_t rows = M;
    const std::ptrdiff_t elements = rows * N;
    for (std::ptrdiff_t k = 0; k < elements; ++k) y[k] = x[k]; // y = x
    if (p <= 0) return; // no lag terms: y stays x
    for (int i = 0; i < N; ++i) {
        double *column = y + i * rows;
        const double *coefficients = phi + static_cast<std::ptrdiff_t>(i) * p;
        for (int j = p; j < M; ++j)
            for (int k = 0; k < p; ++k)
                column[j] = column[j] + coefficients[k] * column[j - 1 - k]; // lag k+1
    }
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 4, "Four inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;

    int p;
    if (!readIntegerInput(prhs[2], "p", &p)) return;

    int M, N;
    if (!requireIntSize(mxGetM(prhs[0]), "The row count of x", &M) ||
        !requireIntSize(mxGetN(prhs[0]), "The column count of x", &N))
        return;

    // The caller's contract: every element of x is copied into y, so x is a full matrix
    // (a sparse one holds only its stored values); phi holds p coefficients per column,
    // read only when some row from p on is filtered.
    if (!requireElements(prhs[0], elementCount(prhs[0]), "x", "the copy into y")) return;
    if (p > 0 && p < M &&
        !requireElements(prhs[1], saturatedProduct(blockLength(p), static_cast<Count>(N)),
                         "phi"))
        return;

    const double *x = mxGetPr(prhs[0]);
    const double *phi = mxGetPr(prhs[1]);
    plhs[0] = createZeroOutput(mxGetM(prhs[0]), mxGetN(prhs[0]));
    lagFilterKernel(x, phi, p, N, M, mxGetPr(plhs[0]));
}
