// Essential state and transition matrix: the state columns of H that carry a
// coefficient, and the dense one-period transition A of those variables built from
// the final H and the column-pivoted QR of its lead block.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran.h"
#include "sparseVellInternal.h"

// js[c] = number (1..n, column order) of essential state column c, else 0; returns n.
int identifyEssential(int neq, int hcols, double *hmat, int *hmatj, int *hmati, int *js,
                      void *aPointerToVoid) {
    (void)aPointerToVoid;
    int hrows = neq;
    int nstate = hcols - hrows;
    int normMax = 0;
    std::vector<double> colNorm(std::max(hcols, 1), 0.0);
    cnrms_(&neq, &normMax, hmat, hmatj, hmati, colNorm.data()); // colNorm(c) = max_r |H(r,c)|
    // a variable carrying a coefficient in block b is essential in blocks b .. last state block
    for (int c = 0; c < nstate; c++)
        if (colNorm[c] > ZERO_TOLERANCE)
            for (int cc = c; cc < nstate; cc += hrows) js[cc] = 1;
    int count = 0;
    for (int c = 0; c < nstate; c++)
        if (js[c] > 0) js[c] = ++count;
    return count;
}

// damat (row-major ia x ia) = A, the transition of the essential state; on failure
// *returnCode is set and damat is left alone.
void constructA(int *maxNumberOfHElements, int *returnCode, int hrows, int hcols, int ia,
                int *js, double *hmat, int *hmatj, int *hmati,
                double *annihilator, int *annihilatorj, int *annihilatori,
                double *rmat, int *rmatj, int *rmati, int *prow, int *pcol,
                double *damat, void *aPointerToVoid) {
    (void)aPointerToVoid;
    static int maxHElementsEncountered = 0;
    int n = ia;
    int cap = *maxNumberOfHElements;
    int rsize = hrows * hrows + 1;
    int nstate = hcols - hrows;
    int one = 1, zero = 0, ierr = 0;
    std::vector<int> perm(std::max(hrows, 1), 0);
    std::vector<int> iw(std::max(hcols, 1), 0);
    std::vector<double> tempHmat(std::max(cap, 1), 0.0);
    std::vector<int> tempHmatj(std::max(cap, 1), 0), tempHmati(hrows + 1, 0);
    std::vector<double> tempRmat(rsize, 0.0);
    std::vector<int> tempRmatj(rsize, 0), tempRmati(hrows + 1, 0);
    std::vector<double> gmat(std::max(cap, 1), 0.0);
    std::vector<int> gmatj(std::max(cap, 1), 0), gmati(hrows + 1, 0);
    std::vector<double> diag(std::max(hrows, 1), 0.0);
    std::vector<int> idiag(std::max(hrows, 1), 0);
    std::vector<double> gtmat(std::max(cap, 1), 0.0);
    std::vector<int> gtmatj(std::max(cap, 1), 0), gtmati(hcols + 1, 0);
    std::vector<double> xo(std::max(hrows, 1), 0.0);
    std::vector<int> jxo(std::max(hrows, 1), 0), ixo(hrows + 1, 0);
    const size_t columnsOfX = std::max<size_t>((size_t)hrows * n, 1);  // n columns of hrows each
    std::vector<double> y(columnsOfX, 0.0), x(columnsOfX, 0.0);
    *returnCode = 0;

    time_sparseMult = 0.0;
    double t0 = cpuSeconds();
    amub_(&hrows, &hcols, &one, annihilator, annihilatorj, annihilatori, hmat, hmatj, hmati,
          tempHmat.data(), tempHmatj.data(), tempHmati.data(), &cap, iw.data(), &ierr); // T = Q'H
    time_sparseMult += cpuSeconds() - t0;
    checkAssertion(ierr == 0, 1494, 2117, returnCode);
    if (*returnCode != 0) return;
    maxHElementsEncountered = std::max(maxHElementsEncountered, tempHmati[hrows] - tempHmati[0]);

    filter_(&hrows, &one, &ZERO_TOLERANCE, tempHmat.data(), tempHmatj.data(), tempHmati.data(),
            tempHmat.data(), tempHmatj.data(), tempHmati.data(), &cap, &ierr); // T = T less |t| <= tol

    for (int i = 0; i < hrows; i++) perm[prow[i]] = i + 1;
    rperm_(&hrows, rmat, rmatj, rmati, tempRmat.data(), tempRmatj.data(), tempRmati.data(),
           perm.data(), &one); // R = P_row R
    rperm_(&hrows, tempHmat.data(), tempHmatj.data(), tempHmati.data(), gmat.data(), gmatj.data(),
           gmati.data(), perm.data(), &one); // G = P_row T
    for (int p = 0; p < hrows; p++) perm[pcol[p]] = p + 1;

    int len = 0;
    getdia_(&hrows, &hrows, &zero, tempRmat.data(), tempRmatj.data(), tempRmati.data(), &len,
            diag.data(), idiag.data(), &zero); // d = diag(R)
    for (int i = 0; i < hrows; i++) diag[i] = 1.0 / diag[i];
    diamua_(&hrows, &zero, tempRmat.data(), tempRmatj.data(), tempRmati.data(), diag.data(),
            tempRmat.data(), tempRmatj.data(), tempRmati.data()); // R' = D^-1 R (unit diagonal)
    diamua_(&hrows, &zero, gmat.data(), gmatj.data(), gmati.data(), diag.data(), gmat.data(),
            gmatj.data(), gmati.data()); // G' = D^-1 G

    time_extract = 0.0;
    time_backsolve = 0.0;
    count_constructA = 0;
    // G' by columns, so that extracting a column reads only that column's entries
    t0 = cpuSeconds();
    csrcsc2_(&hrows, &hcols, &one, &one, gmat.data(), gmatj.data(), gmati.data(), gtmat.data(),
             gtmatj.data(), gtmati.data()); // Gt = G''
    time_extract += cpuSeconds() - t0;
    for (int c = 0; c < nstate; c++) {
        if (js[c] == 0) continue;
        int k = js[c] - 1;
        int c1 = c + 1, nr = 0, nc = 0;
        count_constructA++;
        t0 = cpuSeconds();
        submat_(&hcols, &one, &c1, &c1, &one, &hrows, gtmat.data(), gtmatj.data(), gtmati.data(),
                &nr, &nc, xo.data(), jxo.data(), ixo.data()); // xo = Gt(c, :) = G'(:, c)'
        time_extract += cpuSeconds() - t0;
        csrdns_(&one, &hrows, xo.data(), jxo.data(), ixo.data(), &y[(size_t)k * hrows], &one,
                &ierr); // y_k = dense xo
        checkAssertion(ierr == 0, 1540, 2180, returnCode);
        if (*returnCode != 0) return;
        t0 = cpuSeconds();
        usol_(&hrows, &x[(size_t)k * hrows], &y[(size_t)k * hrows], tempRmat.data(),
              tempRmatj.data(), tempRmati.data()); // x_k = R'^-1 y_k
        time_backsolve += cpuSeconds() - t0;
    }

    std::fill(damat, damat + (size_t)n * n, 0.0);
    // each variable outside the last state block moves to its copy one block later
    for (int r = 0; r < hcols - 2 * hrows; r++)
        if (js[r] != 0) damat[(size_t)(js[r] - 1) * n + (js[r + hrows] - 1)] = 1.0;
    // last state block: row e of -(lead block)^-1 (state columns), unpivoted through perm
    for (int r = std::max(hcols - 2 * hrows, 0); r < nstate; r++) {
        if (js[r] == 0) continue;
        int e = r - (hcols - 2 * hrows);
        for (int j = 0; j < nstate; j++) {
            if (js[j] == 0) continue;
            double v = -x[(size_t)(js[j] - 1) * hrows + perm[e] - 1];
            if (std::fabs(v) > ZERO_TOLERANCE) damat[(size_t)(js[r] - 1) * n + (js[j] - 1)] = v;
        }
    }
    *maxNumberOfHElements = maxHElementsEncountered;
}
