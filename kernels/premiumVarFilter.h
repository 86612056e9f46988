// premiumVarFilterKernel: variance recursion run jointly with a mean equation that
// carries a premium in the square root of the variance and moving-average terms:
//   h[t] = omega + sum_{i<p} alpha[i] w[t-1-i]^2 + sum_{j<q} beta[j] h[t-1-j]
//   u[t] = y[t] - lambda sqrt(h[t]) - sum_{i<r} theta[i] u[t-1-i],   w[t] = u[t]
//   S    = sum_{t=m}^{T-1} u[t]^2 / h[t].
#ifndef SV_KERNELS_PREMIUM_VAR_FILTER_H
#define SV_KERNELS_PREMIUM_VAR_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* y: observed series (read at indices m .. T-1)
 * w: work buffer, at least max(m, T) elements: backcast[0] in the pre-sample slots,
 *    then the residual of each computed step (what the squared-residual block reads)
 * backcast: backcast[0] fills w[0 .. m-1] and, squared, h[0 .. m-1]
 * theta: r moving-average coefficients; omega, lambda: first element only
 * alpha: p coefficients of the squared residuals; beta: q coefficients of the variances
 *    (all lag 1 first)
 * m: presampleLength, at least max(p, q, r); r, p, q: orders; T: seriesEnd
 * u, h: residuals and variances, at least max(m, T) elements, zero-filled
 * S: one element, receives the sum of u[t]^2 / h[t] */
void premiumVarFilterKernel(const double *y, double *w, const double *backcast,
                            const double *theta, const double *omega, const double *lambda,
                            const double *alpha, const double *beta, int m, int r, int p, int q,
                            int T, double *u, double *h, double *S);

#ifdef __cplusplus
}
#endif

#endif
