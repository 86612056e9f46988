// Residual check of a reduced form: the row norms of H S, where S stacks the identity on
// the lagged state, the rows of B, and B_1 applied to the last lags blocks.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "fortran.h"
#include "sparseVellInternal.h"

// normVec = Euclidean row norms of R = H S; 0, or 1 (capacity exhausted, nothing written).
static int residualNorms(int *maxNumberOfHElements, int hrows, int lags, int leads,
                           double *hmat, int *hmatj, int *hmati,
                           int *auxiliaryInitialConditions, int *rowsInQ,
                           double *bmat, int *bmatj, int *bmati,
                           int *essential, double *rootr, double *rooti,
                           double *normVec, void *aPointerToVoid)
{
    (void)auxiliaryInitialConditions, (void)rowsInQ, (void)essential, (void)rootr,
        (void)rooti, (void)aPointerToVoid;
    int capacity = *maxNumberOfHElements;
    int maxHElementsEncountered = 0;
    int neqTimesTau = hrows * lags, neqTimesTheta = hrows * leads;
    int sRows = hrows * (lags + leads + 1);
    int bEntries = bmati[neqTimesTheta] - bmati[0];
    int one = 1, two = 2, nr = 0, nc = 0, ierr = 0;
    // every array as large as the capacity, and at least as large as what it must hold
    int cap1 = std::max(capacity, 1);
    int sCap = std::max(cap1, neqTimesTau + bEntries);
    int bCap = std::max(cap1, bEntries);
    std::vector<double> ltpt(sCap), forBMult(sCap), bOne(bCap), prod(cap1), forHMult(cap1);
    std::vector<int> ltptj(sCap), ltpti(std::max(cap1, sRows + 1));
    std::vector<int> forBMultj(sCap), forBMulti(std::max(cap1, neqTimesTau + 1));
    std::vector<int> bOnej(bCap), bOnei(std::max(cap1, hrows + 1));
    std::vector<int> prodj(cap1), prodi(std::max(cap1, hrows + 1));
    std::vector<int> forHMultj(cap1), forHMulti(std::max(cap1, hrows + 1));
    std::vector<int> iw(std::max(neqTimesTau, 1));

    /* S0 rows 1 .. n L: the identity on the lagged state */
    for (int r = 1; r <= neqTimesTau; r++) {
        ltpt[r - 1] = 1.0;
        ltptj[r - 1] = r;
        ltpti[r - 1] = r;
    }
    ltpti[neqTimesTau] = neqTimesTau + 1;
    int ipos = neqTimesTau + 1;
    copmat_(&neqTimesTheta, bmat, bmatj, bmati, ltpt.data(), ltptj.data(),
            &ltpti[neqTimesTau], &ipos, &one); // S0 rows n L+1 .. n L+n F = B
    int wFirst = neqTimesTheta + 1, wLast = neqTimesTheta + neqTimesTau;
    int s0Rows = neqTimesTau + neqTimesTheta;
    submat_(&s0Rows, &one, &wFirst, &wLast, &one, &neqTimesTau, ltpt.data(), ltptj.data(),
            ltpti.data(), &nr, &nc, forBMult.data(), forBMultj.data(),
            forBMulti.data()); // W = S0(n F+1 : n F+n L, 1 : n L)
    submat_(&neqTimesTheta, &one, &one, &hrows, &one, &neqTimesTau, bmat, bmatj, bmati, &nr,
            &nc, bOne.data(), bOnej.data(), bOnei.data()); // B_1 = B(1:n, 1:n L)
    amub_(&hrows, &neqTimesTau, &one, bOne.data(), bOnej.data(), bOnei.data(),
          forBMult.data(), forBMultj.data(), forBMulti.data(), prod.data(), prodj.data(),
          prodi.data(), &capacity, iw.data(), &ierr); // P = B_1 W
    if (ierr != 0) {
        printf("*************ran out of space****************\n");
        return 1;
    }
    // P and S0 may each hold nearly the capacity: their sum is counted in 64 bits
    long long need = (long long)(prodi[hrows] - prodi[0]) + (ltpti[hrows] - ltpti[0]) + ltpti[s0Rows];
    if (need >= capacity) {
        printf("*************ran out of space****************\n");
        return 1;
    }
    maxHElementsEncountered = std::max(maxHElementsEncountered, (int)need);  // below the capacity
    ipos = ltpti[s0Rows];
    copmat_(&hrows, prod.data(), prodj.data(), prodi.data(), ltpt.data(), ltptj.data(),
            &ltpti[s0Rows], &ipos, &one); // S = [S0; P]
    amub_(&hrows, &neqTimesTau, &one, hmat, hmatj, hmati, ltpt.data(), ltptj.data(),
          ltpti.data(), forHMult.data(), forHMultj.data(), forHMulti.data(), &capacity,
          iw.data(), &ierr); // R = H S
    if (ierr != 0) {
        printf("*************ran out of space****************\n");
        return 1;
    }
    maxHElementsEncountered =
        std::max(maxHElementsEncountered, forHMulti[hrows] - forHMulti[0]);
    rnrms_(&hrows, &two, forHMult.data(), forHMultj.data(), forHMulti.data(),
           normVec); // normVec(i) = ||R(i, :)||_2
    *maxNumberOfHElements = maxHElementsEncountered;
    return 0;
}

// 1, after the line naming the refused argument: the answer to a call whose sizes the
// arrays cannot hold.
static int refuse(const char *argument, long long value)
{
    reportOutOfBounds("satisfiesLinearSystemQ", argument, value);
    return 1;
}

// The exported entry: work storage sized from a capacity beyond the memory at hand is
// reported as an exhausted capacity. Sizes for which the stacking would index outside
// its arrays are refused with result 1, normVec and the capacity untouched: a negative
// hrows or lags (row starts of S or B would be written or read before their arrays),
// no lead (B_1 would be read from rows B does not have), or hrows (lags + leads + 1) + 1,
// the row starts of S, beyond an int (their indices would wrap).
int satisfiesLinearSystemQ(int *maxNumberOfHElements, int hrows, int lags, int leads,
                           double *hmat, int *hmatj, int *hmati,
                           int *auxiliaryInitialConditions, int *rowsInQ,
                           double *bmat, int *bmatj, int *bmati,
                           int *essential, double *rootr, double *rooti,
                           double *normVec, void *aPointerToVoid)
{
    if (hrows < 0) return refuse("hrows", hrows);
    if (lags < 0) return refuse("lags", lags);
    if (leads < 1) return refuse("leads", leads);
    const long long sRows = (long long)hrows * ((long long)lags + leads + 1);
    if (sRows + 1 > INT_MAX) return refuse("hrows*(lags+leads+1)", sRows);
    try {
        return residualNorms(maxNumberOfHElements, hrows, lags, leads, hmat, hmatj, hmati,
                             auxiliaryInitialConditions, rowsInQ, bmat, bmatj, bmati, essential,
                             rootr, rooti, normVec, aPointerToVoid);
    } catch (const std::exception &) { // bad_alloc, or a size beyond what a vector can hold
        printf("*************ran out of space****************\n");
        return 1;
    }
}
