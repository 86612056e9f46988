// vectorVarFilterKernel: recursion over K series at once, series k at row t
//   s[t + k*M] = c[k] + sum_{j<L} sum_{l<K} x[(t-1-j) + l*M] A[j*K*K + k*K + l]
//                     + sum_{j<L} sum_{l<K} s[(t-1-j) + l*M] B[j*K*K + k*K + l].
#ifndef SV_KERNELS_VECTOR_VAR_FILTER_H
#define SV_KERNELS_VECTOR_VAR_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* x: driving series, M rows, series l in column l (columns 0 .. K-1 are read)
 * c: K constants
 * A, B: L blocks of K*K coefficients each, lag 1 first; in a block, element k*K + l
 *    carries lagged series l into series k
 * m: presampleLength, at least L and at most M; M: rows, the time bound
 * K: number of series (0 or below: nothing is computed); L: number of lags of both blocks
 * s0: K pre-sample values
 * s: output, M rows and at least K columns, zero-filled; columns 0 .. K-1 are written */
void vectorVarFilterKernel(const double *x, const double *c, const double *A, const double *B,
                           int m, int M, int K, int L, const double *s0, double *s);

#ifdef __cplusplus
}
#endif

#endif
