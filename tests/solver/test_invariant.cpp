// Invariant space and augmentation of Q: the selection callbacks, the choice between
// Schur form and Arnoldi iteration, the Blanchard-Kahn test, the room left in Q and
// the step's own checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modelUtil.h"
#include "sparseVell.h"
#include "sparseVellInternal.h"
#include "testUtil.h"

using namespace modelutil;
using testutil::Csr;

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

Dense diagonal(const std::vector<double> &d) {
    int n = (int)d.size();
    Dense a(n * n, 0.0);
    for (int i = 0; i < n; i++) a[i * n + i] = d[i];
    return a;
}

// Order-r model whose lag block has nLagged non-zero columns: B's other columns are 0,
// so 4 + nLagged state variables are essential. Large roots 2.5 .. 2.5 + r - 1.
Model partlyLaggedModel(int r, int nLagged, Dense *bOut) {
    Dense b(r * r, 0.0), m(r * r, 0.0), n(r * r, 0.0);
    for (int i = 0; i < r; i++) {
        for (int j = 0; j < nLagged; j++) b[i * r + j] = (i == j ? 0.4 : 0.05 * (i - j));
        m[i * r + i] = 1.0;
        n[i * r + i] = -(2.5 + i);
        if (i + 1 < r) n[i * r + i + 1] = 0.3;
    }
    *bOut = b;
    return oneLeadModel(r, b, m, n);
}

}  // namespace

// ---- selection callbacks ----

struct SelectCase {
    double re, im, tol, tol1;
    int discrete, continuous;
};

TEST(SelectionCallbacks, StrictBoundsAndNaN) {
    const std::vector<SelectCase> cases = {
        {2.0, 0.0, 0.0, 3.0, 0, 1},         // squared modulus 4 = 1 + 3: on the bound
        {2.0, 1e-4, 0.0, 3.0, 1, 1},        // just above it
        {0.0, 2.0, 0.0, 3.0, 0, 0},         // on the bound through the imaginary part
        {0.0, 2.5, 0.0, 3.0, 1, 0},         // large, but its real part is not positive
        {0.25, 9.0, 0.25, 0.0, 1, 0},       // real part equal to the tolerance: not large
        {0.2500001, 0.0, 0.25, 0.0, 0, 1},  // real part above it
        {NAN, 0.0, 0.0, 0.0, 0, 0},
        {0.0, NAN, -1.0, -2.0, 0, 1},       // continuousSelect does not read the imaginary part
        {-1.0, 0.0, -2.0, 0.0, 0, 1},
    };
    double keepTol = ZERO_TOLERANCE, keepTol1 = ZERO_TOL1;
    for (const auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.re << " " << tc.im);
        ZERO_TOLERANCE = tc.tol;
        ZERO_TOL1 = tc.tol1;
        double re = tc.re, im = tc.im;
        EXPECT_EQ(discreteSelect(&re, &im), tc.discrete);
        EXPECT_EQ(continuousSelect(&re, &im), tc.continuous);
    }
    ZERO_TOLERANCE = keepTol;
    ZERO_TOL1 = keepTol1;
}

// ---- choice of path ----

struct PathCase {
    int nLagged, testBK;
    bool arnoldi;
};

TEST(InvariantSpacePath, ArnoldiRefusedUpToMaxRoots) {
    // four roots required; Arnoldi needs n >= 4 + 3 (test off) or 4 + 4 (test on)
    const std::vector<PathCase> cases = {
        {2, 0, false}, {3, 0, true}, {3, 1, false}, {4, 1, true}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << 4 + tc.nLagged << " BK=" << tc.testBK);
        Dense b;
        Model md = partlyLaggedModel(4, tc.nLagged, &b);
        Solve s = runSolve(md, 2000, 1, 1, tc.testBK);
        ASSERT_EQ(s.returnCode, 0) << s.printed;
        EXPECT_EQ(s.essential, 4 + tc.nLagged);
        EXPECT_EQ(has(s.printed, "unable to use ARPACK, switching to DGEESX\n"), !tc.arnoldi);
        EXPECT_EQ(has(s.printed, "using ARPACK\n"), tc.arnoldi);
        EXPECT_EQ(USEARPACK, tc.arnoldi ? 1 : 0);
        auto lines = testutil::splitLines(testutil::maskTimes(s.printed));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  tc.arnoldi ? "    sparseMatTimesVec =   # sec" : "  dgees               = # sec");
        EXPECT_LT(relDiff(bFromQ(4, s.rowsInQ, 8, s.q), b), 1e-7);
    }
}

TEST(InvariantSpacePath, ArnoldiLinesRunTogether) {
    Dense b;
    Model md = partlyLaggedModel(4, 4, &b);
    Solve s = runSolve(md, 2000, 1, 1, 0);
    ASSERT_EQ(s.returnCode, 0);
    auto lines = testutil::splitLines(testutil::maskTimes(s.printed));
    ASSERT_GE(lines.size(), 11u);
    std::vector<std::string> tail(lines.end() - 11, lines.end() - 1);
    std::string arnoldiCount = "  useArpack           = # sec (" + std::to_string(count_useArpack) + ")";
    std::vector<std::string> want = {
        "augmentQmat: dimension=8, numeigenvals=4",
        "using ARPACK",
        "useArpack, first call to DNAUPD:  tol0=1e-10, tol1=1e-10",
        "About to call DNAUPDDone with first call to DNAUPD  constructA          = # sec (8)",
        "    sparseMult        =   # sec",
        "    extractSubmat     =   # sec",
        "    backsolve         =   # sec",
        arnoldiCount,
        "    dnaupd + dneupd   =   # sec",
        "    sparseMatTimesVec =   # sec"};
    EXPECT_EQ(tail, want);
    EXPECT_GT(count_useArpack, 0);
}

// ---- Blanchard-Kahn test ----

struct BkCase {
    const char *name;
    double leadRoot;    // one root of the lead factor (the other is 3)
    double stableRoot;  // one root of B (the other is 0.5)
    int useArpack;
    int code;
    int sdimDelta;      // large roots minus required
};

TEST(BlanchardKahn, BothDirectionsOnBothPaths) {
    const std::vector<BkCase> cases = {
        {"Schur, too few", 0.8, 0.3, 0, 2009, -1},
        {"Schur, too many", 2.0, 1.5, 0, 2010, 1},
        {"Arnoldi, too few", 0.8, 0.3, 1, 2009, -1},
        {"Arnoldi, too many", 2.0, 1.5, 1, 2010, 1},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // four variables, diagonal: roots 3 3 3 leadRoot | 0.5 0.5 0.5 stableRoot
        int r = 4;
        Dense b = diagonal({0.5, 0.5, 0.5, tc.stableRoot});
        Dense m = diagonal({1, 1, 1, 1});
        Dense n = diagonal({-3, -3.2, -3.4, -tc.leadRoot});
        for (int i = 0; i + 1 < r; i++) n[i * r + i + 1] = 0.2;
        Model md = oneLeadModel(r, b, m, n);
        Solve s = runSolve(md, 2000, 1, tc.useArpack, 1);
        EXPECT_EQ(s.returnCode, tc.code) << s.printed;
        EXPECT_EQ(s.rowsInQ, 4 + tc.sdimDelta);  // the rows found, not -1
        EXPECT_TRUE(has(s.printed, "augmentQmat:  number of large roots = " +
                                       std::to_string(4 + tc.sdimDelta) + "\n"));
        EXPECT_TRUE(has(s.printed, tc.code == 2009 ? "sparseVell:1315: failed assertion\n"
                                                   : "sparseVell:1316: failed assertion\n"));
        EXPECT_TRUE(has(s.printed, "augmentQmat:  cpu step time") == false);
        EXPECT_GE(s.maxElements, 4 * 8);  // step 2's mark
    }
}

// ---- room left in Q ----

// Sparse H whose transition matrix and invariant rows are dense: M upper bidiagonal
// with a falling diagonal (no pivoting, Q' = I), B and N diagonal.
Model fillInModel(int r) {
    Dense b(r * r, 0.0), m(r * r, 0.0), n(r * r, 0.0);
    for (int i = 0; i < r; i++) {
        b[i * r + i] = 0.3 + 0.05 * i;
        m[i * r + i] = r + 1.0 - i;
        if (i + 1 < r) m[i * r + i + 1] = 0.1;
        n[i * r + i] = -3.0 * (r + 1.0 - i) - 0.5 * i;
    }
    return oneLeadModel(r, b, m, n);
}

struct RoomCase {
    const char *name;
    int useArpack, capacity;
    int code;
    bool arpackRan;
};

TEST(InvariantSpaceRoom, RowsMustFitAndTransitionMatrixMustNotBeTruncated) {
    Model md = fillInModel(6);
    int hnnz = testutil::csrFromDense(6, 18, md.h).count();
    Solve big = runSolve(md, 2000, 1, 0);
    ASSERT_EQ(big.returnCode, 0);
    int qnnz = big.qTriple.i[big.rowsInQ] - big.qTriple.i[0];
    ASSERT_GT(qnnz, 48);  // 48: non-zeros of A; H has 28
    ASSERT_EQ(hnnz, 28);
    const std::vector<RoomCase> cases = {
        {"Schur, rows do not fit", 0, 40, 2007, false},
        {"Arnoldi, A does not fit", 1, 40, 2007, false},
        {"Arnoldi, rows do not fit", 1, 48, 2007, true},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        Solve s = runSolve(md, tc.capacity, 1, tc.useArpack, 0);
        EXPECT_EQ(s.returnCode, tc.code) << s.printed;
        EXPECT_EQ(has(s.printed, "useArpack, first call to DNAUPD"), tc.arpackRan);
        if (tc.code != 0) {
            EXPECT_TRUE(has(s.printed, "sparseVell:1288: failed assertion\n"));
            EXPECT_EQ(s.rowsInQ, -1);
            EXPECT_EQ(s.essential, 12);
            EXPECT_EQ(s.maxElements, tc.capacity);
            EXPECT_EQ(s.qTriple.i[0], 1);
        }
    }
}

TEST(InvariantSpaceRoom, OnlyTheAppendedSchurVectorsNeedRoom) {
    Model md;  // x_{t+1} - 2.5 x_t + x_{t-1} = 0: roots 2 and 0.5; one row of two entries
    md.hrows = 1;
    md.hcols = 3;
    md.leads = 1;
    md.h = {1.0, -2.5, 1.0};
    Solve s = runSolve(md, 3, 1, 0);
    ASSERT_EQ(s.returnCode, 0) << s.printed;
    ASSERT_EQ(s.rowsInQ, 1);
    EXPECT_NEAR(bFromQ(1, 1, 2, s.q)[0], 0.5, 1e-12);
    EXPECT_EQ(s.maxElements >= 4, true);  // the mark counts all n^2 components
}

// ---- the step called directly ----

// The step's inputs for H of one row with the trivial QR of its lead block d.
struct Direct {
    int cap = 50;
    Csr h, ann, r;
    Csr q = testutil::emptyCsr(6, 50);
    int prow[1] = {0}, pcol[1] = {0};
    int essential = -5, returnCode = 0;
    double rootr[4] = {0, 0, 0, 0}, rooti[4] = {0, 0, 0, 0};
    std::string printed;
    int result = 0;
    Direct(std::vector<double> hrow) {
        h = testutil::csrFromDense(1, 3, hrow, 50);
        ann = testutil::csrFromDense(1, 1, {1.0}, 2);
        r = testutil::csrFromDense(1, 1, {hrow[2]}, 2);
    }
    void run(int aux, int constraintsNeeded) {
        testutil::beginCapture();
        result = augmentQmatWithInvariantSpaceVectors(
            &cap, &returnCode, 1, 1, 3, h.mat(), h.matj(), h.mati(), ann.mat(), ann.matj(),
            ann.mati(), r.mat(), r.matj(), r.mati(), prow, pcol, aux, constraintsNeeded, q.mat(),
            q.matj(), q.mati(), &essential, rootr, rooti, nullptr);
        printed = testutil::endCapture();
    }
};

TEST(InvariantSpaceDirect, BothPreconditionsFail) {
    Direct d({1.0, -2.5, 1.0});
    d.run(-1, 0);
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.returnCode, 2003);
    EXPECT_EQ(testutil::splitLines(d.printed).size(), 6u);
    EXPECT_TRUE(has(d.printed, "sparseVell:1069: failed assertion\n"));
    EXPECT_TRUE(has(d.printed, "sparseVell:1070: failed assertion\n"));
    EXPECT_EQ(d.essential, -5);
}

TEST(InvariantSpaceDirect, TransitionMatrixNotFinite) {
    Direct d({1e302, 1.0, 1e-7});  // -a/d overflows
    ZERO_TOLERANCE = 1e-10;
    d.run(0, 1);
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.returnCode, 2004);
    EXPECT_TRUE(has(d.printed, "sparseVell:1111: failed assertion\n"));
    EXPECT_EQ(d.essential, 2);
    EXPECT_GE(d.cap, 3);  // the mark that the transition matrix's product reported
    EXPECT_EQ(d.q.i[0], 1);
}

struct NoStateCase {
    int aux, constraintsNeeded, code;
};

TEST(InvariantSpaceDirect, NoEssentialVariablesLeavesQAlone) {
    const std::vector<NoStateCase> cases = {{1, 1, 0}, {1, 2, 2009}, {2, 1, 2010}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.aux << " of " << tc.constraintsNeeded);
        Direct d({0.0, 0.0, 1.0});
        // aux rows with an entry below the drop tolerance that must survive
        d.q = testutil::csrFromDense(6, 2, {1.0, 1e-12, 0.0, 2.0, 0, 0, 0, 0, 0, 0, 0, 0}, 50);
        d.q.i[tc.aux + 1] = d.q.i[tc.aux];  // only aux rows are stored
        std::vector<double> before(d.q.a);
        ZERO_TOLERANCE = 1e-10;
        TESTBLANCHARDKAHN = 1;
        d.run(tc.aux, tc.constraintsNeeded);
        TESTBLANCHARDKAHN = 0;
        EXPECT_EQ(d.result, tc.aux);
        EXPECT_EQ(d.returnCode, tc.code);
        EXPECT_EQ(d.essential, 0);
        EXPECT_EQ(d.q.a, before);
        EXPECT_FALSE(has(d.printed, "augmentQmat: dimension="));
        EXPECT_TRUE(has(d.printed, "augmentQmat:  number of large roots = 0\n"));
        EXPECT_TRUE(has(d.printed, "augmentQmat:  number of required roots = " +
                                       std::to_string(tc.constraintsNeeded - tc.aux) + "\n"));
        EXPECT_TRUE(has(d.printed, "  constructA          = "));
    }
}

// ---- which Ritz vectors become rows of Q ----

TEST(InvariantSpaceArnoldi, AppendsTheVectorsOfTheLargeRitzValues) {
    // One equation, eight lags, two leads: roots 1.85 and -1.30 large, eight stable. With
    // the test on, ARPACK is asked for three values and at times returns the stable
    // 0.86 between the two large ones; its vector must not become a row of Q.
    const std::vector<double> roots = {1.8468451286505483, -1.2974422690317848,
                                       -0.51810439572005806, -0.83225430001625789,
                                       -0.17425606763370713, 0.86354863272827942,
                                       -0.39614434418768385, -0.22486821649497588,
                                       -0.23406249579140215, -0.3168175790914538};
    std::vector<double> c(1, 1.0);  // c[k]: coefficient of l^k in prod (l - root)
    for (double rt : roots) {
        std::vector<double> d(c.size() + 1, 0.0);
        for (size_t k = 0; k < c.size(); k++) {
            d[k + 1] += c[k];
            d[k] -= rt * c[k];
        }
        c = d;
    }
    Model md;
    md.hrows = 1;
    md.hcols = 11;
    md.leads = 2;
    md.h = c;
    for (int rep = 0; rep < 20; rep++) {
        SCOPED_TRACE(rep);
        Solve s = runSolve(md, 500, 1, 1, 1);
        ASSERT_EQ(s.returnCode, 0) << s.printed;
        ASSERT_TRUE(has(s.printed, "using ARPACK\n"));
        ASSERT_EQ(s.rowsInQ, 2);
        // x_t = mu^t solves the model for each stable mu: Q must annihilate its state
        for (int k = 2; k < 10; k++) {
            double mu = roots[k], qv = 0.0, qn = 0.0, vn = 0.0;
            for (int row = 0; row < 2; row++) {
                double dot = 0.0, p = 1.0;
                for (int col = 0; col < 10; col++, p *= mu) {
                    dot += s.q[row * 10 + col] * p;
                    qn += s.q[row * 10 + col] * s.q[row * 10 + col];
                    if (row == 0) vn += p * p;
                }
                qv += dot * dot;
            }
            EXPECT_LT(std::sqrt(qv / (qn * vn)), 1e-8) << "stable root " << mu;
        }
    }
}
