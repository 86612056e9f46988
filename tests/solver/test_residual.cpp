// Residual check of a reduced form, alone and after a solve and its reduced form.
#include <cmath>
#include <limits>

#include "modelUtil.h"
#include "sparseVell.h"
#include "testUtil.h"

using modelutil::Dense;
using testutil::beginCapture;
using testutil::csrFromDense;
using testutil::endCapture;
using testutil::splitLines;

namespace {

const double sentinel = -7.0;
const std::vector<std::string> outOfSpace = {"*************ran out of space****************"};

// Row norms of H S for dense H (n x n(L+F+1)) and B (nF x nL): S = [I; B; B_1 W], W the
// last nL rows of [I; B].
std::vector<double> referenceNorms(int n, int lags, int leads, const Dense &h, const Dense &b) {
    int nl = n * lags, nf = n * leads, s0rows = nl + nf;
    Dense s((s0rows + n) * nl, 0.0);
    for (int r = 0; r < nl; r++) s[r * nl + r] = 1.0;
    for (int r = 0; r < nf; r++)
        for (int c = 0; c < nl; c++) s[(nl + r) * nl + c] = b[r * nl + c];
    Dense w(s.begin() + nf * nl, s.begin() + s0rows * nl);
    Dense b1(b.begin(), b.begin() + n * nl);
    Dense p = modelutil::mul(n, nl, nl, b1, w);
    std::copy(p.begin(), p.end(), s.begin() + s0rows * nl);
    Dense r = modelutil::mul(n, s0rows + n, nl, h, s);
    std::vector<double> norms(n, 0.0);
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < nl; c++) norms[i] += r[i * nl + c] * r[i * nl + c];
        norms[i] = std::sqrt(norms[i]);
    }
    return norms;
}

// What one call of satisfiesLinearSystemQ left behind.
struct Check {
    int result, mark;
    std::vector<double> norms;
    std::vector<std::string> lines;
};

// satisfiesLinearSystemQ on dense H and B (B: bRows x nL) with the given capacity;
// the arguments it does not read are null.
Check check(int n, int lags, int leads, const Dense &h, int bRows, const Dense &b,
            int capacity) {
    testutil::Csr ht = csrFromDense(n, n * (lags + leads + 1), h);
    testutil::Csr bt = csrFromDense(bRows, n * lags, b);
    Check c;
    c.mark = capacity;
    c.norms.assign(n, sentinel);
    beginCapture();
    c.result = satisfiesLinearSystemQ(&c.mark, n, lags, leads, ht.mat(), ht.matj(), ht.mati(),
                                      nullptr, nullptr, bt.mat(), bt.matj(), bt.mati(), nullptr,
                                      nullptr, nullptr, c.norms.data(), nullptr);
    c.lines = splitLines(endCapture());
    return c;
}

// H = [-N B, N - M B, M] for B = [[.5, .5], [-.5, -.5]] (B^2 = 0, so P cancels to zeros),
// M = [[2, 1], [1, 3]], N = [[1, 2], [3, 1]]: every element of H is non-zero.
const Dense exactB = {0.5, 0.5, -0.5, -0.5};
const Dense exactH = modelutil::oneLeadModel(2, exactB, {2, 1, 1, 3}, {1, 2, 3, 1}).h;

// A 6-equation model whose product H S (36 entries) is larger than need (25).
Dense denseH(int rows, int cols) {
    Dense h(rows * cols);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) h[i * cols + j] = (i * 7 + j * 3) % 5 + 1;
    return h;
}
Dense diagonalB(int n) {
    Dense b(n * n, 0.0);
    for (int i = 0; i < n; i++) b[i * n + i] = 0.5 + 0.1 * i;
    return b;
}

struct CheckCase {
    const char *name;
    int n, lags, leads;
    Dense h;
    int bRows;
    Dense b;
    int capacity;
    int result;
    int mark;  // on success
};

TEST(SatisfiesLinearSystemQ, RowNormsOfHTimesStackedReducedForm) {
    Dense perturbed = exactB;
    perturbed[0] += 0.01;
    Dense emptyRowH = exactH;
    std::fill(emptyRowH.begin() + 6, emptyRowH.end(), 0.0);
    // B with more rows than n F: the extra rows are not read
    const Dense spreadB = {0.3, 0.3, 0.3, 0.3, 0, 0, 0.3, 0, 0};
    Dense tallB = exactB;
    tallB.insert(tallB.end(), {9, 9});
    const CheckCase cases[] = {
        // need = P 4 (cancelled zeros count) + n 2 + nL 2 + B 4 + 1 = 13 > R 4
        {"exact reduced form", 2, 1, 1, exactH, 2, exactB, 14, 0, 13},
        {"perturbed reduced form", 2, 1, 1, exactH, 2, perturbed, 14, 0, 13},
        {"empty row of H", 2, 1, 1, emptyRowH, 2, exactB, 100, 0, 13},
        {"extra rows of B unread", 2, 1, 1, exactH, 3, tallB, 100, 0, 13},
        // W = the last lag block of [I; B]: B's second row, not its first
        {"one lag, two leads", 1, 1, 2, {1, -2, 3, 0.5}, 2, {0.5, 2}, 20, 0, 6},
        // W = [0 1; B]: P = [b2 b1, b1 + b2^2], two entries
        {"two lags, one lead", 1, 2, 1, {1, 2, -1, 4}, 1, {0.5, 0.25}, 20, 0, 8},
        // S has no columns: nothing stored, mark 1
        {"no lags", 2, 0, 1, denseH(2, 4), 2, {}, 2, 0, 1},
        // R (36) outgrows need (25)
        {"R is the largest", 6, 1, 1, denseH(6, 18), 6, diagonalB(6), 36, 0, 36},
        // B = 0.3 (u e1' + e1 u'): S0 holds 8, P = B^2 is full (9)
        {"P does not fit", 3, 1, 1, denseH(3, 9), 3, spreadB, 8, 1, 0},
        {"P fits", 3, 1, 1, denseH(3, 9), 3, spreadB, 9 + 3 + 3 + 5 + 2, 0, 21},
        // a capacity below B's entries: refused, nothing written beyond the arrays
        {"capacity below S0", 2, 1, 1, exactH, 2, exactB, 3, 1, 0},
        {"need equals the capacity", 2, 1, 1, exactH, 2, exactB, 13, 1, 0},
        {"no lags, capacity 1", 2, 0, 1, denseH(2, 4), 2, {}, 1, 1, 0},
        {"R does not fit", 6, 1, 1, denseH(6, 18), 6, diagonalB(6), 35, 1, 0},
        {"R does not fit, need does", 6, 1, 1, denseH(6, 18), 6, diagonalB(6), 26, 1, 0},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        Check got = check(c.n, c.lags, c.leads, c.h, c.bRows, c.b, c.capacity);
        EXPECT_EQ(got.result, c.result);
        if (c.result == 0) {
            EXPECT_TRUE(got.lines.empty());
            EXPECT_EQ(got.mark, c.mark);
            std::vector<double> want =
                c.lags == 0 ? std::vector<double>(c.n, 0.0)
                            : referenceNorms(c.n, c.lags, c.leads, c.h, c.b);
            for (int i = 0; i < c.n; i++)
                EXPECT_NEAR(got.norms[i], want[i], 1e-13 * (1 + want[i])) << "row " << i;
        } else {
            EXPECT_EQ(got.lines, outOfSpace);
            EXPECT_EQ(got.mark, c.capacity);
            EXPECT_EQ(got.norms, std::vector<double>(c.n, sentinel));
        }
    }
    // the reference itself tells exact from perturbed
    EXPECT_EQ(referenceNorms(2, 1, 1, exactH, exactB), std::vector<double>(2, 0.0));
    EXPECT_GT(referenceNorms(2, 1, 1, exactH, perturbed)[0], 1e-3);
    EXPECT_EQ(check(2, 1, 1, emptyRowH, 2, perturbed, 100).norms[1], 0.0);
}

struct ModelCase {
    const char *name;
    modelutil::Model model;
    Dense b;  // known stable solution x_t = B x_{t-1}
};

// sparseQuor, its reduced form, and the residual check of that form.
TEST(ReducedFormEndToEnd, KnownStableSolutionIsRecoveredAndSatisfiesTheModel) {
    const Dense b = {0.5, 0.1, 0.2, 0.3};
    const Dense b3 = {0.6, -0.2, 0.0, 0.1, 0.4, 0.3, 0.0, 0.0, -0.5};
    const ModelCase cases[] = {
        // roots of l M + N at 2 and 3
        {"one lead", modelutil::oneLeadModel(2, b, {1, 0, 0, 1}, {-2, 0, 0, -3}), b},
        {"one lead, coupled", modelutil::oneLeadModel(3, b3, {1, 0, 1, 0, 2, 0, 0, 1, 1},
                                                      {-3, 1, 0, 0, -4, 0, 1, 0, -2.5}),
         b3},
        // roots of l^2 - 5 l + 6 at 2 and 3 in each equation
        {"two leads", modelutil::twoLeadModel(2, b, {1, 0, 0, 1}, {-5, 0, 0, -5}, {6, 0, 0, 6}),
         b},
    };
    const int capacity = 4000;
    for (const ModelCase &c : cases) {
        SCOPED_TRACE(c.name);
        const modelutil::Model &md = c.model;
        int n = md.hrows;
        modelutil::Solve s = modelutil::runSolve(md, capacity, 1, 0);
        ASSERT_EQ(s.returnCode, 0) << s.printed;
        int qrows = s.rowsInQ, qcols = md.hcols - md.hrows;
        ASSERT_EQ(qrows, n * md.leads);

        std::vector<double> bmat(capacity);
        std::vector<int> bmatj(capacity), bmati(qrows + 1);
        int mark = capacity;
        beginCapture();
        obtainSparseReducedForm(&mark, qrows, qcols, s.qTriple.mat(), s.qTriple.matj(),
                                s.qTriple.mati(), bmat.data(), bmatj.data(), bmati.data());
        endCapture();
        ASSERT_LT(mark, capacity);
        Dense reduced = testutil::denseFromCsr(qrows, n, bmat.data(), bmatj.data(), bmati.data());
        // the reduced form gives x_t, ..., x_{t+F-1} from x_{t-1}: B, B^2, ...
        Dense power = c.b;
        for (int k = 0; k < md.leads; k++) {
            Dense block(reduced.begin() + k * n * n, reduced.begin() + (k + 1) * n * n);
            EXPECT_LT(modelutil::relDiff(block, power), 1e-9) << "block " << k;
            power = modelutil::mul(n, n, n, power, c.b);
        }

        testutil::Csr h = csrFromDense(n, md.hcols, md.h);
        std::vector<double> norms(n, sentinel);
        mark = capacity;
        int result = satisfiesLinearSystemQ(&mark, n, 1, md.leads, h.mat(), h.matj(), h.mati(),
                                            nullptr, nullptr, bmat.data(), bmatj.data(),
                                            bmati.data(), nullptr, nullptr, nullptr,
                                            norms.data(), nullptr);
        ASSERT_EQ(result, 0);
        for (int i = 0; i < n; i++) EXPECT_LT(norms[i], 1e-10) << "row " << i;

        // a perturbed reduced form leaves clearly non-zero residuals
        bmat[0] += 1e-3;
        mark = capacity;
        result = satisfiesLinearSystemQ(&mark, n, 1, md.leads, h.mat(), h.matj(), h.mati(),
                                        nullptr, nullptr, bmat.data(), bmatj.data(),
                                        bmati.data(), nullptr, nullptr, nullptr, norms.data(),
                                        nullptr);
        ASSERT_EQ(result, 0);
        EXPECT_GT(*std::max_element(norms.begin(), norms.end()), 1e-4);
    }
}

}  // namespace
