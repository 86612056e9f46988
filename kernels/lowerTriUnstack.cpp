// lowerTriUnstack: a column written back into the lower triangle of a square matrix,
// diagonal included, column 0 from the diagonal down first; the strict upper triangle
// stays zero, so the result is lower triangular.
//
// Call form:  A = lowerTriUnstack(v)
//   v is L x 1; A is n x n with n the largest integer such that n(n+1)/2 <= L. Elements
//   of v from n(n+1)/2 on are not read.
#include "lowerTriUnstack.h"
#include "kernelEntry.h"

#include <cmath>
#include <cstddef>

extern "C" void lowerTriUnstackKernel(const double *v, double *A, int n)
{
    std::ptrdiff_t position = 0;
    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k)
            A[static_cast<std::ptrdiff_t>(j) * n + k] = v[position++]; // A(k, j) <- v
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace kernelEntry;
    if (!requireCount(nrhs, 1, "One inputs required.")) return;
    if (!requireCount(nlhs, 1, "One output required.")) return;
    if (mxGetN(prhs[0]) != 1) {
        mexErrMsgTxt("Column vector required.");
        return;
    }

    // n = ((s + 1) div 2) - 1 with s = floor(sqrt(8L + 1)): the largest n with
    // n(n+1)/2 <= L. 8L + 1 is exact in a double for every length a host can hold.
    const std::size_t L = mxGetM(prhs[0]);
    const std::size_t s = static_cast<std::size_t>(std::sqrt(8.0 * static_cast<double>(L) + 1.0));
    int n;
    if (!requireIntSize((s + 1) / 2 - 1, "The order of the output matrix", &n)) return;
    // The first n(n+1)/2 elements of v are read as doubles: a full column (a sparse one
    // holds only its stored values).
    const Count order = static_cast<Count>(n);
    if (!requireElements(prhs[0], order * (order + 1) / 2, "The input column", "the copy")) return;

    const double *v = mxGetPr(prhs[0]);
    plhs[0] = createZeroOutput(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    lowerTriUnstackKernel(v, mxGetPr(plhs[0]), n);
}
