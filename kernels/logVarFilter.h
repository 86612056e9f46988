// logVarFilterKernel: log-variance recursion
//   log h[t] = c[0] + sum_{i<p} c[1+i] e[t-1-i] / sqrt(h[t-1-i])
//            + sum_{i<o} c[1+p+i] |e[t-1-i] / sqrt(h[t-1-i])| + sum_{j<q} c[1+p+o+j] log h[t-1-j].
#ifndef SV_KERNELS_LOG_VAR_FILTER_H
#define SV_KERNELS_LOG_VAR_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* e: driving series (read at lags, indices presampleLength-max(p,o) .. seriesEnd-2)
 * c: coefficients, 1+p+o+q of them (constant, p standardised, o absolute, q log-variance)
 * p, o, q: orders, 0 (an empty block) up to presampleLength
 * presampleLength, seriesEnd: steps presampleLength .. seriesEnd-1 are computed
 * backcast: backcast[0]^2 fills h[0 .. presampleLength-1]
 * h: output, at least max(presampleLength, seriesEnd) elements, zero-filled */
void logVarFilterKernel(const double *e, const double *c, int p, int o, int q,
                        int presampleLength, int seriesEnd, const double *backcast, double *h);

#ifdef __cplusplus
}
#endif

#endif
