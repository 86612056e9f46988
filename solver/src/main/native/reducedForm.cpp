// Reduced form B = -Q_R^-1 Q_L of a constraint matrix Q, by a sparse LU factorisation
// of Q_R (UMFPACK), and its application to one state.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include <umfpack.h>

#include "fortran.h"
#include "sparseVellInternal.h"

namespace {

// Owns one UMFPACK object (a symbolic analysis or numeric factors) and frees it with
// the routine given, on every exit, an exception's included.
class UmfpackObject {
  public:
    using Free = void (*)(void **);
    explicit UmfpackObject(Free release) : release_(release) {}
    UmfpackObject(const UmfpackObject &) = delete;
    UmfpackObject &operator=(const UmfpackObject &) = delete;
    ~UmfpackObject() { release_(&object_); }  // frees and nulls; nothing when null
    void *get() const { return object_; }
    void **address() { return &object_; }    // where UMFPACK stores the object

  private:
    void *object_ = nullptr;
    Free release_;
};

// Outcome of the factorisation of Q_R.
enum FactorResult { factorOk, factorFailed };

// numeric = LU factors of Q_R (qrows x qrows, one-based CSR qrmat/qrmatj/qrmati), held
// as the zero-based column-compressed Ap/Ai/Ax; *factorEntries = entries of the factors.
// On failure prints why; numeric then holds nothing the caller may solve with.
FactorResult factorQR(int qrows, int capacity, const double *qrmat, const int *qrmatj,
                      const int *qrmati, std::vector<int> &ap, std::vector<int> &ai,
                      std::vector<double> &ax, UmfpackObject &numeric, int *factorEntries)
{
    int nz = qrmati[qrows] - qrmati[0];
    std::vector<int> ti(std::max(nz, 1)), tj(std::max(nz, 1));
    /* convert from one-based CSR to zero-based triplets (row i, column j) of Q_R */
    for (int i = 0; i < qrows; i++) {
        for (int p = qrmati[i] - 1; p < qrmati[i + 1] - 1; p++) {
            ti[p] = i;
            tj[p] = qrmatj[p] - 1;
        }
    }
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    umfpack_di_defaults(control);
    // Ap/Ai/Ax = Q_R by columns, row indices sorted, duplicates summed
    int status = umfpack_di_triplet_to_col(qrows, qrows, nz, ti.data(), tj.data(), qrmat,
                                           ap.data(), ai.data(), ax.data(), nullptr);
    UmfpackObject symbolic(umfpack_di_free_symbolic);
    if (status == UMFPACK_OK) // column ordering and symbolic analysis of Q_R
        status = umfpack_di_symbolic(qrows, qrows, ap.data(), ai.data(), ax.data(),
                                     symbolic.address(), control, info);
    if (status == UMFPACK_OK) // P Q_R Q = L U
        status = umfpack_di_numeric(ap.data(), ai.data(), ax.data(), symbolic.get(),
                                    numeric.address(), control, info);
    if (status == UMFPACK_WARNING_singular_matrix) {
        printf("obtainSparseReducedForm:  Q_R is singular; no reduced form\n");
        return factorFailed;
    }
    if (status != UMFPACK_OK) {
        printf("obtainSparseReducedForm:  factorisation of Q_R failed, UMFPACK status %d; "
               "no reduced form\n", status);
        return factorFailed;
    }
    // storage of the factors: L below its unit diagonal plus U with its diagonal (a
    // count that may pass the int range: compared as a double)
    double entries = info[UMFPACK_LNZ] + info[UMFPACK_UNZ] - qrows;
    if (entries > capacity) {
        printf("obtainSparseReducedForm:  factors of Q_R need %.0f elements, capacity %d; "
               "no reduced form\n", entries, capacity);
        return factorFailed;
    }
    *factorEntries = (int)entries;
    return factorOk;
}

// Outcome of building T.
enum SolveResult { solveOk, solveOutOfSpace, solveFailed };

// T (tb/jtb/itb, cColumns rows) = the transpose of Q_R^-1 Q_L, row j = Q_R^-1 q_j, with at
// most capacity-1 entries; *cmatsExtent = entries of T; *mark raised to qrows when solving.
SolveResult solveColumns(int capacity, int qrows, int qcols, double *qmat, int *qmatj,
                         int *qmati, const int *ap, const int *ai, const double *ax,
                         const UmfpackObject &numeric, double *tb, int *jtb, int *itb,
                         int *cmatsExtent, int *mark)
{
    int cColumns = qcols - qrows, one = 1;
    int qCap = std::max(std::max(capacity, 1), qmati[qrows] - qmati[0]); // room for Q
    std::vector<double> qt(qCap), nsSumC(std::max(qrows, 1)), x(std::max(qcols, 1));
    std::vector<int> qtj(qCap), qti((size_t)qcols + 1);
    std::vector<double> b(std::max(qrows, 1)); // one column of Q, as a row
    std::vector<int> jb(std::max(qrows, 1)), ib(2);
    int nr = 0, nc = 0, ierr = 0;
    std::vector<double> w(5 * std::max(qrows, 1)); // UMFPACK's solve workspace
    std::vector<int> wi(std::max(qrows, 1));
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    umfpack_di_defaults(control);
    // a plain solve with the factors: no iterative refinement, which would cost several
    // times the solve itself for every column
    control[UMFPACK_IRSTEP] = 0;
    // Q by columns, once: row j of Qt is column j of Q, its entries in Q's row order
    csrcsc2_(&qrows, &qcols, &one, &one, qmat, qmatj, qmati, qt.data(), qtj.data(),
             qti.data()); // Qt = Q'
    itb[0] = 1;
    *cmatsExtent = 0;
    for (int j = 1; j <= cColumns; j++) {
        submat_(&qcols, &one, &j, &j, &one, &qrows, qt.data(), qtj.data(), qti.data(), &nr,
                &nc, b.data(), jb.data(), ib.data()); // q_j' = row j of Q', column j of Q
        csrdns_(&one, &qrows, b.data(), jb.data(), ib.data(), nsSumC.data(), &one,
                &ierr); // nsSumC = q_j, dense
        *mark = std::max(*mark, qrows);
        int status = umfpack_di_wsolve(UMFPACK_A, ap, ai, ax, x.data(), nsSumC.data(),
                                       numeric.get(), control, info, wi.data(), w.data()); // x = Q_R^-1 q_j
        if (status != UMFPACK_OK) {
            printf("obtainSparseReducedForm:  solve with the factors of Q_R failed, "
                   "UMFPACK status %d; no reduced form\n", status);
            return solveFailed;
        }
        int nzmaxLeft = capacity - *cmatsExtent - 1;
        int start = itb[j - 1];
        ierr = 0;
        dnscsr_(&one, &qrows, &nzmaxLeft, x.data(), &one, &tb[start - 1], &jtb[start - 1],
                &itb[j - 1], &ierr); // row j of T = x', non-zeros only
        if (ierr != 0)
            return solveOutOfSpace;
        /* the appended row starts count from 1; make them absolute */
        itb[j] += *cmatsExtent;
        itb[j - 1] += *cmatsExtent;
        *cmatsExtent = itb[j] - 1;
    }
    return solveOk;
}

// B (qrows rows) = no entries: every row start 1.
void emptyReducedForm(int qrows, int *bmati)
{
    std::fill(bmati, bmati + (size_t)qrows + 1, 1);
}

}  // namespace

// B = -Q_R^-1 Q_L, small entries dropped; *maxNumberOfHElements = this call's high-water
// mark on success, unchanged when T runs out of room or Q_R cannot be factorised.
static void reducedForm(int *maxNumberOfHElements, int qrows, int qcols,
                        double *qmat, int *qmatj, int *qmati,
                        double *bmat, int *bmatj, int *bmati)
{
    double time0 = cpuSeconds();
    int capacity = *maxNumberOfHElements;
    int maxHElementsEncountered = 0;
    int cap1 = std::max(capacity, 1), one = 1, nr = 0, nc = 0, ierr = 0;
    int cColumns = qcols - qrows, firstRight = qcols - qrows + 1;
    int qCap = std::max(cap1, qmati[qrows] - qmati[0]); // room for any block of Q
    std::vector<double> qrmat(qCap), tb(cap1);
    std::vector<int> qrmatj(qCap), qrmati((size_t)qrows + 1), jtb(cap1), itb((size_t)qcols + 1);
    submat_(&qrows, &one, &one, &qrows, &firstRight, &qcols, qmat, qmatj, qmati, &nr, &nc,
            qrmat.data(), qrmatj.data(), qrmati.data()); // Q_R = Q(:, qcols-qrows+1:qcols)
    int nonZeroNow = qrmati[qrows] - qrmati[0];
    std::vector<int> ap((size_t)qrows + 1), ai(std::max(nonZeroNow, 1));
    std::vector<double> ax(std::max(nonZeroNow, 1));
    UmfpackObject numeric(umfpack_di_free_numeric); // freed on every return below
    int factorEntries = 0;
    if (factorQR(qrows, capacity, qrmat.data(), qrmatj.data(), qrmati.data(), ap, ai, ax,
                 numeric, &factorEntries) != factorOk) {
        emptyReducedForm(qrows, bmati);
        return;
    }
    maxHElementsEncountered = std::max(maxHElementsEncountered, factorEntries);
    int cmatsExtent = 0;
    SolveResult solved = solveColumns(capacity, qrows, qcols, qmat, qmatj, qmati, ap.data(),
                                      ai.data(), ax.data(), numeric, tb.data(), jtb.data(),
                                      itb.data(), &cmatsExtent, &maxHElementsEncountered);
    if (solved == solveOutOfSpace) {
        printf("*************ran out of space****************\n");
        return;
    }
    if (solved == solveFailed) {
        emptyReducedForm(qrows, bmati);
        return;
    }
    maxHElementsEncountered = std::max(maxHElementsEncountered, cmatsExtent);
    double aSmallDouble = ZERO_TOLERANCE;
    printf("obtainSparseReducedForm:  aSmallDouble=%g\n", aSmallDouble);
    filter_(&cColumns, &one, &aSmallDouble, tb.data(), jtb.data(), itb.data(), tb.data(),
            jtb.data(), itb.data(), &capacity, &ierr); // T = T less |t| <= aSmallDouble
    maxHElementsEncountered = std::max(maxHElementsEncountered, itb[cColumns] - itb[0]);
    csrcsc2_(&cColumns, &qrows, &one, &one, tb.data(), jtb.data(), itb.data(), bmat, bmatj,
             bmati); // B = T'
    for (int k = 0; k < bmati[qrows] - bmati[0]; k++) // B = -T'
        bmat[k] = -bmat[k];
    printf("obtainSparseReducedForm:  cpu step time = %g sec\n", cpuSeconds() - time0);
    double now = cpuSeconds();
    printf("sparseQuor:  total cpu time  = %g\n",
           (now - time0) + time_autoregression + time_augmentQ);
    *maxNumberOfHElements = maxHElementsEncountered;
}

// The exported entry: work storage sized from a capacity beyond the memory at hand
// is reported as running out of space, like a T that outgrows its room. A negative
// qrows (Q's row starts would be read before their array) or fewer columns than rows
// (Q_R would take columns Q does not have, T a negative number of rows, and far below
// qcols - qrows wraps) is refused with its line: nothing is written, the capacity
// stays as passed. With qrows 0 the factorisation of the empty Q_R fails and B is the
// empty matrix of 0 rows.
void obtainSparseReducedForm(int *maxNumberOfHElements, int qrows, int qcols,
                             double *qmat, int *qmatj, int *qmati,
                             double *bmat, int *bmatj, int *bmati)
{
    if (qrows < 0) {
        reportOutOfBounds("obtainSparseReducedForm", "qrows", qrows);
        return;
    }
    if (qcols < qrows) {
        reportOutOfBounds("obtainSparseReducedForm", "qcols", qcols);
        return;
    }
    try {
        reducedForm(maxNumberOfHElements, qrows, qcols, qmat, qmatj, qmati, bmat, bmatj, bmati);
    } catch (const std::exception &) { // bad_alloc, or a size beyond what a vector can hold
        printf("*************ran out of space****************\n");
    }
}

// resultX = B (initialX - fp) + fp + intercept, fp repeated with period rowDim. A
// rowDim below 1 gives fp no period (0 divides, a negative one indexes past the fp of
// no elements): refused with its line, resultX not written. A colDim at or below 0 is a
// state of no elements.
void applySparseReducedForm(int rowDim, int colDim, double *initialX, double *fp,
                            double *intercept, double *bmat, int *bmatj, int *bmati,
                            double *resultX)
{
    if (rowDim < 1) {
        reportOutOfBounds("applySparseReducedForm", "rowDim", rowDim);
        return;
    }
    std::vector<double> deviations(std::max(colDim, 1));
    // fp's index is k mod rowDim, taken without forming k + rowDim, which can pass the
    // int range
    for (int k = 0; k < colDim; k++) // deviations = initialX - fp, fp periodic
        deviations[k] = initialX[k] - fp[k % rowDim];
    amux_(&rowDim, deviations.data(), resultX, bmat, bmatj, bmati); // resultX = B deviations
    for (int i = 0; i < rowDim; i++)
        resultX[i] = (resultX[i] + fp[i]) + intercept[i];
}
