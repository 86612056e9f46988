// Arnoldi eigenvalue driver: the eigenvalues of largest magnitude of a sparse matrix
// and their vectors by ARPACK's implicitly restarted Arnoldi iteration, with the
// count of those that lie outside the unit circle.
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
    printf("Done with first call to DNAUPD");
    fflush(stdout);
    time_arpack += cpuSeconds() - t0;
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
