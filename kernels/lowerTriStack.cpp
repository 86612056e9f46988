// lowerTriStack: the lower triangle of a square matrix, diagonal included, as a column:
// column 0 from the diagonal down, then column 1, and so on.
//
// Call form:  v = lowerTriStack(A)
//   A is n x n; v is n(n+1)/2 x 1.
#include "lowerTriStack.h"
#include "kernelEntry.h"

#include <cstddef>

extern "C" void lowerTriStackKernel(double *v, const double *A, int n)
{
    std::ptrdiff_t position = 0;
    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k)
            v[position++] = A[static_cast<std::ptrdiff_t>(j) * n + k]; // v <- A(k, j)
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 1, "One inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;
    if (mxGetM(prhs[0]) != mxGetN(prhs[0])) {
        mexErrMsgTxt("Square Matrix required.");
        return;
    }
    int n;
    if (!requireIntSize(mxGetM(prhs[0]), "The input matrix", &n)) return;

    // n(n+1)/2 in the width of the host's sizes, so that no order that fits an int
    // overflows the length.
    const std::size_t order = static_cast<std::size_t>(n);
    const std::size_t length = order * (order + 1) / 2;
    // A is read as n x n column-major doubles: a full matrix (a sparse one holds only
    // its stored values).
    if (!requireElements(prhs[0], order * order, "The input matrix")) return;

    const double *A = mxGetPr(prhs[0]);
    plhs[0] = createZeroOutput(length, 1);
    lowerTriStackKernel(mxGetPr(plhs[0]), A, n);
}
