// Step 1 of the solver: recording and shifting rows, row annihilation by the
// column-pivoted QR of the lead block, and the autoregression loop around them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sparseVellInternal.h"
#include "testUtil.h"

using testutil::Csr;
using testutil::csrFromDense;
using testutil::denseFromCsr;

namespace {

const double tol = 1e-12;

// C = A B for row-major dense A (n x m) and B (m x k).
std::vector<double> mul(int n, int m, int k, const std::vector<double> &a,
                        const std::vector<double> &b) {
    std::vector<double> c(n * k, 0.0);
    for (int i = 0; i < n; i++)
        for (int l = 0; l < m; l++)
            for (int j = 0; j < k; j++) c[i * k + j] += a[i * m + l] * b[l * k + j];
    return c;
}

// A' for row-major dense A (n x m).
std::vector<double> trans(int n, int m, const std::vector<double> &a) {
    std::vector<double> t(m * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) t[j * n + i] = a[i * m + j];
    return t;
}

void expectNear(const std::vector<double> &expected, const std::vector<double> &actual,
                const std::string &what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t k = 0; k < expected.size(); k++)
        EXPECT_NEAR(expected[k], actual[k], tol * 10) << what << " at " << k;
}

// 1 when row r (from 0) of the dense hrows x hcols H has an element in the lead block.
bool leadBlockHolds(int hrows, int hcols, const std::vector<double> &h, int r) {
    for (int c = hcols - hrows; c < hcols; c++)
        if (h[r * hcols + c] != 0.0) return true;
    return false;
}

struct RowCase {
    const char *name;
    std::vector<int> cols;  // columns of the single row
    int expected;
};

TEST(RowEndsInZeroBlock, LeadBlockBounds) {
    // ncols 6, block 2: the lead block is columns 5 and 6
    const RowCase cases[] = {
        {"empty row", {}, 1},
        {"column ncols-blockLength", {4}, 1},
        {"column ncols-blockLength+1", {5}, 0},
        {"column ncols", {1, 6}, 0},
        {"column above ncols", {7}, 1},
    };
    for (const RowCase &c : cases) {
        std::vector<int> matj = c.cols, mati = {1, 1 + (int)c.cols.size()};
        matj.push_back(0);
        std::vector<double> mat(matj.size(), 1.0);
        EXPECT_EQ(c.expected, rowEndsInZeroBlock(1, 2, mat.data(), matj.data(), mati.data(), 6))
            << c.name;
    }
}

// H of 2 rows, 4 blocks of 2: row 1 lies in block 1, three blocks left of the lead
// block; row 2 already reaches the lead block.
Csr laggedRowModel() {
    return csrFromDense(2, 8, {1, 2, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 4}, 20);
}

TEST(ShiftRightAndRecord, RowRecordedOncePerBlockOfDistance) {
    Csr h = laggedRowModel();
    Csr q = testutil::emptyCsr(0, 20);
    q.i.assign(20, 0);
    q.i[0] = 1;
    int cap = 20, rc = 0;
    int rows = shiftRightAndRecord(&cap, &rc, 2, 0, q.mat(), q.matj(), q.mati(), 2, 8, h.mat(),
                                   h.matj(), h.mati(), nullptr);
    EXPECT_EQ(0, rc);
    ASSERT_EQ(3, rows);
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7}), std::vector<int>(q.i.begin(), q.i.begin() + 4));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), std::vector<int>(q.j.begin(), q.j.begin() + 6));
    EXPECT_EQ((std::vector<double>{1, 2, 1, 2, 1, 2}),
              std::vector<double>(q.a.begin(), q.a.begin() + 6));
    // H's row 1 now ends in the lead block, its row starts unchanged
    EXPECT_EQ((std::vector<int>{7, 8, 8}), std::vector<int>(h.j.begin(), h.j.begin() + 3));
    EXPECT_EQ((std::vector<int>{1, 3, 4}), h.i);
    EXPECT_GE(cap, 6);
}

TEST(ShiftRightAndRecord, AppendsAfterRowsAlreadyHeld) {
    Csr h = laggedRowModel();
    std::vector<double> qa(20, 0.0);
    std::vector<int> qj(20, 0), qi(20, 0);
    qa[0] = 9.0;
    qj[0] = 3;
    qi[0] = 1;
    qi[1] = 2;  // Q holds one row of one element
    int cap = 20, rc = 0;
    int rows = shiftRightAndRecord(&cap, &rc, 2, 1, qa.data(), qj.data(), qi.data(), 2, 8,
                                   h.mat(), h.matj(), h.mati(), nullptr);
    ASSERT_EQ(4, rows);
    EXPECT_EQ((std::vector<int>{1, 2, 4, 6, 8}), std::vector<int>(qi.begin(), qi.begin() + 5));
    EXPECT_EQ(9.0, qa[0]);
    EXPECT_EQ(1, qj[1]);
}

TEST(ShiftRightAndRecord, CapacityReachedAtSite1430) {
    Csr h = laggedRowModel();
    std::vector<double> qa(4, 0.0);
    std::vector<int> qj(4, 0), qi(4, 0);
    qi[0] = 1;
    int cap = 4, rc = 0;
    testutil::beginCapture();
    int rows = shiftRightAndRecord(&cap, &rc, 2, 0, qa.data(), qj.data(), qi.data(), 2, 8,
                                   h.mat(), h.matj(), h.mati(), nullptr);
    std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
    EXPECT_EQ(-1, rows);
    EXPECT_EQ(2007, rc);
    EXPECT_EQ(4, cap);  // the mark is not reported on failure
    EXPECT_EQ((std::vector<std::string>{"sparseVell:680: failed assertion",
                                        "maxNumberOfHElementsTooSmall",
                                        "violation number=2007"}),
              lines);
    // the fourth element was stored; its column in H was not shifted
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), qj);
    EXPECT_EQ((std::vector<int>{5, 4, 8}), std::vector<int>(h.j.begin(), h.j.begin() + 3));
}

TEST(ShiftRightAndRecord, EmptyRowFailsBeforeWriting) {
    Csr h = csrFromDense(2, 4, {0, 1, 0, 0,
                                0, 0, 0, 0}, 10);
    std::vector<double> qa(10, 0.0);
    std::vector<int> qj(10, 0), qi(10, 0);
    qi[0] = 1;
    int cap = 10, rc = 0;
    testutil::beginCapture();
    int rows = shiftRightAndRecord(&cap, &rc, 2, 0, qa.data(), qj.data(), qi.data(), 2, 4,
                                   h.mat(), h.matj(), h.mati(), nullptr);
    std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
    EXPECT_EQ(-1, rows);
    EXPECT_EQ(2000, rc);
    EXPECT_EQ(10, cap);
    EXPECT_EQ("sparseVell:653: failed assertion", lines.at(0));
    EXPECT_EQ(0, qi[1]);
    EXPECT_EQ(2, h.j[0]);
}

// Storage for one annihilation of an hrows x hcols H.
struct Annihilation {
    int hrows, hcols, cap;
    Csr newH, ann, r;
    std::vector<int> prow, pcol;
    Annihilation(int rows, int cols, int capacity)
        : hrows(rows), hcols(cols), cap(capacity), newH(testutil::emptyCsr(rows, capacity)),
          ann(testutil::emptyCsr(rows, rows * rows + 1)), r(testutil::emptyCsr(rows, rows * rows + 1)),
          prow(rows, -1), pcol(rows, -1) {}
    int run(Csr &h, int *rc, int *mark) {
        *mark = cap;
        return annihilateRows(mark, rc, hrows, hcols, h.mat(), h.matj(), h.mati(), newH.mat(),
                              newH.matj(), newH.mati(), ann.mat(), ann.matj(), ann.mati(),
                              r.mat(), r.matj(), r.mati(), prow.data(), pcol.data(), nullptr);
    }
};

struct AnnihilationCase {
    const char *name;
    int hrows, hcols;
    std::vector<double> h;
    int rank;
};

// Checks Q'Q = I, R = Q'B P upper triangular, and newH = the rows of Q'H beyond the
// rank (lead block zeroed) followed by its first rank rows.
TEST(AnnihilateRows, FactorsAndMovedRows) {
    const AnnihilationCase cases[] = {
        {"full rank", 2, 4, {1, 0, 2, 0,
                             0, 3, 0, 1}, 2},
        {"full rank with pivoting", 3, 6, {1, 0, 0, 1, 2, 0,
                                           0, 1, 0, 0, 1, 3,
                                           0, 0, 1, 4, 0, 1}, 3},
        {"rank 1 of 3", 3, 6, {1, 0, 0, 1, 0, 0,
                               0, 1, 0, 2, 0, 0,
                               0, 0, 1, 2, 0, 0}, 1},
        {"empty lead block", 2, 4, {1, 0, 0, 0,
                                    0, 2, 0, 0}, 0},
    };
    ZERO_TOLERANCE = 1e-10;
    for (const AnnihilationCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.hrows, m = c.hcols;
        Csr h = csrFromDense(n, m, c.h, 60);
        Annihilation an(n, m, 60);
        int rc = 0, mark = 0;
        testutil::beginCapture();
        int rank = an.run(h, &rc, &mark);
        testutil::endCapture();
        ASSERT_EQ(0, rc);
        EXPECT_EQ(c.rank, rank);
        EXPECT_EQ(c.h, denseFromCsr(n, m, h));  // H is read only

        std::vector<double> qt = denseFromCsr(n, n, an.ann), rr = denseFromCsr(n, n, an.r);
        std::vector<double> eye(n * n, 0.0), b(n * n), bp(n * n);
        for (int i = 0; i < n; i++) eye[i * n + i] = 1.0;
        expectNear(eye, mul(n, n, n, qt, trans(n, n, qt)), "Q'Q");
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(i, an.prow[i]);
            for (int j = 0; j < n; j++) b[i * n + j] = c.h[i * m + m - n + j];
        }
        std::vector<int> seen(n, 0);
        for (int j = 0; j < n; j++) {
            ASSERT_TRUE(an.pcol[j] >= 0 && an.pcol[j] < n);
            seen[an.pcol[j]]++;
            for (int i = 0; i < n; i++) bp[i * n + j] = b[i * n + an.pcol[j]];
        }
        EXPECT_EQ(std::vector<int>(n, 1), seen);
        expectNear(mul(n, n, n, qt, bp), rr, "R = Q'BP");
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++) EXPECT_EQ(0.0, rr[i * n + j]);

        std::vector<double> prod = mul(n, n, m, qt, c.h), expected(n * m, 0.0);
        for (int k = 0; k < n; k++) {
            int target = k >= rank ? k - rank : n - rank + k;
            for (int col = 0; col < m; col++) {
                double v = prod[k * m + col];
                if (k >= rank && col >= m - n) v = 0.0;
                expected[target * m + col] = std::fabs(v) > 1e-10 ? v : 0.0;
            }
        }
        std::vector<double> newH = denseFromCsr(n, m, an.newH);
        expectNear(expected, newH, "newH");
        for (int row = 0; row < n - rank; row++)
            EXPECT_FALSE(leadBlockHolds(n, m, newH, row)) << "row " << row;
        EXPECT_GE(mark, an.newH.i[n] - 1);
    }
}

TEST(AnnihilateRows, HandWorkedFullRankLeavesHAsIs) {
    // lead block diag(2, 1): no pivot exchange, Q = I and R = B exactly
    ZERO_TOLERANCE = 1e-10;
    Csr h = csrFromDense(2, 4, {1, 0, 2, 0,
                                0, 3, 0, 1}, 10);
    Annihilation an(2, 4, 10);
    int rc = 0, mark = 0;
    testutil::beginCapture();
    int rank = an.run(h, &rc, &mark);
    testutil::endCapture();
    EXPECT_EQ(2, rank);
    EXPECT_EQ((std::vector<int>{0, 1}), an.pcol);
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), denseFromCsr(2, 2, an.ann));
    EXPECT_EQ((std::vector<double>{2, 0, 0, 1}), denseFromCsr(2, 2, an.r));
    EXPECT_EQ((std::vector<double>{1, 0, 2, 0, 0, 3, 0, 1}), denseFromCsr(2, 4, an.newH));
}

// The lines one successful annihilation prints, in order.
std::vector<std::string> annihilationLines() {
    return {
        "Inside Annhilate Rows: allocate matrices ",
        "About to call extractSubmatrix ",
        "About to call constructQRDecomposition ",
        "csrToDns returned 0 ",
        "dgeqpf returned 0 ",
        "dnsToCsr returned 0 ",
        "dorgqr returned 0 ",
        "About to call dropSmallElementsdropSmallElements returnd 0 ",
        "About to call sparseMult ",
        "About to call permuteRows ",
        "About to leave annihilateRows ",
    };
}

TEST(AnnihilateRows, PrintedLines) {
    ZERO_TOLERANCE = 1e-10;
    Csr h = csrFromDense(2, 4, {1, 0, 2, 0,
                                0, 3, 0, 1}, 10);
    Annihilation an(2, 4, 10);
    int rc = 0, mark = 0;
    testutil::beginCapture();
    an.run(h, &rc, &mark);
    std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
    EXPECT_EQ(annihilationLines(), lines);
}

TEST(AnnihilateRows, ProductBeyondCapacityAtSite1540) {
    ZERO_TOLERANCE = 1e-10;
    Csr h = csrFromDense(2, 4, {1, 0, 2, 0,
                                0, 3, 0, 1}, 10);
    Annihilation an(2, 4, 3);  // the product needs 4 elements
    std::fill(an.newH.mati(), an.newH.mati() + 3, 50);  // row starts a reused buffer held
    int rc = 0, mark = 0;
    testutil::beginCapture();
    int rank = an.run(h, &rc, &mark);
    std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
    EXPECT_EQ(-1, rank);
    EXPECT_EQ(2007, rc);
    EXPECT_EQ(3, mark);
    // newH is left a readable triple within the capacity: row starts from 1, rising
    const int *starts = an.newH.mati();
    EXPECT_EQ(1, starts[0]);
    EXPECT_TRUE(starts[0] <= starts[1] && starts[1] <= starts[2] && starts[2] - 1 <= 3)
        << starts[0] << " " << starts[1] << " " << starts[2];
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"sparseVell:810: failed assertion",
                                        "maxNumberOfHElementsTooSmall", "violation number=2007"}),
              std::vector<std::string>(lines.end() - 3, lines.end()));
}

TEST(AnnihilateRows, ColumnBeyondWidthDoesNotOverrunWorkspace) {
    // a column index past hcols reaches the product's column workspace
    ZERO_TOLERANCE = 1e-10;
    Csr h = csrFromDense(2, 4, {1, 0, 2, 0,
                                0, 3, 0, 1}, 10);
    h.j[1] = 4000;
    Annihilation an(2, 4, 10);
    int rc = 0, mark = 0;
    testutil::beginCapture();
    int rank = an.run(h, &rc, &mark);
    testutil::endCapture();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, rank);  // the block's first row lost its element
}

// Storage for one autoregression of an hrows x hcols H.
struct Regression {
    int hrows, hcols, cap;
    Csr h, q, newH, ann, r;
    std::vector<int> prow, pcol;
    Regression(int rows, int cols, const std::vector<double> &dense, int capacity)
        : hrows(rows), hcols(cols), cap(capacity), h(csrFromDense(rows, cols, dense, capacity)),
          q(testutil::emptyCsr(capacity - 1, capacity)), newH(testutil::emptyCsr(rows, capacity)),
          ann(testutil::emptyCsr(rows, rows * rows + 1)), r(testutil::emptyCsr(rows, rows * rows + 1)),
          prow(rows, 7), pcol(rows, 7) {}
    int run(int *rc, int *mark, std::vector<std::string> *lines) {
        *mark = cap;
        testutil::beginCapture();
        int rows = autoRegression(mark, rc, hrows, hcols, h.mat(), h.matj(), h.mati(), q.mat(),
                                  q.matj(), q.mati(), newH.mat(), newH.matj(), newH.mati(),
                                  ann.mat(), ann.matj(), ann.mati(), r.mat(), r.matj(), r.mati(),
                                  prow.data(), pcol.data(), nullptr);
        *lines = testutil::splitLines(testutil::maskTimes(testutil::endCapture()));
        return rows;
    }
};

TEST(AutoRegression, FullRankPassPrintsTimingBlock) {
    ZERO_TOLERANCE = 1e-10;
    // the 1e-14 is negligible against its row's largest magnitude and is dropped
    Regression ar(2, 4, {1, 1e-14, 2, 0,
                         0, 3, 0, 1}, 20);
    int rc = 0, mark = 0;
    std::vector<std::string> lines;
    EXPECT_EQ(0, ar.run(&rc, &mark, &lines));
    EXPECT_EQ(0, rc);
    const std::vector<double> dropped = {1, 0, 2, 0, 0, 3, 0, 1};
    EXPECT_EQ(dropped, denseFromCsr(2, 4, ar.h));
    EXPECT_EQ(dropped, denseFromCsr(2, 4, ar.newH));  // annihilator I
    EXPECT_EQ(1, ar.q.i[0]);
    EXPECT_GE(mark, 4);
    EXPECT_LE(mark, 1000);
    std::vector<std::string> expected = {"autoRegression:  ztol=1e-10"};
    for (const std::string &l : annihilationLines()) expected.push_back(l);
    for (const char *l : {
        "  shiftRightAndRecord = # sec (1)",
        "    rightMostAllZeroQ =   # sec (0)",
        "      alloc           =     #",
        "  annihilateRows      = # sec (1)",
        "    constructQRDecomp =   # sec",
        "      dgeqpf + dorgqr =     # sec",
        "    sparseMult        =   # sec"})
        expected.push_back(l);
    EXPECT_EQ(expected, lines);
    // the unadvanced accumulators print as zero
    EXPECT_EQ(0.0, time_rightMostAllZeroQ);
    EXPECT_EQ(0, count_rightMostAllZeroQ);
    EXPECT_EQ(0.0, time_rmazq_alloc);
}

TEST(AutoRegression, ZeroRowFailsWithCode2000) {
    ZERO_TOLERANCE = 1e-10;
    Regression ar(2, 4, {1, 0, 2, 0,
                         0, 0, 0, 0}, 20);
    // row 2 stores an explicit 0.0 in the lead block; the drop empties the row
    ar.h.a[2] = 0.0;
    ar.h.j[2] = 3;
    ar.h.i[2] = 4;
    int rc = 0, mark = 0;
    std::vector<std::string> lines;
    EXPECT_EQ(-1, ar.run(&rc, &mark, &lines));
    EXPECT_EQ(2000, rc);
    EXPECT_EQ(20, mark);
    EXPECT_EQ((std::vector<std::string>{"autoRegression:  ztol=1e-10",
                                        "sparseVell:653: failed assertion",
                                        "STACKED_SYSTEM_NOT_FULL_RANK",
                                        "violation number=2000"}),
              lines);
}

struct ParityCase {
    const char *name;
    int hrows, hcols;
    std::vector<double> h;
    int rowsInQ;
    int passes;
};

// Whatever the parity of the buffer exchanges, hmat holds the final H (its lead block
// of full rank, its rows spanned by H's rows and the records of Q shifted). After an
// even number of exchanges newHmat holds the last product, the annihilator times the
// final H; after an odd number it holds a copy of the final H.
TEST(AutoRegression, BufferParity) {
    const ParityCase cases[] = {
        // one exchange: rows 1 and 2 share their lead block
        {"one exchange", 2, 4, {1, 0, 1, 0,
                                0, 1, 1, 0}, 1, 2},
        // two exchanges: the shifted row again shares the lead block's direction
        {"two exchanges", 2, 6, {0, 0, 1, 0, 1, 0,
                                 0, 1, 0, 0, 1, 0}, 2, 3},
    };
    ZERO_TOLERANCE = 1e-10;
    for (const ParityCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.hrows, m = c.hcols;
        Regression ar(n, m, c.h, 40);
        int rc = 0, mark = 0;
        std::vector<std::string> lines;
        ASSERT_EQ(c.rowsInQ, ar.run(&rc, &mark, &lines));
        ASSERT_EQ(0, rc);
        std::string passes = "(" + std::to_string(c.passes) + ")";
        EXPECT_EQ("  shiftRightAndRecord = # sec " + passes, lines.at(lines.size() - 7));
        EXPECT_EQ("  annihilateRows      = # sec " + passes, lines.at(lines.size() - 4));

        std::vector<double> finalH = denseFromCsr(n, m, ar.h);
        std::vector<double> qt = denseFromCsr(n, n, ar.ann);
        if (c.passes % 2 == 0)  // one exchange fewer than passes: odd
            EXPECT_EQ(finalH, denseFromCsr(n, m, ar.newH)) << "newH = final H";
        else
            expectNear(mul(n, n, m, qt, finalH), denseFromCsr(n, m, ar.newH), "newH = Q'H");
        // the final lead block has full rank: R's diagonal is non-negligible
        std::vector<double> rr = denseFromCsr(n, n, ar.r);
        for (int i = 0; i < n; i++) EXPECT_GT(std::fabs(rr[i * n + i]), 1e-6);
        for (int i = 0; i < n; i++) EXPECT_TRUE(leadBlockHolds(n, m, finalH, i));
        // each row of Q has no element in the lead block
        std::vector<double> q = denseFromCsr(c.rowsInQ, m, ar.q);
        for (int i = 0; i < c.rowsInQ; i++) EXPECT_FALSE(leadBlockHolds(n, m, q, i));
        EXPECT_GE(mark, ar.h.i[n] - 1);
    }
}

TEST(AutoRegression, OneExchangeHandWorked) {
    // Lead block [1 0; 1 0] has rank 1: (row1 - row2)/sqrt2 = (1, -1, 0, 0)/sqrt2 up to
    // sign is recorded and shifted into the lead block; the other row is (1, 1, 2, 0)/sqrt2.
    ZERO_TOLERANCE = 1e-10;
    Regression ar(2, 4, {1, 0, 1, 0,
                         0, 1, 1, 0}, 40);
    int rc = 0, mark = 0;
    std::vector<std::string> lines;
    ASSERT_EQ(1, ar.run(&rc, &mark, &lines));
    const double s = 1.0 / std::sqrt(2.0);
    std::vector<double> q = denseFromCsr(1, 4, ar.q);
    double sign = q[0] > 0 ? 1.0 : -1.0;
    expectNear({sign * s, -sign * s, 0, 0}, q, "Q");
    std::vector<double> finalH = denseFromCsr(2, 4, ar.h);
    expectNear({0, 0, sign * s, -sign * s}, std::vector<double>(finalH.begin(), finalH.begin() + 4),
               "shifted row");
    double sign2 = finalH[4] > 0 ? 1.0 : -1.0;
    expectNear({sign2 * s, sign2 * s, sign2 * 2 * s, 0},
               std::vector<double>(finalH.begin() + 4, finalH.end()), "kept row");
    // one exchange: the transformed H is a copy of the final H
    EXPECT_EQ(finalH, denseFromCsr(2, 4, ar.newH));
}

TEST(AutoRegression, QCapacityFailureLeavesMarkAtCapacity) {
    ZERO_TOLERANCE = 1e-10;
    // row 1 lies three blocks left of the lead block: six elements to record
    Regression ar(2, 8, {1, 2, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 4}, 5);
    int rc = 0, mark = 0;
    std::vector<std::string> lines;
    EXPECT_EQ(-1, ar.run(&rc, &mark, &lines));
    EXPECT_EQ(2007, rc);
    EXPECT_EQ(5, mark);
    EXPECT_EQ("sparseVell:680: failed assertion", lines.at(1));
    EXPECT_EQ(4u, lines.size());
}

}  // namespace
