// Internal steps of the sparseVell solver, shared between its files and its tests.
// Same conventions as sparseVell.h: one-based CSR triples, int counts, results
// through pointers; a failed check leaves its code in *returnCode.
#ifndef SPARSEVELL_INTERNAL_H
#define SPARSEVELL_INTERNAL_H

#include "sparseVell.h"

// ---- frame: validity tests, assertion sites, processor clock ----

// 1 when the triple of numRows rows passes the validity rules, else 0.
int validCSRMatrix(int numRows, double *mata, int *matj, int *mati);
// 1 when each of the numRows doubles is finite (numRows <= 0: 1).
int validVector(int numRows, double *vec);
// Code of assertion site lineNo, -1 for an unknown site.
int lineNumberToViolation(int lineNo);
// Text of assertion site lineNo, "unknown assertion violation" for an unknown site.
const char *lineNumberToString(int lineNo);
// When condition is false: print the site's three lines (with printedLine) and
// store its code in *returnCode; otherwise nothing.
void checkAssertion(int condition, int printedLine, int lineNo, int *returnCode);
// Processor seconds: clock() / 1e6.
double cpuSeconds();
// Prints "<function>:  <argument> <value> is out of bounds": the one line of an exported
// function that refuses a dimension or count for which it would index outside its arrays.
void reportOutOfBounds(const char *function, const char *argument, long long value);

// ---- units: equilibration of H and the scaling of triples there and back ----

// rowExp, varExp (hrows each) = exponents of the powers of two per equation and per
// variable (the same in every block) that equilibrate H; 1 when H is to be scaled, 0
// when it is already well scaled (every exponent then 0).
int chooseEquilibration(int hrows, int hcols, const double *hmat, const int *hmatj,
                        const int *hmati, int *rowExp, int *varExp);
// Element (r, c) of a triple of rows rows times 2^(sign (rowExp[r] + varExp[(c-1) % hrows]))
// (rowExp null: columns only), for the stored elements within the capacity whose column
// lies in 1..hcols.
void scaleTriple(int rows, int hrows, int hcols, int capacity, double *mat, const int *matj,
                 const int *mati, const int *rowExp, const int *varExp, int sign);

// ---- step 1: autoregression and row annihilation ----

int autoRegression(int *maxNumberOfHElements, int *returnCode, int hrows, int hcols,
                   double *hmat, int *hmatj, int *hmati,
                   double *qmat, int *qmatj, int *qmati,
                   double *newHmat, int *newHmatj, int *newHmati,
                   double *annihilator, int *annihilatorj, int *annihilatori,
                   double *rmat, int *rmatj, int *rmati,
                   int *prow, int *pcol, void *aPointerToVoid);

int shiftRightAndRecord(int *maxNumberOfHElements, int *returnCode, int dim, int rowsInQ,
                        double *qmat, int *qmatj, int *qmati, int hrows, int hcols,
                        double *hmat, int *hmatj, int *hmati, void *aPointerToVoid);

int annihilateRows(int *maxNumberOfHElements, int *returnCode, int hrows, int hcols,
                   double *hmat, int *hmatj, int *hmati,
                   double *newHmat, int *newHmatj, int *newHmati,
                   double *annihilator, int *annihilatorj, int *annihilatori,
                   double *rmat, int *rmatj, int *rmati,
                   int *prow, int *pcol, void *aPointerToVoid);

int constructQRDecomposition(int matSize, int nr, int nc, double *a, int *ja, int *ia,
                             double *q, int *jq, int *iq, double *r, int *jr, int *ir,
                             int *prow, int *pcol, void *aPointerToVoid);

// ---- step 2: essential state, transition matrix, invariant space ----

int identifyEssential(int neq, int hcols, double *hmat, int *hmatj, int *hmati, int *js,
                      void *aPointerToVoid);

void constructA(int *maxNumberOfHElements, int *returnCode, int hrows, int hcols, int ia,
                int *js, double *hmat, int *hmatj, int *hmati,
                double *annihilator, int *annihilatorj, int *annihilatori,
                double *rmat, int *rmatj, int *rmati, int *prow, int *pcol,
                double *damat, void *aPointerToVoid);

// 1 when the Ritz value re + i im is a large root: modulus above 1 + ZERO_TOL1.
int largeRitzValue(double re, double im);

// Ritz values and vectors of the nev = maxnev (+1 with TESTBLANCHARDKAHN) eigenvalues
// of largest magnitude of M; *nvalues (when given) = how many values dneupd returned
// (nev, or nev + 1 with a complex pair kept whole), *nlarge = the large ones among them.
int useArpack(int *maxNumberOfHElements, int maxnev, int nroot,
              double *amat, int *amatj, int *amati,
              double *spanVecs, double *rootr, double *rooti, int *nlarge,
              int *nvalues = nullptr);

// How well the k columns of vecs (n x k, as Q stores them) span an invariant subspace
// of M (amat, n x n): independence of the columns (|R_kk| / |R_11| of their pivoted QR),
// invariance residual of their orthonormal basis U (the worst column's, relative to
// ||M u_j||), how many eigenvalues of U' M U lie outside the unit circle and (when
// asked) the least modulus among them and U itself (n x k). 0, or -1 when LAPACK fails.
int measureInvariantSpace(int n, int k, const double *vecs, const double *amat,
                          const int *amatj, const int *amati, double *independence,
                          double *residual, int *outside, double *smallest = nullptr,
                          double *basis = nullptr);

// The largest modulus among the roots of M (amat, n x n) outside the span of U (n x k,
// orthonormal columns): the spectral radius of (I - UU') M, by Arnoldi iteration to
// tolerance tol (ncv vectors, at most maxit restarts) or densely for a small remainder.
// 0 when the iteration converged, 1 when computed densely, -1 when it did not converge
// or failed.
int largestRootOutsideSpan(int n, int k, const double *u, const double *amat,
                           const int *amatj, const int *amati, double tol, int ncv, int maxit,
                           double *modulus);

// Processor seconds of the last call's checks of its Arnoldi vectors (0 when none ran):
// their measures, and the search for a large root outside their span. C linkage, so
// that the benchmark can look them up by name.
extern "C" double time_measureInvariantSpace;
extern "C" double time_largestRootOutsideSpan;

int augmentQmatWithInvariantSpaceVectors(int *maxNumberOfHElements, int *returnCode,
                                         int discreteTime, int hrows, int hcols,
                                         double *hmat, int *hmatj, int *hmati,
                                         double *annihilator, int *annihilatorj, int *annihilatori,
                                         double *rmat, int *rmatj, int *rmati,
                                         int *prow, int *pcol,
                                         int auxiliaryInitialConditions, int constraintsNeeded,
                                         double *qmat, int *qmatj, int *qmati,
                                         int *essential, double *rootr, double *rooti,
                                         void *aPointerToVoid);

#endif
