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

// |re + i im|.
static double modulusOf(double re, double im) { return std::sqrt(re * re + im * im); }

// 1 when the Ritz value re + i im lies outside the unit circle by more than ZERO_TOL1
// (its modulus, not the square, against the bound).
int largeRitzValue(double re, double im) { return modulusOf(re, im) > 1.0 + ZERO_TOL1; }

// rootr/rooti = Ritz values of largest magnitude of M (amat, nroot x nroot), spanVecs =
// their Ritz vectors, *nvalues = how many dneupd returned, *nlarge = how many of those
// lie outside the unit circle. 0 on success, -1 on failure.
int useArpack(int *maxNumberOfHElements, int maxnev, int nroot,
              double *amat, int *amatj, int *amati,
              double *spanVecs, double *rootr, double *rooti, int *nlarge, int *nvalues) {
    (void)maxNumberOfHElements;
    time_arpack = 0.0;
    time_sparseMatTimesVec = 0.0;
    int ido = 0, info = 0;
    int maxn = nroot;
    int nev = maxnev + (TESTBLANCHARDKAHN != 0 ? 1 : 0);
    const int wanted = nev;  // dnaupd may raise nev by one to keep a complex pair whole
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

    // dneupd returns the converged values (iparam(5) of them, in no order of magnitude),
    // nev + 1 when it keeps a complex pair whole; ARPACK may have raised nev itself
    int nconv = std::min(std::max(iparam[4], 0), wanted + 1);
    *nlarge = 0;
    for (int i = 0; i < nconv; i++)
        if (largeRitzValue(rootr[i], rooti[i])) (*nlarge)++;
    if (nvalues != nullptr) *nvalues = nconv;
    return 0;
}

// ||x|| for x of n doubles.
static double columnNorm(int n, const double *x) {
    double s = 0.0;
    for (int i = 0; i < n; i++) s += x[i] * x[i];
    return std::sqrt(s);
}

// The k columns of vecs (n x k, leading dimension n), each entry taken as Q stores it
// (|v| <= ZERO_TOLERANCE as 0), against M (amat, n x n): *independence = |R_kk| / |R_11|
// of their column-pivoted QR V P = U R; *residual = max_j ||M u_j - U t_j|| / ||M u_j||
// over the columns u_j of their orthonormal basis U, t_j the columns of T = U' M U;
// *outside = the number of eigenvalues of T whose modulus exceeds 1 + ZERO_TOL1 and
// *smallest (when given) the least modulus among them; basis (when given, n x k) = U.
// Each column is measured against its own image, so that a large root elsewhere in M
// cannot make a wrong direction look small. 0, or -1 when LAPACK fails.
int measureInvariantSpace(int n, int k, const double *vecs, const double *amat,
                          const int *amatj, const int *amati, double *independence,
                          double *residual, int *outside, double *smallest, double *basis) {
    *independence = 1.0;
    *residual = 0.0;
    *outside = 0;
    if (smallest != nullptr) *smallest = INFINITY;
    if (k <= 0) return 0;
    const size_t nk = (size_t)n * k;
    std::vector<double> u(vecs, vecs + nk);
    for (double &v : u)
        if (!(std::fabs(v) > ZERO_TOLERANCE)) v = 0.0;  // the drop Q's rows undergo
    std::vector<int> jpvt(k, 0);
    std::vector<double> tau(k, 0.0), w(nk, 0.0), t((size_t)k * k, 0.0);
    std::vector<double> wr(k, 0.0), wi(k, 0.0), image(k, 0.0);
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
    for (int j = 0; j < k; j++) image[j] = columnNorm(n, &w[(size_t)j * n]); // ||M u_j||
    double plus = 1.0, minus = -1.0, zero = 0.0;
    dgemm_("T", "N", &k, &k, &n, &plus, u.data(), &n, w.data(), &n, &zero, t.data(), &k, 1,
           1); // T = U' M U
    dgemm_("N", "N", &n, &k, &k, &minus, u.data(), &n, t.data(), &k, &plus, w.data(), &n, 1,
           1); // W = M U - U T
    for (int j = 0; j < k; j++) {
        double r = columnNorm(n, &w[(size_t)j * n]);
        double rel = image[j] > 0.0 ? r / image[j] : (r > 0.0 ? INFINITY : 0.0);
        *residual = std::max(*residual, rel);
    }
    if (basis != nullptr) std::copy(u.begin(), u.end(), basis);

    dgeev_("N", "N", &k, t.data(), &k, wr.data(), wi.data(), &dummy, &one, &dummy, &one,
           work.data(), &lwork, &info, 1, 1); // eigenvalues of T
    if (info != 0) return -1;
    double least = INFINITY;
    for (int i = 0; i < k; i++) {
        double modulus = modulusOf(wr[i], wi[i]);
        if (modulus > 1.0 + ZERO_TOL1) (*outside)++;
        least = std::min(least, modulus);
    }
    if (smallest != nullptr) *smallest = least;
    return 0;
}

// Largest order n - k of the remainder whose roots are computed densely. A Krylov space
// of the deflated operator cannot grow beyond that order, and on reaching it ARPACK
// restarts from a vector of its own random generator, whose state the next call's
// random start then no longer has; the dense form costs one more QR of U there.
static const int denseRemainderOrder = 40;

// *modulus = the largest modulus among the eigenvalues of U2' M U2, with [U U2] the
// orthogonal completion of U (n x k, orthonormal columns): the roots of M that span U
// leaves out, by dense LAPACK. 0, or -1 when LAPACK fails.
static int denseRemainderModulus(int n, int k, const double *u, const double *amat,
                                 const int *amatj, const int *amati, double *modulus) {
    int m = n - k, info = 0, query = -1, one = 1;
    *modulus = 0.0;
    if (m <= 0) return 0;
    std::vector<double> qr(u, u + (size_t)n * k), tau(std::max(k, 1), 0.0);
    std::vector<double> u2((size_t)n * m, 0.0), w((size_t)n * m, 0.0), c((size_t)m * m, 0.0);
    std::vector<double> wr(m, 0.0), wi(m, 0.0);
    for (int j = 0; j < m; j++) u2[(size_t)j * n + k + j] = 1.0;  // [0; I]
    double qrWork = 0.0, ormWork = 0.0, eigWork = 0.0, dummy = 0.0;
    dgeqrf_(&n, &k, qr.data(), &n, tau.data(), &qrWork, &query, &info);
    dormqr_("L", "N", &n, &m, &k, qr.data(), &n, tau.data(), u2.data(), &n, &ormWork, &query,
            &info, 1, 1);
    dgeev_("N", "N", &m, c.data(), &m, wr.data(), wi.data(), &dummy, &one, &dummy, &one,
           &eigWork, &query, &info, 1, 1);
    int lwork = std::max({(int)qrWork, (int)ormWork, (int)eigWork, 4 * n + 1});
    std::vector<double> work(lwork, 0.0);
    dgeqrf_(&n, &k, qr.data(), &n, tau.data(), work.data(), &lwork, &info); // U = Q R
    if (info != 0) return -1;
    dormqr_("L", "N", &n, &m, &k, qr.data(), &n, tau.data(), u2.data(), &n, work.data(), &lwork,
            &info, 1, 1); // U2 = Q [0; I], the columns of Q after span U
    if (info != 0) return -1;
    for (int j = 0; j < m; j++)
        amux_(&n, &u2[(size_t)j * n], &w[(size_t)j * n], amat, amatj, amati); // W = M U2
    double plus = 1.0, zero = 0.0;
    dgemm_("T", "N", &m, &m, &n, &plus, u2.data(), &n, w.data(), &n, &zero, c.data(), &m, 1,
           1); // C = U2' M U2
    dgeev_("N", "N", &m, c.data(), &m, wr.data(), wi.data(), &dummy, &one, &dummy, &one,
           work.data(), &lwork, &info, 1, 1); // eigenvalues of C
    if (info != 0) return -1;
    double largest = 0.0;
    for (int i = 0; i < m; i++) largest = std::max(largest, modulusOf(wr[i], wi[i]));
    *modulus = largest;
    return 0;
}

// x = (I - U U') x for U (n x k, orthonormal columns); c: k doubles of work.
static void projectOff(int n, int k, const double *u, double *x, double *c) {
    int inc = 1;
    double plus = 1.0, minus = -1.0, zero = 0.0;
    dgemv_("T", &n, &k, &plus, u, &n, x, &inc, &zero, c, &inc, 1); // c = U' x
    dgemv_("N", &n, &k, &minus, u, &n, c, &inc, &plus, x, &inc, 1); // x = x - U c
}

// *modulus = the largest modulus among the roots of M (amat, n x n) that the span of U
// (n x k, orthonormal columns) leaves out: the spectral radius of (I - UU') M, which in
// the basis [U U2] is [0 0; U2'MU U2'MU2], so that its roots are those of U2' M U2 (M's
// less the roots in span U, when span U is invariant) and k zeros. Arnoldi iteration
// for its one root of largest magnitude to tolerance tol, with ncv vectors and at most
// maxit restarts, from a fixed start off span U rather than from ARPACK's random
// generator, whose state sets the random start of every later run; a remainder too
// small to hold such a Krylov space densely. 0 when the iteration converged, 1 when
// computed densely, -1 when the iteration did not converge or failed.
int largestRootOutsideSpan(int n, int k, const double *u, const double *amat,
                           const int *amatj, const int *amati, double tol, int ncv, int maxit,
                           double *modulus) {
    *modulus = INFINITY;
    if (n - k <= denseRemainderOrder)
        return denseRemainderModulus(n, k, u, amat, amatj, amati, modulus) == 0 ? 1 : -1;
    int ido = 0, info = 1, nev = 1, rvec = 0;  // info 1: the start vector is resid
    ncv = std::min(ncv, n);
    int lworkl = 3 * ncv * ncv + 6 * ncv;
    std::vector<int> iparam(11, 0), ipntr(14, 0), select(ncv, 0);
    std::vector<double> resid(n, 0.0), v((size_t)n * ncv, 0.0), workd(3 * n, 0.0);
    std::vector<double> workl(lworkl, 0.0), workev(3 * ncv, 0.0), c(std::max(k, 1), 0.0);
    std::vector<double> dr(ncv + 1, 0.0), di(ncv + 1, 0.0);  // nev + 1, nev raised or not
    iparam[0] = 1;      // exact shifts
    iparam[2] = maxit;  // iteration limit
    iparam[6] = 1;      // regular mode: the operator itself
    unsigned long long s = 88172645463325252ULL;  // fixed values in [-1, 1)
    for (int i = 0; i < n; i++) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        resid[i] = (double)(s >> 11) / (double)(1ULL << 52) - 1.0;
    }
    projectOff(n, k, u, resid.data(), c.data()); // resid = (I - UU') resid
    for (;;) {
        dnaupd_(&ido, "I", &n, "LM", &nev, &tol, resid.data(), &ncv, v.data(), &n,
                iparam.data(), ipntr.data(), workd.data(), workl.data(), &lworkl, &info, 1, 2);
        if (info != 0) return -1;
        if (ido == 99) break;
        if (ido != -1 && ido != 1) return -1;
        double *y = &workd[ipntr[1] - 1];
        amux_(&n, &workd[ipntr[0] - 1], y, amat, amatj, amati); // y = M x (ipntr is 1-based)
        projectOff(n, k, u, y, c.data());                       // y = (I - UU') y
    }
    double sigmar = 0.0, sigmai = 0.0;
    dneupd_(&rvec, "A", select.data(), dr.data(), di.data(), v.data(), &n, &sigmar, &sigmai,
            workev.data(), "I", &n, "LM", &nev, &tol, resid.data(), &ncv, v.data(), &n,
            iparam.data(), ipntr.data(), workd.data(), workl.data(), &lworkl, &info, 1, 1,
            2); // the Ritz value (a pair kept whole), no vectors
    if (info != 0 || iparam[4] < nev) return -1;
    double largest = 0.0;
    for (int i = 0; i < std::min(iparam[4], 2); i++)
        largest = std::max(largest, modulusOf(dr[i], di[i]));
    *modulus = largest;
    return 0;
}
