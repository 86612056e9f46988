// lagFilterKernel: recursive lag filter down each column i of an M x N matrix
//   y[i*M + j] = x[i*M + j] + sum_{k<p} phi[i*p + k] y[i*M + j-1-k]   for j = p .. M-1.
#ifndef SV_KERNELS_LAG_FILTER_H
#define SV_KERNELS_LAG_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* x: series, M x N column-major, one per column (read, never written)
 * phi: coefficients, p x N column-major: column i for column i, lag 1 first
 * p: lag order, and the first filtered row
 * N, M: columns and rows of x and y
 * y: output, M x N; receives x, then is filtered in place */
void lagFilterKernel(const double *x, const double *phi, int p, int N, int M, double *y);

#ifdef __cplusplus
}
#endif

#endif
