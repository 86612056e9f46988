// Invariant space and augmentation of Q: the roots of the transition matrix A and a
// basis of the left invariant subspace of its large roots (sorted real Schur form or
// Arnoldi iteration), appended to Q as rows in the state columns of H.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "fortran.h"
#include "sparseVellInternal.h"

// 1 when the discrete-time root (re, im) is large: re^2 + im^2 > 1 + ZERO_TOL1.
int discreteSelect(double *realPart, double *imagPart) {
    return (*realPart * *realPart + *imagPart * *imagPart > 1.0 + ZERO_TOL1) ? 1 : 0;
}

// 1 when the continuous-time root is large: re > ZERO_TOLERANCE.
int continuousSelect(double *realPart, double *imagPart) {
    (void)imagPart;
    return (*realPart > ZERO_TOLERANCE) ? 1 : 0;
}

double time_measureInvariantSpace = 0.0;

// Largest order n of the transition matrix for which (2n+1)n+1 fits an int.
static const int maxDenseOrder = 32767;

// a + b, or INT_MAX when the sum is beyond an int (a, b >= 0).
static int clampedSum(long long a, long long b) {
    return (int)std::min<long long>(a + b, INT_MAX);
}

// Schur path: A' (damat, n x n, overwritten by its Schur form) = Z T Z' with the large
// roots first; rootr/rooti = all n roots, beyondQmat = Z, *sdim = number of large roots,
// *info = dgeesx's status, *time_dgees = the seconds of the call and its two lines;
// a/ja/ia = the sdim leading Schur vectors, one component per row, within room
// elements (*flag non-zero when they do not fit).
static void schurInvariantSpace(int n, int discreteTime, double *damat, double *beyondQmat,
                                double *rootr, double *rooti, int room, double *a, int *ja,
                                int *ia, int *sdim, int *info, double *time_dgees, int *flag) {
    int lwork = (2 * n + 1) * n + 1;
    int liwork = n * n;
    std::vector<double> work(lwork, 0.0);
    std::vector<int> anotheriwork(std::max(liwork, 1), 0);
    std::vector<int> bwork(n, 0);
    double rconde = 0.0, rcondv = 0.0;
    printf("using dgees\n");
    double t0 = cpuSeconds();
    dgeesx_("V", "S", discreteTime != 0 ? discreteSelect : continuousSelect, "B", &n, damat, &n,
            sdim, rootr, rooti, beyondQmat, &n, &rconde, &rcondv, work.data(), &lwork,
            anotheriwork.data(), &liwork, bwork.data(), info, 1, 1, 1); // A' = Z T Z', large roots first
    printf("done dgees: info = %d, sdim= %d, nroot = %d\n", *info, *sdim, n);
    printf("done dgees: rconde = %e, rcondv= %e\n", rconde, rcondv);
    *time_dgees = cpuSeconds() - t0;
    dnscsr_(&n, sdim, &room, beyondQmat, &n, a, ja, ia,
            flag); // a = the sdim leading Schur vectors, one component per row
}

// The tests the Ritz vectors of the large roots must pass before they become rows of
// Q, set from measurements with the gateway's tolerances (1e-10) on models with known B
// (one lag, one lead, hrows 10 to 60, the large roots and B's mixed by I + E / sqrt(r)
// or half that): near-defective pairs of large roots [l 1; d l] (l 1.02 or 1.6, d 1e-14
// to 1e-6), large roots of moduli 1.01 to 1.05 with stable ones up to 0.99 (or with the
// stable pair 0.99 first), the root 2 repeated 2 to 5 times beside one large root more
// than required, and the benchmark's two families (hrows 100 to 800). 1101 runs that
// took every set of vectors of the right count (the Schur form within 1e-10) set the
// bounds; 4320 runs on other models tried them, every one ending with the Schur form's
// code, and 1440 more with the remainder below always searched by Arnoldi iteration.
// - residual (measureInvariantSpace: the worst column of M U - U T against ||M u_j||)
//   over the gap between the least root of the span and the largest root left outside
//   it, a separation estimate: B's error was at most 3.25 times this estimate, and the
//   least estimate of a run with B off by more than 1e-9 was 1.24e-9 (a near-circle
//   cluster, gap 0.021, residual 2.6e-11). The bound 3e-10 keeps B within 1e-9: the 2670
//   runs it kept of the 4320 had B within 3.0e-10. The benchmark's few-large-roots
//   family estimates up to 2.4e-10 (ARPACK stops near its tolerance) and is kept. The
//   residual alone does not do (that cluster), nor a residual over ||M||_F, which a
//   large root elsewhere in M shrinks. It does not follow ZERO_TOLERANCE: a looser
//   Arnoldi tolerance leaves the Schur form to decide.
// - independence |R_kk| / |R_11| of the vectors' pivoted QR: Q_R is made of these
//   vectors, and solving with it loses up to machine precision / independence; right
//   vectors measured down to 1.2e-7 (near-defective pairs, whose span the residual
//   measures), wrong ones as low as 3.1e-10 (the half-large family, B off by 3e10).
// - every eigenvalue of U'M U outside the unit circle: the span holds large roots only.
// - no large root outside the span: a Krylov space from one start vector holds one
//   direction of a repeated root, and a span of the right size can then hold a large
//   root too many. The largest root left out is sought (largestRootOutsideSpan) first
//   loosely (tolerance 1e-2, 8 vectors, 50 restarts: 28 products at hrows 800 and 43 at
//   1600 on the few-large-roots family), which read between 3.4e-2 below and 1.2e-3
//   above the true modulus, and taken when 0.1 inside the bound; otherwise to 1e-8 (20
//   vectors, 300 restarts), which read within 2.5e-5 below (a root of a cluster near
//   0.987 taken for the largest) and 1.1e-9 above, and taken when 1e-4 inside it. All
//   1440 repeated-root runs were handed over, the root 2 found outside (read >= 1.998).
static const double maxSpanError = 3e-10;
static const double minIndependence = 1e-7;
static const double quickTol = 1e-2, quickMargin = 0.1;
static const int quickNcv = 8, quickLimit = 50;
static const double closeTol = 1e-8, closeMargin = 1e-4;
static const int closeNcv = 20, closeLimit = 300;

double time_largestRootOutsideSpan = 0.0;

// 1 when the k vectors (columns of vecs, n x k) span, to working accuracy, an invariant
// subspace of M (amat, n x n) that holds only large roots and leaves none out.
static int ritzSpaceHolds(int n, int k, const double *vecs, const double *amat,
                          const int *amatj, const int *amati) {
    double independence = 0.0, residual = 0.0, smallest = 0.0, rest = INFINITY;
    int outside = 0;
    std::vector<double> u((size_t)n * k, 0.0);
    double t0 = cpuSeconds();
    int failed = measureInvariantSpace(n, k, vecs, amat, amatj, amati, &independence,
                                       &residual, &outside, &smallest, u.data());
    time_measureInvariantSpace = cpuSeconds() - t0;
    // the gap can only be smaller than the least root of the span
    if (failed != 0 || independence < minIndependence || outside != k ||
        !(residual <= maxSpanError * smallest))
        return 0;
    t0 = cpuSeconds();
    int found = largestRootOutsideSpan(n, k, u.data(), amat, amatj, amati, quickTol, quickNcv,
                                       quickLimit, &rest);
    if (found == 0 && !(rest <= 1.0 + ZERO_TOL1 - quickMargin))
        found = largestRootOutsideSpan(n, k, u.data(), amat, amatj, amati, closeTol, closeNcv,
                                       closeLimit, &rest);
    time_largestRootOutsideSpan = cpuSeconds() - t0;
    return found >= 0 && rest <= 1.0 + ZERO_TOL1 - closeMargin &&
           residual <= maxSpanError * (smallest - rest);
}

// Q = [aux rows; invariant-space rows of A's large roots]; returns Q's row count, -1
// when the step gave up before its final checks.
int augmentQmatWithInvariantSpaceVectors(int *maxNumberOfHElements, int *returnCode,
                                         int discreteTime, int hrows, int hcols,
                                         double *hmat, int *hmatj, int *hmati,
                                         double *annihilator, int *annihilatorj, int *annihilatori,
                                         double *rmat, int *rmatj, int *rmati,
                                         int *prow, int *pcol,
                                         int auxiliaryInitialConditions, int constraintsNeeded,
                                         double *qmat, int *qmatj, int *qmati,
                                         int *essential, double *rootr, double *rooti,
                                         void *aPointerToVoid) {
    static int maxHElementsEncountered = 0;
    int aux = auxiliaryInitialConditions;
    double time_constructA = 0.0, time_useArpack = 0.0, time_dgees = 0.0;
    time_measureInvariantSpace = 0.0;
    time_largestRootOutsideSpan = 0.0;
    *returnCode = 0;
    int capacity = *maxNumberOfHElements;

    checkAssertion(constraintsNeeded >= 1, 1069, 3155, returnCode);
    checkAssertion(aux >= 0, 1070, 3164, returnCode);
    if (*returnCode != 0) return -1;

    int nstate = hcols - hrows;
    std::vector<int> js(std::max(nstate, 1), 0), wcols(std::max(nstate, 1), 0);
    int rowsInQ = aux;
    int qextent = qmati[aux] - qmati[0];
    int n = identifyEssential(hrows, hcols, hmat, hmatj, hmati, js.data(), aPointerToVoid);
    *essential = n;
    // A (n x n) and its Schur form's work ((2n+1)n+1 elements) are counted in int, as
    // LAPACK counts them; a larger essential state has no invariant space this step can
    // compute, or check when Arnoldi iteration computed it
    if (n > maxDenseOrder) {
        printf("augmentQmat:  %d essential state variables, more than the %d of the dense "
               "Schur form\n", n, maxDenseOrder);
        checkAssertion(0, 1112, 3208, returnCode);
        return -1;
    }
    std::vector<double> damat(std::max(n * n, 1), 0.0);
    maxHElementsEncountered = std::max({maxHElementsEncountered, qextent, n});

    // essential variables must be numbered 1, 2, 3, ... in column order
    int expected = 1, numbered = 1;
    for (int c = 0; c < nstate; c++) {
        if (js[c] == 0) continue;
        if (js[c] != expected) {
            numbered = 0;
            break;
        }
        expected++;
    }
    checkAssertion(numbered, 1094, 3224, returnCode);
    if (*returnCode != 0) return -1;

    double t0 = cpuSeconds();
    constructA(maxNumberOfHElements, returnCode, hrows, hcols, n, js.data(), hmat, hmatj, hmati,
               annihilator, annihilatorj, annihilatori, rmat, rmatj, rmati, prow, pcol,
               damat.data(), aPointerToVoid); // A of the essential state
    if (*returnCode != 0) return -1;
    time_constructA += cpuSeconds() - t0;
    maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);

    checkAssertion(validVector(n * n, damat.data()), 1111, 3208, returnCode);
    if (*returnCode != 0) return -1;

    int spacedim = constraintsNeeded - aux;
    int sdim = 0;
    int info = 0;
    if (n > 0) {
        *maxNumberOfHElements = capacity;
        int room = capacity - qextent;
        int one = 1, ierr = 0, flag = 0;
        std::vector<double> beyondQmat((size_t)n * n, 0.0);
        std::vector<double> a(std::max(capacity, 1), 0.0), ta(std::max(capacity, 1), 0.0);
        std::vector<int> ja(std::max(capacity, 1), 0), ia(n + 1, 0);
        std::vector<int> tja(std::max(capacity, 1), 0), tia(n + 1, 0);

        printf("augmentQmat: dimension=%d, numeigenvals=%d\n", n, spacedim);
        int maxroots = spacedim + (TESTBLANCHARDKAHN != 0 ? 3 : 2);
        // ARPACK's work array (3 ncv^2 + 6 ncv elements, ncv < n) must fit an int too
        long long ncv = std::min<long long>(2LL * (spacedim + (TESTBLANCHARDKAHN != 0)) + 1, n - 1);
        // Arnoldi iteration chooses its roots by modulus: continuous time (large roots by
        // their real part) is the Schur form's
        if (USEARPACK != 0 &&
            (discreteTime == 0 || n <= maxroots || 3 * ncv * ncv + 6 * ncv > INT_MAX)) {
            printf("unable to use ARPACK, switching to DGEESX\n");
            USEARPACK = 0;
        }
        maxHElementsEncountered = std::max(maxHElementsEncountered, qextent + 1);

        int arpackFailed = 0;
        if (USEARPACK != 0) {
            printf("using ARPACK\n");
            maxHElementsEncountered = std::max(maxHElementsEncountered,
                                               clampedSum(qextent, (long long)n * spacedim));
            dnscsr_(&n, &n, &capacity, damat.data(), &n, a.data(), ja.data(), ia.data(),
                    &ierr); // a = A' (the row-major A read column by column)
            // A truncated to the capacity would give wrong roots: refuse it
            checkAssertion(ierr == 0, 1288, 1430, returnCode);
            if (*returnCode != 0) return -1;
            t0 = cpuSeconds();
            int nvalues = 0;
            arpackFailed = useArpack(maxNumberOfHElements, spacedim, n, a.data(), ja.data(),
                                     ia.data(), beyondQmat.data(), rootr, rooti, &sdim, &nvalues);
            time_useArpack += cpuSeconds() - t0;
            // the vectors of the Ritz values counted large, in ARPACK's order, moved to the
            // front of beyondQmat; dneupd does not sort its values by magnitude, so the
            // first spacedim need not be these (a column only ever moves towards the front)
            int nchosen = 0;
            for (int i = 0; arpackFailed == 0 && i < nvalues; i++) {
                if (!largeRitzValue(rootr[i], rooti[i])) continue;
                if (nchosen != i)
                    std::copy(&beyondQmat[(size_t)i * n], &beyondQmat[(size_t)(i + 1) * n],
                              &beyondQmat[(size_t)nchosen * n]);
                nchosen++;
            }
            // The iteration may fail, miscount the large roots, or return vectors that do
            // not span their invariant space (a non-normal or defective cluster), or
            // span an invariant space that leaves a large root out: then the Schur form
            // decides
            if (arpackFailed != 0 || sdim != spacedim ||
                !ritzSpaceHolds(n, nchosen, beyondQmat.data(), a.data(), ja.data(), ia.data())) {
                printf("unable to use ARPACK, switching to DGEESX\n");
                USEARPACK = 0;
            } else {
                dnscsr_(&n, &nchosen, &room, beyondQmat.data(), &n, a.data(), ja.data(),
                        ia.data(), &flag); // a = [v_1 .. v_sdim], one component per row
            }
        }
        if (USEARPACK == 0) {
            maxHElementsEncountered = std::max(maxHElementsEncountered,
                                               clampedSum(qextent, (long long)n * n));
            // after a failed iteration, a Schur form that cannot get its work storage
            // leaves the step with no roots at all: the iteration's own site reports it
            try {
                schurInvariantSpace(n, discreteTime, damat.data(), beyondQmat.data(), rootr,
                                    rooti, room, a.data(), ja.data(), ia.data(), &sdim, &info,
                                    &time_dgees, &flag);
            } catch (const std::bad_alloc &) {
                if (arpackFailed == 0) throw;
                checkAssertion(0, 1183, 4001, returnCode);
                return -1;
            }
        }
        // Vectors beyond the room leave a cut short, its later row starts stale (on the
        // Arnoldi path those of A): reading it back would run past a's room.
        checkAssertion(flag == 0, 1288, 1430, returnCode);
        if (*returnCode != 0) return -1;
        filter_(&n, &one, &ZERO_TOLERANCE, a.data(), ja.data(), ia.data(), a.data(), ja.data(),
                ia.data(), &capacity, &ierr); // a = a less |v| <= tol
        csrcsc2_(&n, &n, &one, &one, a.data(), ja.data(), ia.data(), ta.data(), tja.data(),
                 tia.data()); // ta = a': one vector per row

        checkAssertion(tia[sdim] - tia[0] <= room, 1288, 1430, returnCode);
        // Q holds at most one row per state column (its row starts have room for no more)
        checkAssertion(aux + sdim <= nstate, 1290, 3172, returnCode);
        if (*returnCode != 0) return -1;
        int ipos = qextent + 1;
        copmat_(&sdim, ta.data(), tja.data(), tia.data(), qmat, qmatj, &qmati[aux], &ipos,
                &one); // Q(aux+1 : aux+sdim, :) = ta(1 : sdim, :)
        // column k of a vector is essential variable k: give it that variable's column of H
        int k = 0;
        for (int c = 0; c < nstate; c++)
            if (js[c] != 0) wcols[k++] = c + 1;
        for (int p = qextent + 1; p < qmati[aux + sdim]; p++) qmatj[p - 1] = wcols[qmatj[p - 1] - 1];
        rowsInQ = aux + sdim;
        filter_(&rowsInQ, &one, &ZERO_TOLERANCE, qmat, qmatj, qmati, qmat, qmatj, qmati, &capacity,
                &ierr); // Q = Q less |q| <= tol
    }

    if (TESTBLANCHARDKAHN != 0) {
        printf("augmentQmat:  number of large roots = %d\n", sdim);
        printf("augmentQmat:  number of required roots = %d\n", spacedim);
        checkAssertion(sdim >= spacedim, 1315, 1001, returnCode);
        checkAssertion(sdim <= spacedim, 1316, 1002, returnCode);
    }

    checkAssertion(validCSRMatrix(rowsInQ, qmat, qmatj, qmati), 1320, 3172, returnCode);
    // dgeesx did not compute or did not reorder the roots: neither they nor the rows hold
    checkAssertion(info == 0, 1321, 3180, returnCode);
    checkAssertion(validVector(n, rootr), 1321, 3180, returnCode);
    checkAssertion(validVector(n, rooti), 1322, 3188, returnCode);
    checkAssertion(n >= 0, 1323, 3208, returnCode);

    printf("  constructA          = %g sec (%d)\n", time_constructA, count_constructA);
    printf("    sparseMult        =   %g sec\n", time_sparseMult);
    printf("    extractSubmat     =   %g sec\n", time_extract);
    printf("    backsolve         =   %g sec\n", time_backsolve);
    if (USEARPACK != 0) {
        printf("  useArpack           = %g sec (%d)\n", time_useArpack, count_useArpack);
        printf("    dnaupd + dneupd   =   %g sec\n", time_arpack);
        printf("    sparseMatTimesVec =   %g sec\n", time_sparseMatTimesVec);
    } else {
        printf("  dgees               = %g sec\n", time_dgees);
    }

    *maxNumberOfHElements = maxHElementsEncountered;
    return rowsInQ;
}
