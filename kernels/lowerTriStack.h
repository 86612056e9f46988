// lowerTriStackKernel: v = the lower triangle of the n x n matrix A, diagonal included,
// column after column from the diagonal down; v holds n(n+1)/2 elements.
#ifndef SV_KERNELS_LOWER_TRI_STACK_H
#define SV_KERNELS_LOWER_TRI_STACK_H

#ifdef __cplusplus
extern "C" {
#endif

/* v: output column, n(n+1)/2 elements
 * A: input, n x n column-major; its strict upper triangle is not read
 * n: order of A */
void lowerTriStackKernel(double *v, const double *A, int n);

#ifdef __cplusplus
}
#endif

#endif
