// logVarFilterShiftKernel: log-variance recursion with a shift series, lags standardised
// by the lagged variance itself
//   log h[t] = c[0] + x[t] + sum_{i<p} c[1+i] e[t-1-i] / h[t-1-i]
//            + sum_{i<o} c[1+p+i] |e[t-1-i] / h[t-1-i]| + sum_{j<q} c[1+p+o+j] log h[t-1-j].
#ifndef SV_KERNELS_LOG_VAR_FILTER_SHIFT_H
#define SV_KERNELS_LOG_VAR_FILTER_SHIFT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Arguments as logVarFilterKernel, then
 * x: shift series, read at indices presampleLength .. seriesEnd-1 */
void logVarFilterShiftKernel(const double *e, const double *c, int p, int o, int q,
                             int presampleLength, int seriesEnd, const double *backcast,
                             double *h, const double *x);

#ifdef __cplusplus
}
#endif

#endif
