// Row annihilation: H <- Q'H for the column-pivoted QR of H's lead block; rows whose
// lead block the rank test finds negligible move to the top with that block zeroed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fortran.h"
#include "sparseVellInternal.h"

// B P = Q R for the nr x nr block a: Q' into q, the upper triangle R into r, the
// identity into prow and the pivots (from 0) into pcol; returns the numerical rank.
int constructQRDecomposition(int matSize, int nr, int nc, double *a, int *ja, int *ia,
                             double *q, int *jq, int *iq, double *r, int *jr, int *ir,
                             int *prow, int *pcol, void *aPointerToVoid) {
    (void)aPointerToVoid;
    const int n = std::max(nr, 1);
    std::vector<double> denseA(std::max(nr * nc, 1));  // column-major, leading dimension nr
    std::vector<double> tau(n), diag(n);
    int lwork = 3 * nr;
    std::vector<double> work(std::max(lwork, 1));
    int info = 0, rank = 0, nzmax = matSize, norm = 0;

    csrdns_(&nr, &nr, a, ja, ia, denseA.data(), &nr, &info);  // denseA = B
    for (int i = 0; i < nr; i++) {
        pcol[i] = 0;  // every column is free to be a pivot
        prow[i] = i;
    }
    printf("csrToDns returned %d \n", info);

    double t0 = cpuSeconds();
    dgeqpf_(&nr, &nc, denseA.data(), &nr, pcol, tau.data(), work.data(), &info);  // B P = Q R
    printf("dgeqpf returned %d \n", info);
    qr_sec += cpuSeconds() - t0;

    int ierr = 0;
    dnscsr_(&nr, &nr, &nzmax, denseA.data(), &nr, r, jr, ir, &ierr);  // r = R and reflectors
    printf("dnsToCsr returned %d \n", ierr);
    getu_(&nr, r, jr, ir, r, jr, ir);  // r = upper triangle: R

    t0 = cpuSeconds();
    dorgqr_(&nr, &nc, &nr, denseA.data(), &nr, tau.data(), work.data(), &lwork, &info);  // denseA = Q
    printf("dorgqr returned %d \n", info);
    qr_sec += cpuSeconds() - t0;
    qr_count++;

    dnscsr_(&nr, &nr, &nzmax, denseA.data(), &nr, q, jq, iq, &ierr);  // q = Q
    int rows = nr, cols = nr;
    transp_(&rows, &cols, q, jq, iq, reinterpret_cast<int *>(denseA.data()), &ierr);  // q = Q'

    for (int i = 0; i < nr; i++) pcol[i] -= 1;  // pivots from 0

    rnrms_(&nr, &norm, r, jr, ir, diag.data());  // diag = max |R(i,:)|
    for (int i = 0; i < nr; i++)
        if (diag[i] / diag[0] > ZERO_TOLERANCE) rank++;  // 0/0 is not greater
    return rank;
}

// newH = Q'H with the rows beyond the rank moved to the top and their lead block
// zeroed, small elements dropped; Q' and R of the lead block left in the caller's
// triples. Returns the rank of the lead block, or -1.
int annihilateRows(int *maxNumberOfHElements, int *returnCode, int hrows, int hcols,
                   double *hmat, int *hmatj, int *hmati,
                   double *newHmat, int *newHmatj, int *newHmati,
                   double *annihilator, int *annihilatorj, int *annihilatori,
                   double *rmat, int *rmatj, int *rmati,
                   int *prow, int *pcol, void *aPointerToVoid) {
    static int maxHElementsEncountered = 0;
    const int blockSize = hrows * hrows + 1;
    const int cap = *maxNumberOfHElements;
    // Column workspace of the product: one entry per column of H, and more should a
    // column index lie beyond hcols, so that the product never writes past its end.
    int widest = hcols;
    for (int p = 0; p < hmati[hrows] - hmati[0]; p++) widest = std::max(widest, hmatj[p]);

    std::vector<int> perm(std::max(hrows, 1));
    std::vector<double> rightBlock(blockSize);
    std::vector<int> rightBlockj(blockSize), rightBlocki(hrows + 1);
    std::vector<double> tempHmat(std::max(cap, 1));
    std::vector<int> tempHmatj(std::max(cap, 1)), tempHmati(hrows + 1);
    std::vector<int> iw(std::max(widest, 1));
    printf("Inside Annhilate Rows: allocate matrices \n");

    printf("About to call extractSubmatrix \n");
    const int one = 1, firstLead = hcols - hrows + 1;
    int nr = 0, nc = 0;
    submat_(&hrows, &one, &one, &hrows, &firstLead, &hcols, hmat, hmatj, hmati, &nr, &nc,
            rightBlock.data(), rightBlockj.data(), rightBlocki.data());  // B = lead block of H

    double t0 = cpuSeconds();
    printf("About to call constructQRDecomposition \n");
    int rnk = constructQRDecomposition(blockSize, hrows, hrows, rightBlock.data(),
                                       rightBlockj.data(), rightBlocki.data(), annihilator,
                                       annihilatorj, annihilatori, rmat, rmatj, rmati, prow,
                                       pcol, aPointerToVoid);  // B P = Q R
    time_constructQRDecomposition += cpuSeconds() - t0;

    printf("About to call dropSmallElements");
    int ierr = 0;
    filter_(&hrows, &one, &ZERO_TOLERANCE, annihilator, annihilatorj, annihilatori,
            annihilator, annihilatorj, annihilatori, &blockSize, &ierr);  // Q' less |v| <= tol
    printf("dropSmallElements returnd %d \n", ierr);

    // rows beyond the rank go to the top, the others follow, each group in order
    for (int i = 0; i < hrows; i++)
        perm[prow[i]] = (i >= rnk) ? i - rnk + 1 : hrows - rnk + 1 + i;

    t0 = cpuSeconds();
    printf("About to call sparseMult \n");
    ierr = 0;
    amub_(&hrows, &hcols, &one, annihilator, annihilatorj, annihilatori, hmat, hmatj, hmati,
          newHmat, newHmatj, newHmati, &cap, iw.data(), &ierr);  // newH = Q'H
    time_sparseMult += cpuSeconds() - t0;
    checkAssertion(ierr == 0, 810, 1540, returnCode);
    if (*returnCode != 0) {
        // The product stopped at row ierr for want of room, its later row starts left as
        // the buffer held them: end newH at the last complete row, so that it stays a
        // triple within the capacity that the caller can read.
        if (ierr > 0 && ierr <= hrows)
            for (int r = ierr; r <= hrows; r++) newHmati[r] = newHmati[ierr - 1];
        return -1;
    }

    maxHElementsEncountered =
        std::max(maxHElementsEncountered, newHmati[hrows] - newHmati[0]);
    printf("About to call permuteRows \n");
    rperm_(&hrows, newHmat, newHmatj, newHmati, tempHmat.data(), tempHmatj.data(),
           tempHmati.data(), perm.data(), &one);  // T = newH with row k moved to perm[k-1]
    maxHElementsEncountered =
        std::max(maxHElementsEncountered, tempHmati[hrows] - tempHmati[0]);

    // the annihilated rows' lead blocks are negligible: make them exact zeros
    for (int i = 0; i < hrows - rnk; i++)
        for (int p = tempHmati[i]; p < tempHmati[i + 1]; p++)
            if (tempHmatj[p - 1] > hcols - hrows) tempHmat[p - 1] = 0.0;

    filter_(&hrows, &one, &ZERO_TOLERANCE, tempHmat.data(), tempHmatj.data(), tempHmati.data(),
            newHmat, newHmatj, newHmati, &cap, &ierr);  // newH = T less |v| <= tol

    checkAssertion(validCSRMatrix(hrows, hmat, hmatj, hmati), 841, 3265, returnCode);
    if (*returnCode != 0) return -1;

    *maxNumberOfHElements = maxHElementsEncountered;
    printf("About to leave annihilateRows \n");
    return rnk;
}
