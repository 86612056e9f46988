// condVarFilterKernel: symmetric variance recursion
//   h[t] = c[0] + sum_{i<p} c[1+i] e[t-1-i]^2 + sum_{j<q} c[1+p+j] h[t-1-j].
#ifndef SV_KERNELS_COND_VAR_FILTER_H
#define SV_KERNELS_COND_VAR_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* e: driving series (read at indices presampleLength-p .. seriesEnd-2)
 * c: coefficients, 1+p+q of them (constant, p squared-lag, q output-lag)
 * p, q: orders, 0 (an empty block) up to presampleLength
 * presampleLength, seriesEnd: steps presampleLength .. seriesEnd-1 are computed
 * backcast: backcast[0] fills h[0 .. presampleLength-1]
 * h: output, at least max(presampleLength, seriesEnd) elements, zero-filled */
void condVarFilterKernel(const double *e, const double *c, int p, int q, int presampleLength,
                         int seriesEnd, const double *backcast, double *h);

#ifdef __cplusplus
}
#endif

#endif
