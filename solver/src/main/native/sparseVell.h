/* sparseVell: sparse solver for linear models with leads and lags.
 *
 * Every sparse matrix is a one-based CSR triple: values (double), column
 * indices (int, from 1) and rows+1 row starts (int, from 1); row r (from 1)
 * occupies positions mati[r-1] .. mati[r]-1 (from 1).
 *
 * Not reentrant: the settings, accumulators, counters and high-water marks
 * below are module-wide and unguarded; one call at a time per process. */
#ifndef SPARSEVELL_H
#define SPARSEVELL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Everything declared here is what libsparseVell.so exports (C linkage, default
 * visibility); the library is built with every other name hidden.
 *
 * A function given a dimension or count for which it would index outside its
 * arrays (as "refused" below says) does nothing but print one line,
 * "<function>:  <argument> <value> is out of bounds", and give its failure result
 * where it has one. */
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

/* ---- module-wide settings (zero at load; stored by every sparseQuor call) ---- */
extern double ZERO_TOLERANCE;   /* drop and rank tolerance, continuous-time root test */
extern double ZERO_TOL1;        /* added to 1 in the discrete-time large-root tests */
extern int USEARPACK;           /* non-zero: invariant space by Arnoldi iteration */
extern int TESTBLANCHARDKAHN;   /* non-zero: compare large roots with roots required */

/* ---- module-wide processor-time accumulators (seconds) and counters ---- */
extern double time_autoregression, time_augmentQ;
extern double qr_sec;
extern int qr_count;
extern double time_constructQRDecomposition, time_sparseMult;
extern double time_extract, time_backsolve;
extern int count_constructA;
extern double time_arpack, time_sparseMatTimesVec;
extern int count_useArpack;
extern double time_rightMostAllZeroQ;
extern int count_rightMostAllZeroQ;
extern double time_rmazq_alloc;
extern double tmpcpusec, alloc_sec, assert_sec;
extern int alloc_count, assert_count;
extern double totcpusec, oldcpusec;
extern int count_dgees;

/* Solve: H (hrows x hcols, hmat/hmatj/hmati) -> Q (qmat/qmatj/qmati: auxiliary
 * initial conditions, then the invariant-space rows of the large roots), the
 * roots (rootr/rooti, *essential of each), the transformed H (newHmat...),
 * the counts and *returnCode (0, or 2000..2010 of the last failing check).
 * Value and column arrays of H, newH and Q hold *maxNumberOfHElements
 * elements; hmati/newHmati hold hrows+1 starts; rootr/rooti hcols-hrows;
 * qmati max(*rowsInQ, hcols-hrows)+1 starts (Q gets at most one row per
 * state column). H's rows must lie within the capacity, its columns in
 * 1..hcols; a Q passed in (*rowsInQ rows) within the capacity. Where H's
 * equations or variables lie far apart in size, the steps run on H scaled by a
 * power of two per equation and per variable (the same in every block); Q, H
 * and newH come back in H's units. USEARPACK is taken only in discrete time;
 * Arnoldi vectors it cannot vouch for, or a failed iteration, go to the Schur
 * form. */
void sparseQuor(int *maxNumberOfHElements, int discreteTime, int hrows, int hcols, int leads,
                double *hmat, int *hmatj, int *hmati,
                double *newHmat, int *newHmatj, int *newHmati,
                int *auxiliaryInitialConditions, int *rowsInQ,
                double *qmat, int *qmatj, int *qmati,
                int *essential, double *rootr, double *rooti, int *returnCode,
                double ZERO_TOLERANCE, double ZERO_TOL1, int USEARPACK, int TESTBLANCHARDKAHN,
                void *aPointerToVoid);

/* Selection callbacks for dgeesx: 1 when the root (*realPart, *imagPart) is large. */
int discreteSelect(double *realPart, double *imagPart);   /* re^2+im^2 > 1+ZERO_TOL1 */
int continuousSelect(double *realPart, double *imagPart); /* re > ZERO_TOLERANCE */

/* 1 when row targetRow (from 1) has no stored column in (ncols-blockLength, ncols];
 * mati holds at least targetRow+1 starts. targetRow < 1: 0, refused. */
int rowEndsInZeroBlock(int targetRow, int blockLength, double *mat, int *matj, int *mati, int ncols);

/* B = -Q_R^-1 Q_L for Q (qrows x qcols); B: qrows rows, qcols-qrows columns,
 * room for *maxNumberOfHElements-1 entries and qrows+1 row starts. Work storage
 * that cannot be had ends the call as if B ran out of room; nothing of the call,
 * the LU factors included, outlives it. qrows < 0 or qcols < qrows: refused, B
 * and the capacity untouched; qrows 0: no factorisation, B the empty 0-row matrix. */
void obtainSparseReducedForm(int *maxNumberOfHElements, int qrows, int qcols,
                             double *qmat, int *qmatj, int *qmati,
                             double *bmat, int *bmatj, int *bmati);

/* resultX = B (initialX - fp) + fp + intercept, fp repeated with period rowDim:
 * B rowDim x colDim, fp, intercept, resultX rowDim doubles, initialX colDim.
 * rowDim < 1: refused, resultX untouched; colDim <= 0: a state of no elements. */
void applySparseReducedForm(int rowDim, int colDim, double *initialX, double *fp, double *intercept,
                            double *bmat, int *bmatj, int *bmati, double *resultX);

/* normVec = row norms of H S, S the stacked map of the lagged state given by B.
 * 0 on success, 1 when the capacity is exhausted. hrows < 0, lags < 0, leads < 1,
 * or hrows*(lags+leads+1)+1 (S's row starts) beyond an int: refused, 1, normVec and
 * *maxNumberOfHElements untouched. */
int satisfiesLinearSystemQ(int *maxNumberOfHElements, int hrows, int lags, int leads,
                           double *hmat, int *hmatj, int *hmati,
                           int *auxiliaryInitialConditions, int *rowsInQ,
                           double *bmat, int *bmatj, int *bmati,
                           int *essential, double *rootr, double *rooti,
                           double *normVec, void *aPointerToVoid);

/* Printers: dense column-major nrows x ncols (which may pass 2^31 elements; a
 * negative size prints nothing, as 0 does); sparse CSR triple of rows rows, ai
 * rows+1 starts (rows < 0: refused, its line only). */
void cPrintMatrix(int nrows, int ncols, double *matrix);
void cPrintMatrixNonZero(int nrows, int ncols, double *matrix, double zerotol);
void cPrintSparse(int rows, double *a, int *aj, int *ai);

/* Remove row targetRow (from 1) of a dense row-major nrows x ncols matrix (which may
 * pass 2^31 elements) in place; 0, or -1 when targetRow is outside 1..nrows. With
 * ncols <= 0 no element moves. */
int deleteRow(int targetRow, double *mat, int nrows, int ncols);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
