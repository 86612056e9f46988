// Autoregression: drop negligible entries of H, record the rows whose lead block is
// empty as auxiliary initial conditions in Q and shift them one block right, and
// annihilate rows by the QR of the lead block, until that block has full rank.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "fortran.h"
#include "sparseVellInternal.h"

// 1 when row targetRow (from 1) stores no column in (ncols-blockLength, ncols]. A row
// number below 1 names no row (its start would lie before mati): refused with its line
// and 0, so that a caller that shifts the rows answering 1 leaves it alone. The block's
// left edge is formed in 64 bits, where any ncols and blockLength have it.
int rowEndsInZeroBlock(int targetRow, int blockLength, double *mat, int *matj, int *mati,
                       int ncols) {
    (void)mat;
    if (targetRow < 1) {
        reportOutOfBounds("rowEndsInZeroBlock", "targetRow", targetRow);
        return 0;
    }
    const long long leftEdge = (long long)ncols - blockLength;
    for (int k = mati[targetRow - 1]; k < mati[targetRow]; k++)
        if (leftEdge < matj[k - 1] && matj[k - 1] <= ncols) return 0;
    return 1;
}

// Append to Q every row of H whose lead block is empty, shifting it one block right
// until its lead block holds an element; the new number of rows of Q, or -1.
int shiftRightAndRecord(int *maxNumberOfHElements, int *returnCode, int dim, int rowsInQ,
                        double *qmat, int *qmatj, int *qmati, int hrows, int hcols,
                        double *hmat, int *hmatj, int *hmati, void *aPointerToVoid) {
    static int maxHElementsEncountered = 0;
    (void)aPointerToVoid;

    // an empty row of H makes the stacked system rank deficient
    int zeroRow = 0;
    for (int i = 0; i < hrows && !zeroRow; i++)
        if (hmati[i] == hmati[i + 1]) zeroRow = 1;
    checkAssertion(!zeroRow, 653, 3246, returnCode);
    if (*returnCode != 0) return -1;

    int qextent = qmati[rowsInQ] - qmati[0];  // elements Q holds, its next free position from 0
    maxHElementsEncountered = std::max(maxHElementsEncountered, qextent);

    const int qcols = hcols - hrows;  // Q's columns: the state columns of H
    for (int i = 1; i <= hrows; i++) {
        while (rowEndsInZeroBlock(i, dim, hmat, hmatj, hmati, hcols)) {
            // a row beyond Q's columns cannot be independent of those before it (and Q's
            // row starts have room for no more)
            checkAssertion(rowsInQ < qcols, 666, 3246, returnCode);
            if (*returnCode != 0) return -1;
            qmati[rowsInQ] = qextent + 1;  // open a new row of Q
            rowsInQ++;
            for (int p = hmati[i - 1]; p < hmati[i]; p++) {
                qmat[qextent] = hmat[p - 1];  // record the element as it stands
                qmatj[qextent] = hmatj[p - 1];
                qextent++;
                if (qextent >= *maxNumberOfHElements) {
                    checkAssertion(0, 680, 1430, returnCode);
                    return -1;
                }
                hmatj[p - 1] += dim;  // shift the element one block right
            }
        }
    }
    qmati[rowsInQ] = qextent + 1;

    maxHElementsEncountered = std::max(maxHElementsEncountered, qextent);
    *maxNumberOfHElements = maxHElementsEncountered;
    return rowsInQ;
}

// 1 when each of the n entries of p is one of 0 .. n-1, each exactly once.
static int isPermutation(int n, const int *p, std::vector<int> &chkJs) {
    std::fill(chkJs.begin(), chkJs.end(), 0);
    for (int k = 0; k < n; k++)
        if (p[k] >= 0 && p[k] < n) chkJs[p[k]]++;
    for (int k = 0; k < n; k++)
        if (chkJs[k] != 1) return 0;
    return 1;
}

// Record auxiliary initial conditions in Q and annihilate rows of H until its lead
// block has full rank; the number of rows recorded in Q, or -1.
int autoRegression(int *maxNumberOfHElements, int *returnCode, int hrows, int hcols,
                   double *hmat, int *hmatj, int *hmati,
                   double *qmat, int *qmatj, int *qmati,
                   double *newHmat, int *newHmatj, int *newHmati,
                   double *annihilator, int *annihilatorj, int *annihilatori,
                   double *rmat, int *rmatj, int *rmati,
                   int *prow, int *pcol, void *aPointerToVoid) {
    static int maxHElementsEncountered = 0;
    const int originalMaxHElements = *maxNumberOfHElements;
    double time_shiftRightAndRecord = 0.0, time_annihilateRows = 0.0;
    int count_ARloop = 0, swapped = 0, rowsInQ = 0, rnk = 0;

    for (int i = 0; i < hrows; i++) {
        prow[i] = i;
        pcol[i] = i;
    }
    time_rightMostAllZeroQ = 0.0;
    time_rmazq_alloc = 0.0;
    time_constructQRDecomposition = 0.0;
    time_sparseMult = 0.0;
    count_rightMostAllZeroQ = 0;
    printf("autoRegression:  ztol=%g\n", ZERO_TOLERANCE);

    // current H and next H: the two buffers, exchanged by reference
    double *cur = hmat, *next = newHmat;
    int *curj = hmatj, *nextj = newHmatj;
    int *curi = hmati, *nexti = newHmati;

    while (rnk != hrows) {
        count_ARloop++;

        // H = H less the entries at most 1e-8 times their row's largest magnitude
        const int job = 3, len = *maxNumberOfHElements;
        const double ztol = 1.0e-8;
        int ierr = 0;
        filter_(&hrows, &job, &ztol, cur, curj, curi, cur, curj, curi, &len, &ierr);

        double t0 = cpuSeconds();
        rowsInQ = shiftRightAndRecord(maxNumberOfHElements, returnCode, hrows, rowsInQ,
                                      qmat, qmatj, qmati, hrows, hcols, cur, curj, curi,
                                      aPointerToVoid);
        time_shiftRightAndRecord += cpuSeconds() - t0;
        if (*returnCode != 0) return -1;
        maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);
        *maxNumberOfHElements = originalMaxHElements;

        t0 = cpuSeconds();
        rnk = annihilateRows(maxNumberOfHElements, returnCode, hrows, hcols, cur, curj, curi,
                             next, nextj, nexti, annihilator, annihilatorj, annihilatori,
                             rmat, rmatj, rmati, prow, pcol, aPointerToVoid);
        time_annihilateRows += cpuSeconds() - t0;
        if (*returnCode != 0) return -1;
        maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);
        *maxNumberOfHElements = originalMaxHElements;

        if (rnk < hrows) {  // the product becomes the H of the next pass
            std::swap(cur, next);
            std::swap(curj, nextj);
            std::swap(curi, nexti);
            swapped = 1 - swapped;
        }
    }

    if (swapped) {
        // An odd number of exchanges left the final H in the newHmat arrays: copy it
        // back into hmat, where the caller and step 2 read it.
        const int one = 1;
        copmat_(&hrows, newHmat, newHmatj, newHmati, hmat, hmatj, hmati, &one, &one);  // H = final H
        maxHElementsEncountered = std::max(maxHElementsEncountered, hmati[hrows] - hmati[0]);
    }

    checkAssertion(validCSRMatrix(rowsInQ, qmat, qmatj, qmati), 568, 3084, returnCode);
    checkAssertion(validCSRMatrix(hrows, newHmat, newHmatj, newHmati), 569, 3092, returnCode);
    checkAssertion(validCSRMatrix(hrows, annihilator, annihilatorj, annihilatori), 570, 3100,
                   returnCode);
    checkAssertion(validCSRMatrix(hrows, rmat, rmatj, rmati), 571, 3108, returnCode);
    if (*returnCode != 0) return -1;

    std::vector<int> chkJs(std::max(hrows, 1));
    int valid = isPermutation(hrows, prow, chkJs) && isPermutation(hrows, pcol, chkJs);
    checkAssertion(valid, 587, 3143, returnCode);
    if (*returnCode != 0) return -1;

    printf("  shiftRightAndRecord = %g sec (%d)\n", time_shiftRightAndRecord, count_ARloop);
    printf("    rightMostAllZeroQ =   %g sec (%d)\n", time_rightMostAllZeroQ,
           count_rightMostAllZeroQ);
    printf("      alloc           =     %g\n", time_rmazq_alloc);
    printf("  annihilateRows      = %g sec (%d)\n", time_annihilateRows, count_ARloop);
    printf("    constructQRDecomp =   %g sec\n", time_constructQRDecomposition);
    printf("      dgeqpf + dorgqr =     %g sec\n", qr_sec);
    printf("    sparseMult        =   %g sec\n", time_sparseMult);

    *maxNumberOfHElements = maxHElementsEncountered;
    return rowsInQ;
}
