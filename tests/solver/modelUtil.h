// Test models with a known stable solution, and the dense algebra to check a solve:
// H built from P(l) = (lead factor)(lI - B), B recovered from Q, companion roots,
// and a wrapper that runs sparseQuor on a dense H.
#ifndef SPARSEVELL_MODEL_UTIL_H
#define SPARSEVELL_MODEL_UTIL_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "fortran.h"
#include "sparseVell.h"
#include "testUtil.h"


namespace modelutil {

using Dense = std::vector<double>;  // row-major
using Roots = std::vector<std::complex<double>>;

// Deterministic values in [-1, 1): the test models' coefficients.
struct Lcg {
    unsigned long long s;
    double next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(s >> 11) / (double)(1ULL << 52) - 1.0;
    }
};

// d I of order n.
inline Dense identity(int n, double d = 1.0) {
    Dense a(n * n, 0.0);
    for (int i = 0; i < n; i++) a[i * n + i] = d;
    return a;
}

// C = A B for row-major A (m x k) and B (k x n).
inline Dense mul(int m, int k, int n, const Dense &a, const Dense &b) {
    Dense c(m * n, 0.0);
    for (int i = 0; i < m; i++)
        for (int p = 0; p < k; p++)
            for (int j = 0; j < n; j++) c[i * n + j] += a[i * k + p] * b[p * n + j];
    return c;
}

// X = A^-1 B for row-major A (n x n) and B (n x m), Gaussian elimination with
// partial pivoting; empty when A is singular to working precision.
inline Dense solve(int n, int m, Dense a, Dense b) {
    for (int c = 0; c < n; c++) {
        int p = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        if (std::fabs(a[p * n + c]) < 1e-300) return Dense();
        for (int j = 0; j < n; j++) std::swap(a[c * n + j], a[p * n + j]);
        for (int j = 0; j < m; j++) std::swap(b[c * m + j], b[p * m + j]);
        for (int r = c + 1; r < n; r++) {
            double f = a[r * n + c] / a[c * n + c];
            for (int j = c; j < n; j++) a[r * n + j] -= f * a[c * n + j];
            for (int j = 0; j < m; j++) b[r * m + j] -= f * b[c * m + j];
        }
    }
    for (int c = n - 1; c >= 0; c--)
        for (int j = 0; j < m; j++) {
            double s = b[c * m + j];
            for (int k = c + 1; k < n; k++) s -= a[c * n + k] * b[k * m + j];
            b[c * m + j] = s / a[c * n + c];
        }
    return b;
}

// A model H (hrows x hcols, row-major) with its block counts.
struct Model {
    int hrows = 0, hcols = 0, leads = 0;
    Dense h;
};

// H = [-N B, N - M B, M]: P(l) = (l M + N)(l I - B), one lag and one lead; the stable
// solution is x_t = B x_{t-1} when the roots of l M + N lie outside the stable region.
inline Model oneLeadModel(int n, const Dense &b, const Dense &m, const Dense &nn) {
    Model md;
    md.hrows = n;
    md.hcols = 3 * n;
    md.leads = 1;
    md.h.assign(n * 3 * n, 0.0);
    Dense nb = mul(n, n, n, nn, b), mb = mul(n, n, n, m, b);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            md.h[i * 3 * n + j] = -nb[i * n + j];
            md.h[i * 3 * n + n + j] = nn[i * n + j] - mb[i * n + j];
            md.h[i * 3 * n + 2 * n + j] = m[i * n + j];
        }
    return md;
}

// H = [-N B, N - M1 B, M1 - M2 B, M2]: P(l) = (l^2 M2 + l M1 + N)(l I - B), one lag, two leads.
inline Model twoLeadModel(int n, const Dense &b, const Dense &m2, const Dense &m1,
                          const Dense &nn) {
    Model md;
    md.hrows = n;
    md.hcols = 4 * n;
    md.leads = 2;
    md.h.assign(n * 4 * n, 0.0);
    Dense nb = mul(n, n, n, nn, b), m1b = mul(n, n, n, m1, b), m2b = mul(n, n, n, m2, b);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            md.h[i * 4 * n + j] = -nb[i * n + j];
            md.h[i * 4 * n + n + j] = nn[i * n + j] - m1b[i * n + j];
            md.h[i * 4 * n + 2 * n + j] = m1[i * n + j] - m2b[i * n + j];
            md.h[i * 4 * n + 3 * n + j] = m2[i * n + j];
        }
    return md;
}

// Two decoupled equations, two lags, one lead: P(l) = (l I + N)(l^2 I - B1 l - B2) with
// N = -diag(2.205, 1.505) (the large roots) and diagonal B1, B2 whose stable roots are
// the pairs 0.6488 e^(+-0.3i) and 0.6457 e^(+-0.35i). *b = [B2 B1], the solution's two lags.
inline Model twoLagModel(Dense *b) {
    const double r1 = 0.6488, r2 = 0.6457;
    const double b1[2] = {2 * r1 * std::cos(0.3), 2 * r2 * std::cos(0.35)};
    const double b2[2] = {-r1 * r1, -r2 * r2}, n[2] = {-2.205, -1.505};
    Model md;
    md.hrows = 2;
    md.hcols = 8;
    md.leads = 1;
    md.h.assign(16, 0.0);
    // H = [-N B2, -N B1 - B2, N - B1, I]
    for (int i = 0; i < 2; i++) {
        md.h[i * 8 + i] = -n[i] * b2[i];
        md.h[i * 8 + 2 + i] = -n[i] * b1[i] - b2[i];
        md.h[i * 8 + 4 + i] = n[i] - b1[i];
        md.h[i * 8 + 6 + i] = 1.0;
    }
    *b = {b2[0], 0, b1[0], 0, 0, b2[1], 0, b1[1]};
    return md;
}

// The top hrows rows of -Q_R^-1 Q_L (hrows x (qcols - qrows), every lag) for Q (qrows x
// qcols, row-major), with Q_R its last qrows columns; empty when Q_R is singular.
inline Dense reducedFormOf(int hrows, int qrows, int qcols, const Dense &q) {
    int nl = qcols - qrows;
    Dense qr(qrows * qrows), ql(qrows * nl);
    for (int i = 0; i < qrows; i++) {
        for (int j = 0; j < nl; j++) ql[i * nl + j] = -q[i * qcols + j];
        for (int j = 0; j < qrows; j++) qr[i * qrows + j] = q[i * qcols + nl + j];
    }
    Dense x = solve(qrows, nl, qr, ql);
    x.resize(std::min(x.size(), (size_t)hrows * nl));
    return x;
}

// B = top hrows rows of -Q_R^-1 Q_L for Q (qrows x qcols, row-major), with Q_R its last
// qrows columns and Q_L the hrows columns before them; empty when Q_R is singular.
inline Dense bFromQ(int hrows, int qrows, int qcols, const Dense &q) {
    int nl = qcols - qrows;
    if (nl < hrows || qrows < hrows) return Dense();
    Dense x = reducedFormOf(hrows, qrows, qcols, q);
    if (x.empty()) return x;
    Dense b(hrows * hrows);
    for (int i = 0; i < hrows; i++)
        for (int j = 0; j < hrows; j++) b[i * hrows + j] = x[i * nl + (nl - hrows) + j];
    return b;
}

// Eigenvalues of the row-major n x n matrix a (LAPACK dgeev).
inline Roots eigenvalues(int n, const Dense &a) {
    Roots out;
    if (n == 0) return out;
    Dense cm(n * n);  // column-major copy
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) cm[j * n + i] = a[i * n + j];
    Dense wr(n), wi(n), work(8 * n + 16);
    int lwork = (int)work.size(), info = 0, one = 1;
    double dummy = 0.0;
    dgeev_("N", "N", &n, cm.data(), &n, wr.data(), wi.data(), &dummy, &one, &dummy, &one,
           work.data(), &lwork, &info, 1, 1);
    if (info != 0) return out;
    for (int i = 0; i < n; i++) out.emplace_back(wr[i], wi[i]);
    return out;
}

// Roots of det(sum_k l^k H_k) = 0 from the companion matrix of H's blocks (the lead
// block must be invertible): order hrows * (blocks - 1).
inline Roots companionRoots(const Model &md) {
    int r = md.hrows, nb = md.hcols / r, n = r * (nb - 1);
    Dense lead(r * r), rest(r * n);
    for (int i = 0; i < r; i++) {
        for (int j = 0; j < r; j++) lead[i * r + j] = md.h[i * md.hcols + n + j];
        for (int j = 0; j < n; j++) rest[i * n + j] = -md.h[i * md.hcols + j];
    }
    Dense last = solve(r, n, lead, rest);
    if (last.empty()) return Roots();
    Dense c(n * n, 0.0);
    for (int i = 0; i < n - r; i++) c[i * n + i + r] = 1.0;
    for (int i = 0; i < r; i++)
        for (int j = 0; j < n; j++) c[(n - r + i) * n + j] = last[i * n + j];
    return eigenvalues(n, c);
}

// 1 when got and want hold the same roots (as multisets) within tol each.
inline bool sameRoots(Roots got, Roots want, double tol) {
    if (got.size() != want.size()) return false;
    for (const auto &w : want) {
        auto best = got.end();
        for (auto it = got.begin(); it != got.end(); ++it)
            if (best == got.end() || std::abs(*it - w) < std::abs(*best - w)) best = it;
        if (best == got.end() || std::abs(*best - w) > tol * std::max(1.0, std::abs(w)))
            return false;
        got.erase(best);
    }
    return true;
}

// Largest |a_i - b_i| relative to max(1, max |b_i|).
inline double relDiff(const Dense &a, const Dense &b) {
    if (a.size() != b.size()) return INFINITY;
    double d = 0.0, s = 1.0;
    for (size_t i = 0; i < a.size(); i++) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(b[i]));
    }
    return d / s;
}

// Outputs of one sparseQuor call on a dense model.
struct Solve {
    int returnCode = 0, aux = 0, rowsInQ = 0, essential = 0, maxElements = 0;
    Dense q;        // rowsInQ x (hcols - hrows), row-major (when rowsInQ >= 0)
    Roots roots;    // essential of them
    testutil::Csr qTriple, hTriple, newH;
    std::string printed;
};

// Runs sparseQuor on md with the given capacity and settings (gateway tolerances by default).
inline Solve runSolve(const Model &md, int capacity, int discreteTime, int useArpack,
                      int testBK = 1, double tol = 1e-10, double tol1 = 1e-10) {
    Solve s;
    int hrows = md.hrows, hcols = md.hcols;
    s.hTriple = testutil::csrFromDense(hrows, hcols, md.h, capacity);
    s.newH = testutil::emptyCsr(hrows, capacity);
    s.qTriple = testutil::emptyCsr(std::max(hcols, capacity), capacity);  // room for Q's rows
    std::vector<double> rootr(std::max(hcols, 1), 0.0), rooti(std::max(hcols, 1), 0.0);
    s.maxElements = capacity;
    testutil::beginCapture();
    sparseQuor(&s.maxElements, discreteTime, hrows, hcols, md.leads, s.hTriple.mat(),
               s.hTriple.matj(), s.hTriple.mati(), s.newH.mat(), s.newH.matj(), s.newH.mati(),
               &s.aux, &s.rowsInQ, s.qTriple.mat(), s.qTriple.matj(), s.qTriple.mati(),
               &s.essential, rootr.data(), rooti.data(), &s.returnCode, tol, tol1, useArpack,
               testBK, nullptr);
    s.printed = testutil::endCapture();
    if (s.rowsInQ >= 0)
        s.q = testutil::denseFromCsr(s.rowsInQ, hcols - hrows, s.qTriple.mat(), s.qTriple.matj(),
                                     s.qTriple.mati());
    for (int i = 0; i < s.essential; i++) s.roots.emplace_back(rootr[i], rooti[i]);
    return s;
}

}  // namespace modelutil

#endif
