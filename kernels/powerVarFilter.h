// powerVarFilterKernel: power recursion driven by two series
//   s[t] = ( c[0] + sum_{i<p} c[1+i] a[t-1-i]^d + sum_{i<o} c[1+p+i] b[t-1-i]^d
//          + sum_{j<q} c[1+p+o+j] s[t-1-j]^v )^(1/v).
#ifndef SV_KERNELS_POWER_VAR_FILTER_H
#define SV_KERNELS_POWER_VAR_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* a, b: driving series, read at lags (indices presampleLength-p or -o .. seriesEnd-2)
 * c: coefficients, 1+p+o+q of them (constant, p lags of a, o lags of b, q output lags)
 * d: d[0] exponent of the driving lags; v: v[0] exponent of the output lags
 * p, o, q: orders, 0 (an empty block) up to presampleLength
 * presampleLength, seriesEnd: steps presampleLength .. seriesEnd-1 are computed
 * backcast: backcast[0] fills s[0 .. presampleLength-1]
 * s: output, seriesEnd elements, zero-filled */
void powerVarFilterKernel(const double *a, const double *b, const double *c, const double *d,
                          const double *v, int p, int o, int q, int presampleLength,
                          int seriesEnd, const double *backcast, double *s);

#ifdef __cplusplus
}
#endif

#endif
