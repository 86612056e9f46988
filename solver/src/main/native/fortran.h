// Every Fortran routine the solver library calls: SPARSKIT2, LAPACK, BLAS, ARPACK.
// gfortran conventions: every argument by address; one trailing size_t length
// per CHARACTER argument; LOGICAL is int. Comments name what each overwrites.
#ifndef SPARSEVELL_FORTRAN_H
#define SPARSEVELL_FORTRAN_H

#include <cstddef>

extern "C" {

// ---- SPARSKIT2 (CSR triples: a, ja, ia; indices from 1) ----

// b = a less entries that are small by job's rule (1: |v| <= drptol; 2: relative to
// the row norm; 3: relative to the row's largest |v|); b may be a. Writes b, jb, ib, ierr.
void filter_(const int *n, const int *job, const double *drptol,
             double *a, int *ja, int *ia, double *b, int *jb, int *ib,
             const int *len, int *ierr);

// ao = rows i1..i2, columns j1..j2 of a (columns renumbered from 1). Writes nr, nc, ao, jao, iao.
void submat_(const int *n, const int *job, const int *i1, const int *i2, const int *j1,
             const int *j2, const double *a, const int *ja, const int *ia, int *nr, int *nc,
             double *ao, int *jao, int *iao);

// c = a * b, room nzmax. Writes c, jc, ic, iw, ierr (non-zero: row where room ran out).
void amub_(const int *nrow, const int *ncol, const int *job, const double *a, const int *ja,
           const int *ia, const double *b, const int *jb, const int *ib, double *c, int *jc,
           int *ic, const int *nzmax, int *iw, int *ierr);

// y = a * x. Writes y.
void amux_(const int *n, const double *x, double *y, const double *a, const int *ja,
           const int *ia);

// ao = a with row i moved to row perm(i). Writes ao, jao, iao.
void rperm_(const int *nrow, const double *a, const int *ja, const int *ia, double *ao,
            int *jao, int *iao, const int *perm, const int *job);

// ao = a, stored from position ipos. Writes ao, jao, iao.
void copmat_(const int *nrow, const double *a, const int *ja, const int *ia, double *ao,
             int *jao, int *iao, const int *ipos, const int *job);

// dns (nrow x ncol, leading dimension ndns) = a. Writes dns, ierr.
void csrdns_(const int *nrow, const int *ncol, const double *a, const int *ja, const int *ia,
             double *dns, const int *ndns, int *ierr);

// a = non-zeros of dns, room nzmax. Writes a, ja, ia, ierr.
void dnscsr_(const int *nrow, const int *ncol, const int *nzmax, const double *dns,
             const int *ndns, double *a, int *ja, int *ia, int *ierr);

// ao = upper triangle of a (ao may be a). Writes ao, jao, iao.
void getu_(const int *n, double *a, int *ja, int *ia, double *ao, int *jao, int *iao);

// a = a' in place. Writes nrow, ncol, a, ja, ia, iwk, ierr.
void transp_(int *nrow, int *ncol, double *a, int *ja, int *ia, int *iwk, int *ierr);

// diag = row norms (nrm 0: max |v|, 1: sum |v|, 2: Euclidean). Writes diag.
void rnrms_(const int *nrow, const int *nrm, const double *a, const int *ja, const int *ia,
            double *diag);

// diag = column norms over nrow rows (same nrm codes); clears only nrow entries. Writes diag.
void cnrms_(const int *nrow, const int *nrm, const double *a, const int *ja, const int *ia,
            double *diag);

// diag = diagonal ioff of a (job 0: a unchanged). Writes len, diag, idiag; job 1 also a.
void getdia_(const int *nrow, const int *ncol, const int *job, double *a, int *ja, int *ia,
             int *len, double *diag, int *idiag, const int *ioff);

// b = Diag * a (b may be a). Writes b, jb, ib.
void diamua_(const int *nrow, const int *job, double *a, int *ja, int *ia, const double *diag,
             double *b, int *jb, int *ib);

// x = solution of the unit upper triangular system au x = y. Writes x.
void usol_(const int *n, double *x, const double *y, const double *au, const int *jau,
           const int *iau);

// ao = a' for a square matrix of order n. Writes ao, jao, iao.
void csrcsc_(const int *n, const int *job, const int *ipos, const double *a, const int *ja,
             const int *ia, double *ao, int *jao, int *iao);

// ao = a' for a of n rows, ao of n2 rows. Writes ao, jao, iao.
void csrcsc2_(const int *n, const int *n2, const int *job, const int *ipos, const double *a,
              const int *ja, const int *ia, double *ao, int *jao, int *iao);

// ---- LAPACK ----

// A P = Q R with column pivoting. Writes a, jpvt, tau, work, info.
void dgeqpf_(const int *m, const int *n, double *a, const int *lda, int *jpvt, double *tau,
             double *work, int *info);

// A P = Q R with column pivoting, blocked (jpvt zero on entry: every column free;
// lwork -1: the optimal lwork into work[0]). Writes a, jpvt, tau, work, info.
void dgeqp3_(const int *m, const int *n, double *a, const int *lda, int *jpvt, double *tau,
             double *work, const int *lwork, int *info);

// a = the explicit orthogonal factor of dgeqpf's or dgeqp3's reflectors. Writes a, work, info.
void dorgqr_(const int *m, const int *n, const int *k, double *a, const int *lda,
             const double *tau, double *work, const int *lwork, int *info);

// Real Schur form with Schur vectors, selected roots first, condition estimates.
// Writes a, sdim, wr, wi, vs, rconde, rcondv, work, iwork, bwork, info.
void dgeesx_(const char *jobvs, const char *sort, int (*select)(double *, double *),
             const char *sense, const int *n, double *a, const int *lda, int *sdim, double *wr,
             double *wi, double *vs, const int *ldvs, double *rconde, double *rcondv,
             double *work, const int *lwork, int *iwork, const int *liwork, int *bwork,
             int *info, size_t jobvs_len, size_t sort_len, size_t sense_len);

// Eigenvalues (and, on request, eigenvectors) of a general square matrix (lwork -1:
// the optimal lwork into work[0]). Writes a, wr, wi, vl, vr, work, info.
void dgeev_(const char *jobvl, const char *jobvr, const int *n, double *a, const int *lda,
            double *wr, double *wi, double *vl, const int *ldvl, double *vr, const int *ldvr,
            double *work, const int *lwork, int *info, size_t jobvl_len, size_t jobvr_len);

// A = Q R without pivoting (lwork -1: the optimal lwork into work[0]). Writes a, tau,
// work, info.
void dgeqrf_(const int *m, const int *n, double *a, const int *lda, double *tau, double *work,
             const int *lwork, int *info);

// c = Q c, Q' c, c Q or c Q' (side, trans) for the Q of dgeqrf's k reflectors in a
// (lwork -1: the optimal lwork into work[0]). Writes c, work, info.
void dormqr_(const char *side, const char *trans, const int *m, const int *n, const int *k,
             const double *a, const int *lda, const double *tau, double *c, const int *ldc,
             double *work, const int *lwork, int *info, size_t side_len, size_t trans_len);

// ---- BLAS ----

// y = alpha op(a) x + beta y, op(a) = a or a' by trans. Writes y.
void dgemv_(const char *trans, const int *m, const int *n, const double *alpha, const double *a,
            const int *lda, const double *x, const int *incx, const double *beta, double *y,
            const int *incy, size_t trans_len);

// c = alpha op(a) op(b) + beta c, op(x) = x or x' by transa, transb. Writes c.
void dgemm_(const char *transa, const char *transb, const int *m, const int *n, const int *k,
            const double *alpha, const double *a, const int *lda, const double *b,
            const int *ldb, const double *beta, double *c, const int *ldc, size_t transa_len,
            size_t transb_len);

// ---- ARPACK ----

// One reverse-communication step of the implicitly restarted Arnoldi iteration.
// Writes ido, tol, resid, v, iparam, ipntr, workd, workl, info.
void dnaupd_(int *ido, const char *bmat, const int *n, const char *which, const int *nev,
             double *tol, double *resid, const int *ncv, double *v, const int *ldv, int *iparam,
             int *ipntr, double *workd, double *workl, const int *lworkl, int *info,
             size_t bmat_len, size_t which_len);

// Ritz values and vectors after dnaupd converged. Writes select, dr, di, z, workev and
// dnaupd's arrays.
void dneupd_(const int *rvec, const char *howmny, int *select, double *dr, double *di,
             double *z, const int *ldz, const double *sigmar, const double *sigmai,
             double *workev, const char *bmat, const int *n, const char *which, const int *nev,
             double *tol, double *resid, const int *ncv, double *v, const int *ldv, int *iparam,
             int *ipntr, double *workd, double *workl, const int *lworkl, int *info,
             size_t howmny_len, size_t bmat_len, size_t which_len);

// ---- used only by the dense reference solutions of the tests and the benchmark ----

// QZ of the pencil (a, b) with the eigenvalues selected by selctg first. Writes a, b,
// sdim, alphar, alphai, beta, vsl, vsr, work, bwork, info.
void dgges_(const char *jobvsl, const char *jobvsr, const char *sort,
            int (*selctg)(double *, double *, double *), const int *n, double *a,
            const int *lda, double *b, const int *ldb, int *sdim, double *alphar,
            double *alphai, double *beta, double *vsl, const int *ldvsl, double *vsr,
            const int *ldvsr, double *work, const int *lwork, int *bwork, int *info,
            size_t jobvsl_len, size_t jobvsr_len, size_t sort_len);

// LU solve A X = B. Writes a (the factors), ipiv, b (X), info.
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b,
            const int *ldb, int *info);

}  // extern "C"

#endif
