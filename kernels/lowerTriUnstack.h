// lowerTriUnstackKernel: the lower triangle of the n x n matrix A, diagonal included,
// filled column after column from the diagonal down with v[0 .. n(n+1)/2-1].
#ifndef SV_KERNELS_LOWER_TRI_UNSTACK_H
#define SV_KERNELS_LOWER_TRI_UNSTACK_H

#ifdef __cplusplus
extern "C" {
#endif

/* v: input column, at least n(n+1)/2 elements; only those are read
 * A: output, n x n column-major, zero-filled; its strict upper triangle stays 0.0
 * n: order of A */
void lowerTriUnstackKernel(const double *v, double *A, int n);

#ifdef __cplusplus
}
#endif

#endif
