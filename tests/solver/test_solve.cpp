// sparseQuor end to end: the call's checks, what an early stop leaves in the scalar
// outputs, and models whose stable solution x_t = B x_{t-1} is known.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "modelUtil.h"
#include "sparseVell.h"
#include "sparseVellInternal.h"
#include "testUtil.h"

using namespace modelutil;
using testutil::Csr;

namespace {

// A + s * (random n x n)
Dense perturbed(int n, Dense a, double s, Lcg &g) {
    for (double &v : a) v += s * g.next();
    return a;
}

// One sparseQuor call's arguments as plain storage, valid by default: H = [1, -2.5, 1].
struct Call {
    int cap = 20, discreteTime = 1, hrows = 1, hcols = 3, leads = 1;
    Csr h = testutil::csrFromDense(1, 3, {1.0, -2.5, 1.0}, 20);
    Csr newH = testutil::emptyCsr(1, 20);
    Csr q = testutil::emptyCsr(4, 20);
    int aux = 0, rowsInQ = 0, essential = 0, returnCode = 0;
    std::vector<double> rootr = std::vector<double>(8, 0.0), rooti = std::vector<double>(8, 0.0);
    std::string printed;

    void run(int useArpack = 0, int testBK = 1, double tol = 1e-10, double tol1 = 1e-10) {
        testutil::beginCapture();
        sparseQuor(&cap, discreteTime, hrows, hcols, leads, h.mat(), h.matj(), h.mati(),
                   newH.mat(), newH.matj(), newH.mati(), &aux, &rowsInQ, q.mat(), q.matj(),
                   q.mati(), &essential, rootr.data(), rooti.data(), &returnCode, tol, tol1,
                   useArpack, testBK, nullptr);
        printed = testutil::endCapture();
    }
};

// The three lines of each failed site, given its printed line numbers.
std::vector<std::string> siteLines(const std::vector<int> &lines, const std::string &text,
                                   int code) {
    std::vector<std::string> out;
    for (int l : lines) {
        out.push_back("sparseVell:" + std::to_string(l) + ": failed assertion");
        out.push_back(text);
        out.push_back("violation number=" + std::to_string(code));
    }
    return out;
}

}  // namespace

// ---- the call's checks ----

struct PreconditionCase {
    const char *name;
    std::function<void(Call &)> spoil;
    std::vector<int> printedLines;  // of the failing sites, in order
};

TEST(SparseQuorPreconditions, FailingSitesPrintAndLeaveOutputsAsPassed) {
    const std::vector<PreconditionCase> cases = {
        {"no capacity", [](Call &c) { c.cap = 0; }, {286, 291}},
        {"no rows, no division", [](Call &c) { c.hrows = 0; c.hcols = 4; }, {287, 288}},
        {"columns not whole blocks", [](Call &c) { c.hrows = 3; c.hcols = 10;
             c.h = testutil::csrFromDense(3, 10, std::vector<double>(30, 1.0), 30); c.cap = 30; },
         {288}},
        {"QR factors beyond int room", [](Call &c) { c.hrows = 46341; c.hcols = 3 * 46341;
             c.h = testutil::emptyCsr(46341, c.cap); }, {287}},
        {"no leads and negative aux", [](Call &c) { c.leads = 0; c.aux = -1; }, {289, 292}},
        {"column index 0", [](Call &c) { c.h.j[1] = 0; }, {290}},
        {"column index beyond hcols", [](Call &c) { c.h.j[2] = 4; }, {290}},
        {"NaN in H", [](Call &c) { c.h.a[0] = NAN; }, {290}},
        {"H larger than capacity", [](Call &c) { c.cap = 2; }, {291}},
        {"rowsInQ below aux", [](Call &c) { c.aux = 2; c.rowsInQ = 1; }, {293}},
        {"invalid Q", [](Call &c) { c.rowsInQ = 1; c.q.i[0] = 0; }, {294}},
        // leads*hrows and the roots beyond it must be counted in an int
        {"leads beyond an int's rows", [](Call &c) { c.leads = INT_MAX - 2; }, {289}},
        // H's rows must occupy positions its arrays hold: count and capacity 3, but the
        // rows start at 2 and end at position 4
        {"rows past the capacity", [](Call &c) { c.cap = 3; c.h.a.resize(3); c.h.j.resize(3);
             c.h.i = {2, 5}; }, {290}},
        {"row starts falling", [](Call &c) { c.hrows = 2; c.hcols = 6;
             c.h = testutil::csrFromDense(2, 6, {1, 0, -2.5, 0, 1, 0, 0, 1, 0, -2.5, 0, 1}, 20);
             c.h.i = {1, 7, 4}; c.newH = testutil::emptyCsr(2, 20); }, {290}},
        // the count from a start of INT_MIN is far beyond the capacity, not negative
        {"row start INT_MIN", [](Call &c) { c.h.i[0] = INT_MIN; }, {291}},
        {"Q passed in beyond the capacity", [](Call &c) { c.rowsInQ = 1; c.q.i[1] = 30; }, {294}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        Call c;
        tc.spoil(c);
        int cap = c.cap, aux = c.aux, rows = c.rowsInQ;
        c.essential = 17;
        c.run();
        EXPECT_EQ(testutil::splitLines(c.printed),
                  siteLines(tc.printedLines, "sparseQuor_PRECONDITIONS_VIOLATED", 2001));
        EXPECT_EQ(c.returnCode, 2001);
        EXPECT_EQ(c.cap, cap);
        EXPECT_EQ(c.aux, aux);
        EXPECT_EQ(c.rowsInQ, rows);
        EXPECT_EQ(c.essential, 17);
    }
}

TEST(SparseQuorPreconditions, NonZeroReturnCodeOnEntryStopsSilently) {
    Call c;
    c.returnCode = 7;
    time_augmentQ = 5.0;
    c.run(1, 0);
    EXPECT_EQ(c.printed, "");
    EXPECT_EQ(c.returnCode, 7);
    EXPECT_EQ(c.cap, 20);
    EXPECT_EQ(c.aux, 0);
    EXPECT_EQ(c.rowsInQ, 0);
    EXPECT_EQ(c.essential, 0);
    EXPECT_EQ(time_augmentQ, 0.0);  // accumulators zeroed all the same
    EXPECT_EQ(USEARPACK, 1);        // settings stored all the same
    EXPECT_EQ(TESTBLANCHARDKAHN, 0);
}

// ---- what an early stop leaves ----

TEST(SparseQuorFailures, StepOneGivesUp) {
    Call c;  // H of two rows, the second empty
    c.hrows = 2;
    c.hcols = 6;
    c.h = testutil::csrFromDense(2, 6, {1, 0, -2.5, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 20);
    c.newH = testutil::emptyCsr(2, 20);
    c.rowsInQ = 0;
    c.essential = 17;
    c.run();
    EXPECT_EQ(c.returnCode, 2000);
    EXPECT_EQ(c.aux, -1);
    EXPECT_EQ(c.rowsInQ, 0);
    EXPECT_EQ(c.essential, 17);
    EXPECT_EQ(c.cap, 20);
    EXPECT_EQ(c.printed.find("cpu step time"), std::string::npos);
}

// Q gets at most one row per state column: the caller's qmati holds hcols-hrows+1 starts.
TEST(SparseQuorFailures, QHoldsAtMostOneRowPerStateColumn) {
    struct Case {
        const char *name;
        int hrows, hcols, leads, cap, useArpack;
        double tol;
        std::vector<double> a;
        std::vector<int> j, i;  // H's triple
        int code;
        std::string site;
    } cases[] = {
        // The lead block has rank 1 in every pass: the annihilated row keeps shifting
        // into Q, which would take a fifth row.
        {"auxiliary rows", 2, 6, 1, 88, 1, 1e-10, {0.80784297081852241, 1.9843847860600397, 12}, {6, 2, 2},
         {1, 3, 4}, 2000, "sparseVell:666: failed assertion"},
        // A negative tolerance counts every state column essential and every root large:
        // three auxiliary rows and four Schur vectors for four state columns.
        {"invariant-space rows", 1, 5, 1, 60, 0, -1.0, {1}, {2}, {1, 2}, 2004,
         "sparseVell:1290: failed assertion"},
    };
    const int guard = -7;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Call c;
        c.hrows = tc.hrows;
        c.hcols = tc.hcols;
        c.leads = tc.leads;
        c.cap = tc.cap;
        c.discreteTime = 0;
        c.h.a = tc.a;
        c.h.j = tc.j;
        c.h.a.resize(tc.cap, 0.0);
        c.h.j.resize(tc.cap, 0);
        c.h.i = tc.i;
        c.newH = testutil::emptyCsr(tc.hrows, tc.cap);
        const int qcols = tc.hcols - tc.hrows;
        c.q = testutil::emptyCsr(qcols, tc.cap);
        c.q.i.resize(qcols + 1 + 4, guard);  // four starts past Q's room, to see writes there
        c.run(tc.useArpack, 0, tc.tol);
        EXPECT_EQ(c.returnCode, tc.code);
        EXPECT_NE(c.printed.find(tc.site), std::string::npos) << c.printed;
        EXPECT_EQ(std::vector<int>(c.q.i.end() - 4, c.q.i.end()), std::vector<int>(4, guard));
    }
}

TEST(SparseQuorFailures, EssentialStateBeyondTheDenseSchurForm) {
    // H = [1 0 ... 0 1] with one variable and hcols - 1 lags: every state column is
    // essential, and the Schur form of A would take more elements than an int counts.
    // Neither path can then hand back a Q that holds: step 2 gives up.
    struct Case {
        int hcols, useArpack;
    } cases[] = {{32769, 0}, {32769, 1}, {50000, 1}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(testing::Message() << "hcols " << tc.hcols << ", USEARPACK " << tc.useArpack);
        Call c;
        c.hcols = tc.hcols;
        c.h = testutil::csrFromDense(1, tc.hcols, [&] {
            std::vector<double> h(tc.hcols, 0.0);
            h.front() = h.back() = 1.0;
            return h;
        }(), 20);
        c.rootr.assign(tc.hcols, 0.0);
        c.rooti.assign(tc.hcols, 0.0);
        c.run(tc.useArpack);
        EXPECT_EQ(c.returnCode, 2004);
        EXPECT_EQ(c.aux, 0);
        EXPECT_EQ(c.rowsInQ, -1);
        EXPECT_EQ(c.essential, tc.hcols - 1);
        EXPECT_EQ(c.cap, 20);
        std::string limit = "augmentQmat:  " + std::to_string(tc.hcols - 1) +
                            " essential state variables, more than the 32767 of the dense Schur form\n";
        EXPECT_NE(c.printed.find(limit + "sparseVell:1112: failed assertion\n"), std::string::npos)
            << c.printed;
        EXPECT_EQ(c.printed.find("augmentQmat:  cpu step time"), std::string::npos);
    }
}

TEST(SparseQuorFailures, ArnoldiAskedForNoValues) {
    // H = [A0 A1 0]: every row is an auxiliary condition, no root is required, and the
    // three essential variables admit the Arnoldi path, which is asked for nothing. ARPACK
    // refuses, and the Schur form computes the invariant space instead.
    Model md;
    md.hrows = 3;
    md.hcols = 9;
    md.leads = 1;
    md.h = {2, 0.1, 0, 1, 0, 0.3, 0, 0, 0, 0, 3, 0.2, 0.5, 1, 0, 0, 0, 0,
            0.1, 0, 4, 0, 0.2, 1, 0, 0, 0};
    Solve s = runSolve(md, 200, 1, 1, 0);
    Solve schur = runSolve(md, 200, 1, 0, 0);
    EXPECT_EQ(s.returnCode, 0);
    EXPECT_EQ(s.aux, 3);
    EXPECT_EQ(s.essential, 3);
    EXPECT_EQ(s.rowsInQ, schur.rowsInQ);
    EXPECT_EQ(s.q, schur.q);
    size_t error = s.printed.find("error return from dnaupd, ierr=");
    ASSERT_NE(error, std::string::npos);
    EXPECT_NE(s.printed.find("\nunable to use ARPACK, switching to DGEESX\nusing dgees\n", error),
              std::string::npos);
    EXPECT_EQ(s.printed.find("unable to compute eigenvalues using ARPACK"), std::string::npos);
}

// ---- models with a known stable solution ----

struct KnownCase {
    const char *name;
    Model model;
    Dense b;
    int discreteTime;
    int useArpack, testBK;
    int expectAux;      // -1: some (> 0), else exactly
    bool leadRegular;   // the lead block is invertible: roots = companion roots
};

std::vector<KnownCase> knownCases() {
    Lcg g{12345};
    std::vector<KnownCase> cases;
    {
        Dense b = {0.5, 0.3, -0.2, 0.4}, m = {1, 0.5, 0.2, 1}, n = {-2, 0.3, 0.1, -3};
        cases.push_back({"one lead, real large roots", oneLeadModel(2, b, m, n), b, 1, 0, 1, 0,
                         true});
    }
    {
        Dense b = {0.6, 0.1, 0.0, -0.3}, m = identity(2), n = {-2, -1.5, 1.5, -2};
        cases.push_back({"one lead, complex large pair", oneLeadModel(2, b, m, n), b, 1, 0, 1, 0,
                         true});
    }
    {
        Dense b = {0.2, 0.1, 0.0, 0.1, -0.4, 0.2, 0.3, 0.0, 0.5};
        Dense m = {1, 0, 0, 0, 1, 0, 0, 0, 0};  // singular: the third equation has no lead
        Dense n = {-3, 0.2, 0.1, 0.1, -2.5, 0, 0.4, 0.3, 1};
        cases.push_back({"singular lead factor", oneLeadModel(3, b, m, n), b, 1, 0, 1, -1, false});
    }
    {
        Dense b = {0.3, -0.1, 0.2, 0.5};
        Dense m2 = {1, 0.2, 0, 1}, m1 = {-5, 0.5, 0.3, -7}, n = {6, 0.1, 0.2, 12};
        cases.push_back({"two leads", twoLeadModel(2, b, m2, m1, n), b, 1, 0, 1, 0, true});
    }
    {
        Dense b = {-0.5, 0.2, 0.0, -0.8}, m = {1, 0.3, 0, 1}, n = {-1.5, 0.2, 0.1, -2};
        cases.push_back({"continuous time", oneLeadModel(2, b, m, n), b, 0, 0, 1, 0, true});
    }
    for (int arpack = 0; arpack <= 1; arpack++)
        for (int bk = 0; bk <= 1; bk++) {
            int r = 6;
            Dense b = perturbed(r, identity(r, 0.2), 0.1, g);
            Dense m = perturbed(r, identity(r), 0.1, g);
            Dense n = perturbed(r, identity(r, -3.0), 0.3, g);
            n[0 * r + 1] = -2.0;  // with n[1][0] a complex pair of large roots
            n[1 * r + 0] = 2.0;
            static const char *names[2][2] = {{"order 12, Schur", "order 12, Schur, BK"},
                                              {"order 12, Arnoldi", "order 12, Arnoldi, BK"}};
            cases.push_back({names[arpack][bk], oneLeadModel(r, b, m, n), b, 1, arpack, bk, 0,
                             true});
        }
    return cases;
}

TEST(SparseQuorKnownModels, QPinsDownTheStableSolution) {
    for (const auto &tc : knownCases()) {
        SCOPED_TRACE(tc.name);
        const Model &md = tc.model;
        Solve s = runSolve(md, 2000, tc.discreteTime, tc.useArpack, tc.testBK);
        ASSERT_EQ(s.returnCode, 0) << s.printed;
        if (tc.expectAux < 0)
            EXPECT_GT(s.aux, 0);
        else
            EXPECT_EQ(s.aux, tc.expectAux);
        ASSERT_EQ(s.rowsInQ, md.leads * md.hrows);
        EXPECT_NE(s.printed.find(tc.useArpack ? "using ARPACK\n" : "using dgees\n"),
                  std::string::npos);
        Dense b = bFromQ(md.hrows, s.rowsInQ, md.hcols - md.hrows, s.q);
        ASSERT_FALSE(b.empty());
        EXPECT_LT(relDiff(b, tc.b), tc.useArpack ? 1e-7 : 1e-9);
        if (tc.useArpack) {  // each Ritz value returned is a root of the model
            Roots all = companionRoots(md);
            for (int i = 0; i < s.rowsInQ - s.aux + tc.testBK; i++) {
                double d = INFINITY;
                for (const auto &w : all) d = std::min(d, std::abs(s.roots[i] - w));
                EXPECT_LT(d, 1e-8) << i;
            }
        } else if (tc.leadRegular) {
            EXPECT_TRUE(sameRoots(s.roots, companionRoots(md), 1e-8));
        } else {
            Roots all = s.roots, stable = eigenvalues(md.hrows, tc.b);
            for (const auto &w : stable) {  // every root of B is a root of the model
                auto it = std::min_element(all.begin(), all.end(), [&](auto x, auto y) {
                    return std::abs(x - w) < std::abs(y - w);
                });
                ASSERT_NE(it, all.end());
                EXPECT_LT(std::abs(*it - w), 1e-8);
                all.erase(it);
            }
        }
    }
}

TEST(SparseQuorKnownModels, SchurAndArnoldiAgree) {
    Lcg g{777};
    for (int r : {5, 8}) {
        SCOPED_TRACE(r);
        Dense b = perturbed(r, identity(r, -0.3), 0.1, g);
        Dense m = perturbed(r, identity(r), 0.1, g);
        Dense n = perturbed(r, identity(r, 2.5), 0.3, g);
        Model md = oneLeadModel(r, b, m, n);
        Solve schur = runSolve(md, 4000, 1, 0);
        Solve arnoldi = runSolve(md, 4000, 1, 1);
        ASSERT_EQ(schur.returnCode, 0);
        ASSERT_EQ(arnoldi.returnCode, 0) << arnoldi.printed;
        Dense bs = bFromQ(r, schur.rowsInQ, 2 * r, schur.q);
        Dense ba = bFromQ(r, arnoldi.rowsInQ, 2 * r, arnoldi.q);
        EXPECT_LT(relDiff(bs, b), 1e-9);
        EXPECT_LT(relDiff(ba, bs), 1e-7);
    }
}

// ---- the space high-water mark ----

TEST(SparseQuorMark, NeverFallsAcrossCalls) {
    Lcg g{99};
    int r = 7;
    Model big = oneLeadModel(r, perturbed(r, identity(r, 0.2), 0.1, g),
                             perturbed(r, identity(r), 0.1, g),
                             perturbed(r, identity(r, 3.0), 0.2, g));
    Model small;
    small.hrows = 1;
    small.hcols = 3;
    small.leads = 1;
    small.h = {1, -2.5, 1};
    Solve first = runSolve(big, 3000, 1, 0);
    ASSERT_EQ(first.returnCode, 0);
    EXPECT_GE(first.maxElements, r * 2 * r);  // at least the rows of Q
    Solve second = runSolve(small, 50, 1, 0);
    ASSERT_EQ(second.returnCode, 0);
    EXPECT_EQ(second.maxElements, first.maxElements);
}

TEST(SparseQuorOutput, StepTimeLinesFrameStepTwo) {
    Call c;
    c.run();
    ASSERT_EQ(c.returnCode, 0);
    auto lines = testutil::splitLines(testutil::maskTimes(c.printed));
    auto at = std::find(lines.begin(), lines.end(), "augmentQmat: dimension=2, numeigenvals=1");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(at[-1].rfind("autoregression:  cpu step time = ", 0), 0u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
                  return l.rfind("autoregression:  cpu step time = ", 0) == 0;
              }), 1);
    EXPECT_EQ(lines.back().rfind("augmentQmat:  cpu step time = ", 0), 0u);
    std::vector<std::string> step2(at, lines.end() - 1);
    std::vector<std::string> want = {
        "augmentQmat: dimension=2, numeigenvals=1",
        "using dgees",
        "done dgees: info = 0, sdim= 1, nroot = 2",
        step2.size() > 3 ? step2[3] : "",  // condition estimates
        "augmentQmat:  number of large roots = 1",
        "augmentQmat:  number of required roots = 1",
        "  constructA          = # sec (2)",
        "    sparseMult        =   # sec",
        "    extractSubmat     =   # sec",
        "    backsolve         =   # sec",
        "  dgees               = # sec"};
    EXPECT_EQ(step2, want);
    EXPECT_EQ(step2[3].rfind("done dgees: rconde = ", 0), 0u);
}
