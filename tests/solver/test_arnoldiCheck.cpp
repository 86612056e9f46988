// The check of the Arnoldi path's vectors before they enter Q, and the hand-over to
// the Schur form when they fail it, when the count of large Ritz values is wrong, when
// a large root lies outside their span, for continuous time and when the iteration
// fails: models whose large roots form defective, multiple, non-normal or near-circle
// clusters must come back with the Schur path's code, and where it is 0 the right B.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "modelUtil.h"
#include "sparseVell.h"
#include "sparseVellInternal.h"
#include "testUtil.h"

using namespace modelutil;

namespace {

// The three factors of H = [-N B, N - M B, M] (one lag, one lead) and the known B.
struct Factors {
    int r;
    Dense b, m, n;
};

Factors plain(int r) { return {r, identity(r, 0.5), identity(r), identity(r, -3.0)}; }

// B = 0.5 I + 0.2 S, M = I + 0.1 S', N = -3 I + 0.1 S (S the upper shift): the large
// roots form one non-normal cluster around 3.
Factors shiftedCluster(int r) {
    Factors f = plain(r);
    for (int i = 0; i + 1 < r; i++) {
        f.b[i * r + i + 1] = 0.2;
        f.m[(i + 1) * r + i] = 0.1;
        f.n[i * r + i + 1] = 0.1;
    }
    return f;
}

// N = -3 I + S: one Jordan block of large roots at 3; B = 0.5 I + 0.3 S.
Factors jordanBlock(int r) {
    Factors f = plain(r);
    for (int i = 0; i + 1 < r; i++) {
        f.n[i * r + i + 1] = 1.0;
        f.b[i * r + i + 1] = 0.3;
    }
    return f;
}

// N upper triangular with a full random upper part of size 2: distinct large roots
// 2 .. 2.02 r whose eigenvectors are far from orthogonal.
Factors nonNormalLead(int r) {
    Factors f = plain(r);
    Lcg g{(unsigned long long)(7 * r + 1)};
    for (int i = 0; i < r; i++) {
        for (int j = i + 1; j < r; j++) f.n[i * r + j] = 2.0 * g.next();
        f.n[i * r + i] = -(2.0 + 0.02 * i);
    }
    return f;
}

// N = -3 I: the large root 3 has r independent eigenvectors, of which one Krylov
// sequence holds one direction; B with distinct stable roots 0.2 .. 0.7.
Factors multipleRoot(int r) {
    Factors f = plain(r);
    for (int i = 0; i < r; i++) f.b[i * r + i] = 0.2 + 0.5 * i / r;
    for (int i = 0; i + 1 < r; i++) f.b[i * r + i + 1] = 0.1;
    return f;
}

// Large roots 1.05 .. 1.05 + 0.01 (r - 1), coupled: a cluster just outside the circle.
Factors nearTheCircle(int r) {
    Factors f = plain(r);
    for (int i = 0; i < r; i++) f.n[i * r + i] = -(1.05 + 0.01 * i);
    for (int i = 0; i + 1 < r; i++) f.n[i * r + i + 1] = 0.3;
    return f;
}

// Small random couplings of every factor: a well-behaved model.
Factors generic(int r) {
    Factors f{r, identity(r, 0.2), identity(r), identity(r, -3.0)};
    Lcg g{(unsigned long long)(7 * r + 1)};
    for (double &v : f.b) v += 0.1 * g.next();
    for (double &v : f.m) v += 0.1 * g.next();
    for (double &v : f.n) v += 0.3 * g.next();
    return f;
}

Model modelOf(const Factors &f) { return oneLeadModel(f.r, f.b, f.m, f.n); }

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The lines of a solve from its first "using dgees" on, processor times masked and
// the step's time line left out.
std::vector<std::string> schurLines(const std::string &printed) {
    std::vector<std::string> lines = testutil::splitLines(testutil::maskTimes(printed)), out;
    bool on = false;
    for (const std::string &l : lines) {
        on = on || l == "using dgees";
        if (on && l.rfind("augmentQmat:  cpu step time = ", 0) != 0) out.push_back(l);
    }
    return out;
}

int capacityFor(const Factors &f) { return 40 * f.r * f.r + 1000; }

// ---- models with given roots: the lead factor W (l I - X), B stable or not ----

// I + s E, E with entries in [-1, 1): s = 1 / sqrt(r) keeps its condition near 2.
Dense mixing(int r, Lcg &g) {
    Dense a = identity(r);
    for (double &v : a) v += g.next() / std::sqrt((double)r);
    return a;
}

// S D S^-1 for row-major S and D (r x r).
Dense similar(int r, const Dense &s, const Dense &d) {
    Dense sd = mul(r, r, r, s, d), st(r * r), sdt(r * r), x(r * r);
    for (int i = 0; i < r; i++)
        for (int j = 0; j < r; j++) {
            st[i * r + j] = s[j * r + i];
            sdt[i * r + j] = sd[j * r + i];
        }
    Dense xt = solve(r, r, st, sdt);  // S' X' = (S D)'
    for (int i = 0; i < r; i++)
        for (int j = 0; j < r; j++) x[i * r + j] = xt[j * r + i];
    return x;
}

// H's factors for P(l) = W (l I - X)(l I - B), X = S_x Dx S_x^-1, B = S_b Db S_b^-1 with
// block-diagonal Dx and Db: M = W, N = -W X.
Factors withRoots(int r, const Dense &dx, const Dense &db, Lcg &g) {
    Dense w = mixing(r, g), sx = mixing(r, g), sb = mixing(r, g);
    Dense n = mul(r, r, r, w, similar(r, sx, dx));
    for (double &v : n) v = -v;
    return {r, similar(r, sb, db), w, n};
}

// r > 0 in [lo, hi), the sign drawn too when signed.
double draw(Lcg &g, double lo, double hi, bool signed_ = false) {
    double v = lo + (hi - lo) * 0.5 * (g.next() + 1.0);
    return signed_ && g.next() < 0 ? -v : v;
}

// Puts the real block of a complex pair of modulus m and angle a at (i, i) of d (r x r).
void pairBlock(Dense &d, int r, int i, double m, double a) {
    d[i * r + i] = d[(i + 1) * r + i + 1] = m * std::cos(a);
    d[i * r + i + 1] = m * std::sin(a);
    d[(i + 1) * r + i] = -m * std::sin(a);
}

// The large root 2 k times (spread apart by `spread`), the other large roots in 1.3-3.5,
// and B with r - 1 stable roots and the unstable 1.25: r + 1 large roots for r required.
Factors repeatedRoot(int r, int k, double spread, unsigned seed) {
    Lcg g{seed};
    Dense dx(r * r, 0.0), db(r * r, 0.0);
    for (int i = 0; i < r; i++) dx[i * r + i] = i < k ? 2.0 + i * spread : draw(g, 1.3, 3.5);
    for (int i = 0; i < r; i++) db[i * r + i] = i == 0 ? 1.25 : draw(g, 0.0, 0.9, true);
    return withRoots(r, dx, db, g);
}

// A near-defective pair of large roots [l 1; d l] (roots l +- sqrt(d)), the others in
// 1.3-3.5; B's roots within 0.9.
Factors nearDefectivePair(int r, double l, double d, unsigned seed) {
    Lcg g{seed};
    Dense dx(r * r, 0.0), db(r * r, 0.0);
    dx[0] = dx[r + 1] = l;
    dx[1] = 1.0;
    dx[r] = d;
    for (int i = 2; i < r; i++) dx[i * r + i] = draw(g, 1.3, 3.5);
    for (int i = 0; i < r; i++) db[i * r + i] = draw(g, 0.0, 0.9, true);
    return withRoots(r, dx, db, g);
}

// Large roots of moduli 1.01-1.05 (every third a complex pair), stable ones of moduli
// 0.9-0.99, or with stablePair the stable pair 0.99 first and the others 0.5-0.95.
Factors circleCluster(int r, bool stablePair, unsigned seed) {
    Lcg g{seed};
    Dense dx(r * r, 0.0), db(r * r, 0.0);
    for (int i = 0; i < r; i++) {
        if (i + 1 < r && i % 3 == 0)
            pairBlock(dx, r, i++, draw(g, 1.01, 1.05), draw(g, 0.2, 2.5));
        else
            dx[i * r + i] = draw(g, 1.01, 1.05, true);
    }
    int first = 0;
    if (stablePair) {
        pairBlock(db, r, 0, 0.99, draw(g, 0.3, 2.8));
        first = 2;
    }
    for (int i = first; i < r; i++) db[i * r + i] = draw(g, stablePair ? 0.5 : 0.9, stablePair ? 0.95 : 0.99, true);
    return withRoots(r, dx, db, g);
}

}  // namespace

// ---- the measures ----

TEST(ArnoldiCheck, MeasuresOfSmallSpaces) {
    // M upper triangular with roots 3, 2, 0.5, 0.1: span(e1, e2) and span(e1, e2, e3)
    // are invariant, span(e1, e3) is not.
    const int n = 4;
    const Dense m = {3, 1, 0.5, 0.2,  //
                     0, 2, 0.4, 0.1,  //
                     0, 0, 0.5, 0.3,  //
                     0, 0, 0, 0.1};
    testutil::Csr mt = testutil::csrFromDense(n, n, m);
    struct Case {
        const char *name;
        std::vector<double> vecs;  // columns of n entries
        double independenceAtLeast, independenceAtMost, residualAtLeast, residualAtMost;
        int outside;
    };
    const double e = 1e-12;  // at or below the drop tolerance
    const std::vector<Case> cases = {
        {"invariant, both roots large", {1, 0, 0, 0, 0.6, 0.8, 0, 0}, 0.5, 1, 0, 1e-15, 2},
        {"invariant, one root small", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 1, 1, 0, 1e-15, 2},
        {"not invariant", {1, 0, 0, 0, 0, 0, 1, 0}, 1, 1, 0.05, 1, -1},
        {"dependent", {1, 0, 0, 0, 2, 0, 0, 0}, 0, 1e-15, 0, INFINITY, -1},
        {"emptied by the drop", {1, 0, 0, 0, 0, e, e, e}, 0, 0, 0, INFINITY, -1},
        {"small entries dropped", {1, 0, 0, e, 0, 1, e, 0}, 1, 1, 0, 1e-15, 2},
    };
    double keepTol = ZERO_TOLERANCE, keepTol1 = ZERO_TOL1;
    ZERO_TOLERANCE = 1e-10;
    ZERO_TOL1 = 1e-10;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        int k = (int)tc.vecs.size() / n;
        double independence = -1, residual = -1;
        int outside = -1;
        ASSERT_EQ(measureInvariantSpace(n, k, tc.vecs.data(), mt.mat(), mt.matj(), mt.mati(),
                                        &independence, &residual, &outside),
                  0);
        EXPECT_GE(independence, tc.independenceAtLeast);
        EXPECT_LE(independence, tc.independenceAtMost);
        EXPECT_GE(residual, tc.residualAtLeast);
        EXPECT_LE(residual, tc.residualAtMost);
        if (tc.outside >= 0) EXPECT_EQ(outside, tc.outside);
    }
    ZERO_TOLERANCE = keepTol;
    ZERO_TOL1 = keepTol1;
}

// ---- models with a known B through the Arnoldi path ----

struct KnownCase {
    const char *name;
    Factors f;
    bool refused;  // the Arnoldi vectors are refused and the Schur form decides
};

TEST(ArnoldiCheck, KnownBOnRepeatedCalls) {
    const std::vector<KnownCase> cases = {
        {"shifted cluster, hrows 60", shiftedCluster(60), true},
        {"shifted cluster, hrows 20 (held)", shiftedCluster(20), false},
        {"Jordan block of large roots", jordanBlock(10), true},
        {"non-normal lead factor", nonNormalLead(20), true},
        {"multiple large root", multipleRoot(6), true},
        {"cluster near the unit circle", nearTheCircle(20), true},
        {"generic, hrows 40", generic(40), false},
    };
    for (const KnownCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        Model md = modelOf(tc.f);
        for (int call = 0; call < 3; call++) {
            SCOPED_TRACE(call);
            Solve s = runSolve(md, capacityFor(tc.f), 1, 1, 1);
            ASSERT_EQ(s.returnCode, 0) << s.printed;
            ASSERT_EQ(s.rowsInQ, tc.f.r);
            EXPECT_LT(relDiff(bFromQ(tc.f.r, s.rowsInQ, 2 * tc.f.r, s.q), tc.f.b), 1e-8);
            size_t arpack = s.printed.find("using ARPACK\n");
            size_t refusal = s.printed.find("unable to use ARPACK, switching to DGEESX\n");
            size_t schur = s.printed.find("using dgees\n");
            ASSERT_NE(arpack, std::string::npos);
            EXPECT_EQ(refusal != std::string::npos, tc.refused);
            EXPECT_EQ(schur != std::string::npos, tc.refused);
            if (tc.refused) {
                EXPECT_LT(arpack, refusal);
                EXPECT_LT(refusal, schur);
            }
            EXPECT_EQ(USEARPACK, tc.refused ? 0 : 1);
            auto lines = testutil::splitLines(testutil::maskTimes(s.printed));
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2], tc.refused ? "  dgees               = # sec"
                                                          : "    sparseMatTimesVec =   # sec");
        }
    }
}

TEST(ArnoldiCheck, RefusedVectorsLeaveExactlyTheSchurPathsResult) {
    Factors f = shiftedCluster(60);
    Model md = modelOf(f);
    Solve schur = runSolve(md, capacityFor(f), 1, 0, 1);
    Solve arnoldi = runSolve(md, capacityFor(f), 1, 1, 1);
    ASSERT_EQ(schur.returnCode, 0);
    ASSERT_EQ(arnoldi.returnCode, 0);
    ASSERT_TRUE(has(arnoldi.printed, "unable to use ARPACK, switching to DGEESX\n"));
    EXPECT_EQ(arnoldi.rowsInQ, schur.rowsInQ);
    EXPECT_EQ(arnoldi.qTriple.a, schur.qTriple.a);
    EXPECT_EQ(arnoldi.qTriple.j, schur.qTriple.j);
    EXPECT_EQ(arnoldi.qTriple.i, schur.qTriple.i);
    ASSERT_EQ(arnoldi.roots.size(), schur.roots.size());
    for (size_t i = 0; i < schur.roots.size(); i++) EXPECT_EQ(arnoldi.roots[i], schur.roots[i]);
    EXPECT_EQ(arnoldi.maxElements, schur.maxElements);
    EXPECT_EQ(schurLines(arnoldi.printed), schurLines(schur.printed));
}

TEST(ArnoldiCheck, MiscountedLargeRootsGoToTheSchurForm) {
    // The Arnoldi iteration itself, on the transpose of the model's transition matrix
    // A = [0 I; N B, B - N] (M = I), finds the multiple large root fewer times than it has.
    Factors f = multipleRoot(6);
    int r = f.r, n = 2 * r;
    Dense nb = mul(r, r, r, f.n, f.b);
    Dense at(n * n, 0.0);  // row-major A'
    for (int i = 0; i < r; i++) {
        at[(r + i) * n + i] = 1.0;  // A(i, r + i) = 1
        for (int j = 0; j < r; j++) {
            at[j * n + r + i] = nb[i * r + j];                    // A(r + i, j)
            at[(r + j) * n + r + i] = f.b[i * r + j] - f.n[i * r + j];  // A(r + i, r + j)
        }
    }
    testutil::Csr mt = testutil::csrFromDense(n, n, at);
    ZERO_TOLERANCE = 1e-10;
    ZERO_TOL1 = 1e-10;
    TESTBLANCHARDKAHN = 1;
    for (int call = 0; call < 3; call++) {
        std::vector<double> vecs(n * n, 0.0), rr(n, 0.0), ri(n, 0.0);
        int cap = 0, nlarge = -1;
        testutil::beginCapture();
        int failed = useArpack(&cap, r, n, mt.mat(), mt.matj(), mt.mati(), vecs.data(), rr.data(),
                               ri.data(), &nlarge);
        testutil::endCapture();
        ASSERT_EQ(failed, 0);
        EXPECT_LT(nlarge, r) << call;
    }
    TESTBLANCHARDKAHN = 0;

    Solve s = runSolve(modelOf(f), capacityFor(f), 1, 1, 1);
    ASSERT_EQ(s.returnCode, 0) << s.printed;
    EXPECT_TRUE(has(s.printed, "unable to use ARPACK, switching to DGEESX\nusing dgees\n"));
    EXPECT_TRUE(has(s.printed, "augmentQmat:  number of large roots = 6\n"));
    EXPECT_LT(relDiff(bFromQ(r, s.rowsInQ, 2 * r, s.q), f.b), 1e-8);
}

// ---- genuine Blanchard-Kahn failures ----

TEST(ArnoldiCheck, BlanchardKahnFailuresKeepTheirCodeOnBothPaths) {
    struct Case {
        const char *name;
        double leadRoot;    // one root of the lead factor, the others about 3
        double stableRoot;  // one root of B, the others about 0.2
        int code, rowsDelta;
    } cases[] = {{"too few large roots", 0.8, 0.3, 2009, -1}, {"too many", 2.5, 1.5, 2010, 1}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Factors f = generic(12);
        // the first variable decoupled: its roots are leadRoot and stableRoot
        f.n[0] = -tc.leadRoot;
        f.b[0] = tc.stableRoot;
        f.m[0] = 1.0;
        for (int i = 1; i < f.r; i++) {
            f.n[i] = f.n[i * f.r] = 0.0;
            f.b[i] = f.b[i * f.r] = 0.0;
            f.m[i] = f.m[i * f.r] = 0.0;
        }
        Model md = modelOf(f);
        Solve schur = runSolve(md, capacityFor(f), 1, 0, 1);
        Solve arnoldi = runSolve(md, capacityFor(f), 1, 1, 1);
        for (const Solve *s : {&schur, &arnoldi}) {
            EXPECT_EQ(s->returnCode, tc.code) << s->printed;
            EXPECT_EQ(s->rowsInQ, f.r + tc.rowsDelta);
            EXPECT_TRUE(has(s->printed, "augmentQmat:  number of large roots = " +
                                            std::to_string(f.r + tc.rowsDelta) + "\n"));
        }
        EXPECT_TRUE(has(arnoldi.printed, "using ARPACK\n"));
        EXPECT_EQ(arnoldi.qTriple.a, schur.qTriple.a);
        EXPECT_EQ(schurLines(arnoldi.printed), schurLines(schur.printed));
    }
}

// ---- the measure of each column ----

TEST(ArnoldiCheck, EachColumnIsMeasuredAgainstItsOwnImage) {
    // M = [3 1 0.5 0.2; 0 2 0.4 0.1; 0 0 0.5 0.3; 0 0 0 0.1] has the invariant span(e1);
    // the vector e1 + 1e-4 e4 is 1e-4 off it. Beside a decoupled root 1e6 (the span of
    // e0 and that vector) it still measures 1e-4 / 3 or so, where a residual over ||M||
    // would read 3e-11.
    struct Case {
        const char *name;
        double bigRoot;  // 0: no decoupled root
    } cases[] = {{"alone", 0.0}, {"beside the root 1e6", 1e6}};
    double keepTol = ZERO_TOLERANCE, keepTol1 = ZERO_TOL1;
    ZERO_TOLERANCE = 1e-10;
    ZERO_TOL1 = 1e-10;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const int n = 5;
        Dense m = {tc.bigRoot, 0, 0, 0, 0,  //
                   0, 3, 1, 0.5, 0.2,       //
                   0, 0, 2, 0.4, 0.1,       //
                   0, 0, 0, 0.5, 0.3,       //
                   0, 0, 0, 0, 0.1};
        testutil::Csr mt = testutil::csrFromDense(n, n, m);
        std::vector<double> vecs = {0, 1, 0, 0, 1e-4};
        if (tc.bigRoot != 0.0) vecs.insert(vecs.begin(), {1, 0, 0, 0, 0});
        int k = (int)vecs.size() / n, outside = -1;
        double independence = -1, residual = -1;
        ASSERT_EQ(measureInvariantSpace(n, k, vecs.data(), mt.mat(), mt.matj(), mt.mati(),
                                        &independence, &residual, &outside),
                  0);
        EXPECT_GT(residual, 2e-5);
        EXPECT_LT(residual, 1e-4);
        EXPECT_EQ(outside, k);
    }
    ZERO_TOLERANCE = keepTol;
    ZERO_TOL1 = keepTol1;
}

// ---- the Arnoldi path against the Schur form on models with known roots ----

struct FamilyCase {
    std::string name;
    Model model;
    Dense b;       // the solution (every lag) when the code is 0
    int code;      // the Schur form's
    int discreteTime;
};

FamilyCase oneLead(const std::string &name, const Factors &f, int code, int discreteTime = 1) {
    return {name, modelOf(f), code == 0 ? f.b : Dense(), code, discreteTime};
}

std::vector<FamilyCase> familyCases() {
    std::vector<FamilyCase> cases;
    // one large root too many, hidden behind a repeated root
    const struct { int r, k; double spread; } repeated[] = {
        {15, 2, 0.0}, {33, 4, 1e-12}, {45, 3, 0.0}, {53, 5, 1e-9}};
    for (const auto &c : repeated)
        cases.push_back(oneLead("root 2 " + std::to_string(c.k) + " times, hrows " +
                                    std::to_string(c.r),
                                repeatedRoot(c.r, c.k, c.spread, 100u + c.r), 2010));
    const struct { int r; double l, d; } pairs[] = {
        {28, 1.6, 1e-14}, {15, 1.02, 1e-9}, {45, 1.02, 1e-12}, {20, 1.6, 1e-6}};
    for (const auto &c : pairs) {
        char name[64];
        snprintf(name, sizeof name, "pair [%g 1; %g %g], hrows %d", c.l, c.d, c.l, c.r);
        cases.push_back(oneLead(name, nearDefectivePair(c.r, c.l, c.d, 200u + c.r), 0));
    }
    const struct { int r; bool stablePair; unsigned seed; } circles[] = {
        {32, false, 356}, {49, false, 307}, {25, true, 301}, {50, true, 350}};
    for (const auto &c : circles)
        cases.push_back(oneLead(std::string(c.stablePair ? "stable pair 0.99 first" : "stable up to 0.99") +
                                    ", hrows " + std::to_string(c.r),
                                circleCluster(c.r, c.stablePair, c.seed), 0));
    {
        // continuous time: large roots by their real part, half of them (0.3 to 0.9)
        // inside the unit circle, and as many stable ones (-2 to -1.2) outside it, so
        // that the roots of largest modulus are as many as required but the wrong ones
        const int r = 12;
        Lcg g{400};
        Dense dx(r * r, 0.0), db(r * r, 0.0);
        for (int i = 0; i < r; i++) {
            dx[i * r + i] = i % 2 == 0 ? draw(g, 1.2, 2.0) : draw(g, 0.3, 0.9);
            db[i * r + i] = i % 2 == 0 ? -draw(g, 1.2, 2.0) : -draw(g, 0.2, 0.9);
        }
        cases.push_back(oneLead("continuous time", withRoots(r, dx, db, g), 0, 0));
    }
    {
        Dense b;
        Model md = twoLagModel(&b);
        cases.push_back({"two lags, stable pairs 0.6488 and 0.6457", md, b, 0, 1});
    }
    return cases;
}

TEST(ArnoldiCheck, FamiliesEndAsTheSchurFormDoes) {
    for (const FamilyCase &tc : familyCases()) {
        SCOPED_TRACE(tc.name);
        const Model &md = tc.model;
        int r = md.hrows, qcols = md.hcols - md.hrows, cap = 40 * r * r + 1000;
        Solve schur = runSolve(md, cap, tc.discreteTime, 0, 1);
        ASSERT_EQ(schur.returnCode, tc.code) << schur.printed;
        // the model itself is well conditioned: the Schur form's B is within 1e-12
        if (tc.code == 0)
            ASSERT_LT(relDiff(reducedFormOf(r, schur.rowsInQ, qcols, schur.q), tc.b), 1e-12);
        for (int call = 0; call < 3; call++) {
            SCOPED_TRACE(call);
            Solve s = runSolve(md, cap, tc.discreteTime, 1, 1);
            EXPECT_EQ(s.returnCode, tc.code) << s.printed;
            if (tc.code == 0)
                EXPECT_LT(relDiff(reducedFormOf(r, s.rowsInQ, qcols, s.q), tc.b), 1e-9);
            if (has(s.printed, "unable to use ARPACK, switching to DGEESX\n")) {
                EXPECT_EQ(s.rowsInQ, schur.rowsInQ);
                EXPECT_EQ(s.qTriple.a, schur.qTriple.a);
                EXPECT_EQ(schurLines(s.printed), schurLines(schur.printed));
            }
        }
    }
}

TEST(ArnoldiCheck, CountsTheLargeValuesAmongAllThatAreReturned) {
    // With the stable pair 0.99 next after the large roots, dneupd returns nev + 1 values
    // and may put a large one last: it must be counted, and its vector chosen.
    Factors f = circleCluster(25, true, 301);
    Model md = modelOf(f);
    int kept = 0;
    for (int call = 0; call < 3; call++) {
        Solve s = runSolve(md, capacityFor(f), 1, 1, 1);
        ASSERT_EQ(s.returnCode, 0) << s.printed;
        EXPECT_LT(relDiff(bFromQ(f.r, s.rowsInQ, 2 * f.r, s.q), f.b), 1e-9);
        kept += !has(s.printed, "unable to use ARPACK");
    }
    EXPECT_GE(kept, 1);
}

TEST(ArnoldiCheck, ModelsTheIterationCannotTakeGoToTheSchurForm) {
    // Continuous time is refused before any iteration; the two-lag model's iteration
    // stops at its limit from nearly every start (36 of 40 calls in one process).
    struct Case {
        const char *name;
        int discreteTime;
        const char *before;  // printed just before the switching line
    } cases[] = {
        {"continuous time", 0, "augmentQmat: dimension=24, numeigenvals=12\n"},
        {"the iteration does not converge", 1, "error return from dnaupd, ierr=1\n"},
    };
    std::vector<FamilyCase> all = familyCases();
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const FamilyCase &fc = tc.discreteTime == 0 ? all[all.size() - 2] : all.back();
        int handedOver = 0;
        for (int call = 0; call < 3; call++) {
            Solve s = runSolve(fc.model, 2000, tc.discreteTime, 1, 1);
            EXPECT_EQ(s.returnCode, 0) << s.printed;
            EXPECT_EQ(has(s.printed, "using ARPACK\n"), tc.discreteTime != 0);
            if (!has(s.printed, tc.before)) continue;
            handedOver++;
            EXPECT_TRUE(has(s.printed, std::string(tc.before) +
                                           "unable to use ARPACK, switching to DGEESX\nusing dgees\n"))
                << s.printed;
            EXPECT_EQ(USEARPACK, 0);
        }
        EXPECT_GE(handedOver, tc.discreteTime == 0 ? 3 : 1);
    }
}
