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
    if (!requireIntSize(mxGetM(prhs[0]), "The order of the input matrix", &n)) return;

    // A is read as n x n column-major doubles: a full matrix (a sparse one holds only
    // its stored values). Counts are 64-bit, so n*n is exact for every order that fits
    // an int, and so is the length n(n+1)/2 of a column that a full n x n matrix allows.
    const Count order = static_cast<Count>(n);
    if (!requireElements(prhs[0], order * order, "The input matrix", "the copy")) return;
    const Count length = order * (order + 1) / 2;

    const double *A = mxGetPr(prhs[0]);
    plhs[0] = createZeroOutput(static_cast<std::size_t>(length), 1);
    lowerTriStackKernel(mxGetPr(plhs[0]), A, n);
}
