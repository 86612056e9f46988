// Arnoldi eigenvalue driver: the eigenvalues of largest magnitude of a sparse matrix
// and their vectors by ARPACK's implicitly restarted Arnoldi iteration, with the
// count of those that lie outside the unit circle; and the measures that tell whether
// such vectors span an invariant subspace of the matrix.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fortran.h"
#include "sparseVellInternal.h"

// rootr/rooti = Ritz values of largest magnitude of M (amat, nroot x nroot), spanVecs =
// their Ritz vectors, *nlarge = how many of the first nev lie outside the unit circle.
// 0 on success, -1 on failure.
int useArpack(int *maxNumberOfHElements, int maxnev, int nroot,
              double *amat, int *amatj, int *amati,
              double *spanVecs, double *rootr, double *rooti, int *nlarge) {
    (void)maxNumberOfHElements;
    time_arpack = 0.0;
    time_sparseMatTimesVec = 0.0;
    int ido = 0, info = 0;
    int maxn = nroot;
    int nev = maxnev + (TESTBLANCHARDKAHN != 0 ? 1 : 0);
    int maxncv = (2 * nev + 1 < maxn) ? 2 * nev + 1 : maxn - 1;
    int lworkl = 3 * maxncv * maxncv + 6 * maxncv;
    int ldv = maxn;
    std::vector<int> iparam(11, 0), ipntr(14, 0);
    std::vector<int> select(std::max(maxncv, 1), 0);
    std::vector<double> resid(std::max(maxn, 1), 0.0);
    std::vector<double> workd(std::max(3 * maxn, 1), 0.0);
    std::vector<double> workl(std::max(lworkl, 1), 0.0);
    std::vector<double> workev(std::max(3 * maxncv, 1), 0.0);
    iparam[0] = 1;    // exact shifts
    iparam[2] = 3000; // iteration limit
    iparam[6] = 1;    // regular mode: the operator is M itself
    double tol = ZERO_TOLERANCE;

    printf("useArpack, first call to DNAUPD:  tol0=%g, tol1=%g\n", ZERO_TOLERANCE, ZERO_TOL1);
    printf("About to call DNAUPD");
    fflush(stdout);
    double t0 = cpuSeconds();
    dnaupd_(&ido, "I", &maxn, "LM", &nev, &tol, resid.data(), &maxncv, spanVecs, &ldv,
            iparam.data(), ipntr.data(), workd.data(), workl.data(), &lworkl, &info, 1, 2);
    time_arpack += cpuSeconds() - t0;
    printf("Done with first call to DNAUPD");
    fflush(stdout);
    if (info != 0) {
        printf("error return from dnaupd, ierr=%d\n", info);
        return -1;
    }

    count_useArpack = 0;
    for (;;) {
        if (ido == 99) break;
        if (ido == -1 || ido == 1) {
            t0 = cpuSeconds();
            amux_(&maxn, &workd[ipntr[0] - 1], &workd[ipntr[1] - 1], amat, amatj,
                  amati); // y = M x (ipntr is 1-based)
            time_sparseMatTimesVec += cpuSeconds() - t0;
        } else {
            printf("error not -1,1 from dnaupd, ido=%d\n", ido);
            return -1;
        }
        t0 = cpuSeconds();
        dnaupd_(&ido, "I", &maxn, "LM", &nev, &tol, resid.data(), &maxncv, spanVecs, &ldv,
                iparam.data(), ipntr.data(), workd.data(), workl.data(), &lworkl, &info, 1, 2);
        time_arpack += cpuSeconds() - t0;
        if (info != 0) {
            printf("error return from dnaupd, ierr=%d\n", info);
            return -1;
        }
        count_useArpack++;
    }

    int rvec = 1;
    double sigmar = 0.0, sigmai = 0.0;
    t0 = cpuSeconds();
    dneupd_(&rvec, "A", select.data(), rootr, rooti, spanVecs, &ldv, &sigmar, &sigmai,
            workev.data(), "I", &maxn, "LM", &nev, &tol, resid.data(), &maxncv, spanVecs, &ldv,
            iparam.data(), ipntr.data(), workd.data(), workl.data(), &lworkl, &info, 1, 1,
            2); // Ritz values and vectors (Z overwrites V)
    time_arpack += cpuSeconds() - t0;
    if (info != 0) {
        printf("error return from dneupd, ierr=%d\n", info);
        return -1;
    }

    *nlarge = 0;
    for (int i = 0; i < nev; i++) {
        double modulus = std::sqrt(rootr[i] * rootr[i] + rooti[i] * rooti[i]);
        if (modulus > 1.0 + ZERO_TOL1) (*nlarge)++;
    }
    return 0;
}

// The k columns of vecs (n x k, leading dimension n), each entry taken as Q stores it
// (|v| <= ZERO_TOLERANCE as 0), against M (amat, n x n): *independence = |R_kk| / |R_11|
// of their column-pivoted QR V P = U R; *residual = ||M U - U (U' M U)||_F / ||M||_F,
// the invariance residual of their orthonormal basis U; *outside = the number of
// eigenvalues of U' M U whose modulus exceeds 1 + ZERO_TOL1. 0, or -1 when LAPACK fails.
int measureInvariantSpace(int n, int k, const double *vecs, const double *amat,
                          const int *amatj, const int *amati, double *independence,
                          double *residual, int *outside) {
    *independence = 1.0;
    *residual = 0.0;
    *outside = 0;
    if (k <= 0) return 0;
    const size_t nk = (size_t)n * k;
    std::vector<double> u(vecs, vecs + nk);
    for (double &v : u)
        if (!(std::fabs(v) > ZERO_TOLERANCE)) v = 0.0;  // the drop Q's rows undergo
    std::vector<int> jpvt(k, 0);
    std::vector<double> tau(k, 0.0), w(nk, 0.0), t((size_t)k * k, 0.0);
    std::vector<double> wr(k, 0.0), wi(k, 0.0);
    int info = 0, query = -1, one = 1;
    double qrWork = 0.0, orgWork = 0.0, eigWork = 0.0, dummy = 0.0;
    dgeqp3_(&n, &k, u.data(), &n, jpvt.data(), tau.data(), &qrWork, &query, &info);
    dorgqr_(&n, &k, &k, u.data(), &n, tau.data(), &orgWork, &query, &info);
    dgeev_("N", "N", &k, t.data(), &k, wr.data(), wi.data(), &dummy, &one, &dummy, &one,
           &eigWork, &query, &info, 1, 1);
    int lwork = std::max({(int)qrWork, (int)orgWork, (int)eigWork, 4 * k + 1});
    std::vector<double> work(lwork, 0.0);

    dgeqp3_(&n, &k, u.data(), &n, jpvt.data(), tau.data(), work.data(), &lwork,
            &info); // V P = U R, |R_11| >= |R_22| >= ...
    if (info != 0) return -1;
    double r11 = std::fabs(u[0]), rkk = std::fabs(u[(size_t)(k - 1) * n + (k - 1)]);
    *independence = r11 > 0.0 ? rkk / r11 : 0.0;
    dorgqr_(&n, &k, &k, u.data(), &n, tau.data(), work.data(), &lwork, &info); // u = U
    if (info != 0) return -1;

    for (int j = 0; j < k; j++)
        amux_(&n, &u[(size_t)j * n], &w[(size_t)j * n], amat, amatj, amati); // W = M U
    double plus = 1.0, minus = -1.0, zero = 0.0;
    dgemm_("T", "N", &k, &k, &n, &plus, u.data(), &n, w.data(), &n, &zero, t.data(), &k, 1,
           1); // T = U' M U
    dgemm_("N", "N", &n, &k, &k, &minus, u.data(), &n, t.data(), &k, &plus, w.data(), &n, 1,
           1); // W = M U - U T
    double rnorm = 0.0, mnorm = 0.0;
    for (double v : w) rnorm += v * v;
    for (int p = amati[0]; p < amati[n]; p++) mnorm += amat[p - 1] * amat[p - 1];
    *residual = mnorm > 0.0 ? std::sqrt(rnorm / mnorm) : (rnorm > 0.0 ? INFINITY : 0.0);

    dgeev_("N", "N", &k, t.data(), &k, wr.data(), wi.data(), &dummy, &one, &dummy, &one,
           work.data(), &lwork, &info, 1, 1); // eigenvalues of T
    if (info != 0) return -1;
    for (int i = 0; i < k; i++)
        if (std::sqrt(wr[i] * wr[i] + wi[i] * wi[i]) > 1.0 + ZERO_TOL1) (*outside)++;
    return 0;
}
