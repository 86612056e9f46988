// Essential state and transition matrix: which state columns are essential, and A
// from H and a given QR of its lead block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modelUtil.h"
#include "sparseVellInternal.h"
#include "testUtil.h"

using modelutil::Dense;
using testutil::Csr;

// One H, dense and row-major, with the result expected for each of its hcols - hrows state
// columns. An entry of js is 0 for a column that isn't essential, otherwise its 1-based position
// among the essential ones.
struct EssentialCase {
    const char *name;
    int hrows, hcols;
    Dense h;
    double tol;
    std::vector<int> js;
};

// A coefficient counts when its magnitude is strictly above the tolerance, so 1e-10 against 1e-10
// gives 0. Once a variable's column counts, the same variable is essential in the later state
// blocks too, even where H holds zeros: {0, 4, 0, 0, 1} first counts in column 2 and yields {0, 1,
// 2, 3}.
TEST(IdentifyEssential, ColumnsAboveTheToleranceAndTheirLaterCopies) {
    const std::vector<EssentialCase> cases = {
        {"all coefficients large", 1, 3, {2, 3, 5}, 1e-10, {1, 2}},
        {"lag at the tolerance", 1, 3, {1e-10, 3, 5}, 1e-10, {0, 1}},
        {"lag below the tolerance", 1, 3, {-1e-11, 3, 5}, 1e-10, {0, 1}},
        {"lead block never counts", 2, 6, {0, 0, 0, 0, 9, 9, 0, 0, 0, 1, 9, 9}, 0.5, {0, 0, 0, 1}},
        {"first in block 2: blocks 2.. last state block", 1, 5, {0, 4, 0, 0, 1}, 0.0, {0, 1, 2, 3}},
        {"per variable, in column order", 2, 8,
         {0, 0, 0, 3, 0, 0, 1, 1,  //
          0, 0, 2, 0, 0, 0, 1, 2},
         0.0, {0, 0, 1, 2, 3, 4}},
        {"no state columns", 2, 2, {1, 0, 0, 1}, 0.0, {}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        ZERO_TOLERANCE = tc.tol;
        Csr h = testutil::csrFromDense(tc.hrows, tc.hcols, tc.h);
        // With no state columns the size would be 0; one spare element keeps data() pointing at
        // real storage. The resize after the call drops it again before the comparison.
        std::vector<int> js(std::max(tc.hcols - tc.hrows, 1), 0);
        int n = identifyEssential(tc.hrows, tc.hcols, h.mat(), h.matj(), h.mati(), js.data(),
                                  nullptr);
        js.resize(tc.hcols - tc.hrows);
        EXPECT_EQ(js, tc.js);
        // The return value is the number of essential columns, which equals the nonzero entries of
        // js and becomes the order of A.
        EXPECT_EQ(n, (int)std::count_if(tc.js.begin(), tc.js.end(), [](int v) { return v; }));
    }
}

namespace {

// constructA's inputs for H with a lead block that is already upper triangular up to
// the column order pcol: annihilator I, R = lead block with columns in pivot order.
struct AInputs {
    int hrows, hcols, cap;
    Csr h, ann, r;
    std::vector<int> prow, pcol, js;
    int n = 0;
    // Set ZERO_TOLERANCE before building an AInputs: the essential columns are chosen here, and n
    // and js keep that choice for the later run. pivots holds one 0-based lead column per row.
    AInputs(int rows, int cols, const Dense &hd, const std::vector<int> &pivots, int capacity)
        : hrows(rows), hcols(cols), cap(capacity), prow(rows), pcol(pivots) {
        h = testutil::csrFromDense(rows, cols, hd, capacity);
        Dense eye(rows * rows, 0.0), rd(rows * rows, 0.0);
        for (int i = 0; i < rows; i++) {
            eye[i * rows + i] = 1.0;
            prow[i] = i;
            // The lead block starts at column cols - rows of H, and position p of R takes its
            // column pcol[p]. The pivots must leave R upper triangular, since the annihilator is
            // the identity and eliminates nothing.
            for (int p = 0; p < rows; p++) rd[i * rows + p] = hd[i * cols + (cols - rows) + pcol[p]];
        }
        ann = testutil::csrFromDense(rows, rows, eye, rows * rows + 1);
        r = testutil::csrFromDense(rows, rows, rd, rows * rows + 1);
        js.assign(std::max(cols - rows, 1), 0);
        n = identifyEssential(rows, cols, h.mat(), h.matj(), h.mati(), js.data(), nullptr);
    }
    // Runs constructA; returns A (row-major n x n).
    Dense run(int *returnCode, std::string *printed = nullptr) {
        // Zero-filled so that a run which stops early can be told from one that wrote A; at least
        // one element keeps the pointer usable when n is 0.
        Dense a(std::max(n * n, 1), 0.0);
        testutil::beginCapture();
        // cap goes in as the capacity and may come back changed, so build a fresh AInputs for
        // another run.
        constructA(&cap, returnCode, hrows, hcols, n, js.data(), h.mat(), h.matj(), h.mati(),
                   ann.mat(), ann.matj(), ann.mati(), r.mat(), r.matj(), r.mati(), prow.data(),
                   pcol.data(), a.data(), nullptr);
        std::string out = testutil::endCapture();
        if (printed) *printed = out;
        a.resize(n * n);
        return a;
    }
};

}  // namespace

struct ACase {
    const char *name;
    int hrows, hcols;
    Dense h;
    std::vector<int> pcol;
    double tol;
    Dense a;  // expected, row-major
};

// For H = [2 3 4] the first row of A shifts the state and the second is -2/4, -3/4. With H = [2 1
// 4] and tolerance 0.25, -1/4 is not above the tolerance and becomes 0, while -2/4 stays.
TEST(ConstructA, CompanionRowsFromTheLeadBlockInverse) {
    const std::vector<ACase> cases = {
        {"scalar, one lag", 1, 3, {2, 3, 4}, {0}, 1e-10, {0, 1, -0.5, -0.75}},
        {"scalar, lag not essential", 1, 3, {0, 3, 4}, {0}, 1e-10, {-0.75}},
        {"computed value at the tolerance is dropped", 1, 3, {2, 1, 4}, {0}, 0.25,
         {0, 1, -0.5, 0}},
        // lead block [[0 2],[4 0]] pivoted to [[2 0],[0 4]]: A = -lead^-1 * current
        {"pivoting swaps lead columns", 2, 4, {1, 2, 0, 2, 3, 5, 4, 0}, {1, 0}, 0.0,
         {-0.75, -1.25, -0.5, -1.0}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        ZERO_TOLERANCE = tc.tol;
        AInputs in(tc.hrows, tc.hcols, tc.h, tc.pcol, 100);
        // Starts nonzero to show that a successful call sets the code to 0 itself.
        int rc = 99;
        Dense a = in.run(&rc);
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(a.size(), tc.a.size());
        for (size_t k = 0; k < a.size(); k++) EXPECT_NEAR(a[k], tc.a[k], 1e-14) << k;
        // n differs between cases, so this also shows that the counter doesn't accumulate over
        // calls.
        EXPECT_EQ(count_constructA, in.n);
        EXPECT_GE(in.cap, (int)testutil::csrFromDense(tc.hrows, tc.hcols, tc.h).count());
    }
}

// H has three nonzeros: a capacity of 3 is just enough, and 2 is one short.
TEST(ConstructA, ProductMustFitTheCapacity) {
    ZERO_TOLERANCE = 1e-10;
    for (int cap : {3, 2}) {
        SCOPED_TRACE(cap);
        AInputs in(1, 3, {2, 3, 4}, {0}, cap);
        int rc = 0;
        std::string printed;
        Dense a = in.run(&rc, &printed);
        if (cap == 3) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(rc, 2007);
            EXPECT_EQ(testutil::splitLines(printed),
                      (std::vector<std::string>{"sparseVell:1494: failed assertion",
                                                "maxNumberOfHElementsTooSmall",
                                                "violation number=2007"}));
            EXPECT_EQ(in.cap, 2);  // the capacity, not a mark
            // Still the zeros that run filled in, so the failed call left no partial A.
            EXPECT_EQ(a, Dense(4, 0.0));
        }
    }
}

// m is diagonal, so its columns need no swaps and the identity annihilator of AInputs fits. The
// expected rows come from a separate dense solve instead of from constructA's sparse steps.
TEST(ConstructA, MatchesTheCompanionMatrixOfAKnownModel) {
    // A of the essential state (x_{t-1}, x_t) is the model's companion matrix
    Dense b = {0.5, 0.3, -0.2, 0.4}, m = {2, 0, 0, 1}, nn = {-2, 0.3, 0.1, -3};
    modelutil::Model md = modelutil::oneLeadModel(2, b, m, nn);
    // At zero tolerance no small computed element is dropped, which would otherwise show up as a
    // difference.
    ZERO_TOLERANCE = 0.0;
    AInputs in(2, 6, md.h, {0, 1}, 100);
    // The expected matrix is 4 x 4, so all four state columns must be essential before the two can
    // be compared.
    ASSERT_EQ(in.n, 4);
    int rc = 0;
    Dense a = in.run(&rc);
    ASSERT_EQ(rc, 0);
    // last block rows: -M^-1 [H_-1 H_0]
    Dense rest(2 * 4);
    // Copies the four state columns of H negated, leaving out lead columns 4 and 5; solving with m
    // then gives the last two rows of A.
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 4; j++) rest[i * 4 + j] = -md.h[i * 6 + j];
    Dense last = modelutil::solve(2, 4, m, rest);
    // The first two rows move x_t into the place of x_{t-1}: row 0 picks column 2 and row 1 picks
    // column 3.
    Dense want = {0, 0, 1, 0, 0, 0, 0, 1};
    want.insert(want.end(), last.begin(), last.end());
    EXPECT_LT(modelutil::relDiff(a, want), 1e-14);
}
