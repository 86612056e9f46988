// shockFilterKernel: moving-average residuals
//   e[t] = y[t] - sum_{j<q} theta[j] e[t-1-j],  S = sum_{t=q}^{T-1} e[t]^2.
#ifndef SV_KERNELS_SHOCK_FILTER_H
#define SV_KERNELS_SHOCK_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* y: observed series (read at indices q .. T-1)
 * theta: moving-average coefficients, q of them, lag 1 first
 * q: order, and the number of pre-sample residuals (0.0) at the start of e
 * T: seriesEnd; steps q .. T-1 are computed
 * e: residuals, at least max(q, T) elements, zero-filled
 * S: one element, receives the sum of the squared residuals */
void shockFilterKernel(const double *y, const double *theta, int q, int T, double *e,
                       double *S);

#ifdef __cplusplus
}
#endif

#endif
