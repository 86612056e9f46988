// condVarFilterDerivKernel: derivatives of the symmetric variance recursion with respect
// to its constant (w), its squared-lag coefficients (a) and its lagged-variance
// coefficients (d), each driven by the lagged-variance coefficients beta:
//   w[t]   = 1         + sum_{j<q} beta[j] w[t-1-j]
//   a[t,i] = e[t-1-i]^2 + sum_{j<q} beta[j] a[t-1-j,i]   (i < p)
//   d[t,i] = h[t-1-i]   + sum_{j<q} beta[j] d[t-1-j,i]   (i < q)
#ifndef SV_KERNELS_COND_VAR_FILTER_DERIV_H
#define SV_KERNELS_COND_VAR_FILTER_DERIV_H

#ifdef __cplusplus
extern "C" {
#endif

/* beta: q lagged-variance coefficients
 * p, q: orders, at most presampleLength
 * e, h: driving and variance series, read at lags (indices .. seriesEnd-2)
 * presampleLength, seriesEnd: rows presampleLength .. seriesEnd-1 are computed
 * backcast: backcast[0]^2 fills the pre-sample rows of a and d (w's are 1)
 * M: rows of every output, at least max(presampleLength, seriesEnd)
 * w: M x 1, a: M x p, d: M x q, column-major, zero-filled */
void condVarFilterDerivKernel(const double *beta, int p, int q, const double *e, const double *h,
                              int presampleLength, int seriesEnd, const double *backcast, int M,
                              double *w, double *a, double *d);

#ifdef __cplusplus
}
#endif

#endif
