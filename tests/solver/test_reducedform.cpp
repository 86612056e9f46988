// Reduced form B = -Q_R^-1 Q_L and its application to a state.
#include <dlfcn.h>
#include <suitesparse/SuiteSparse_config.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <regex>

#include "sparseVell.h"
#include "testUtil.h"

// ---- allocations that fail on purpose ----

// While failAt is not negative, operator new counts its allocations in made and
// fails the one numbered failAt (from 0); it serves the solver library as well.
namespace failingNew {
long long failAt = -1, made = 0;
}

void *operator new(std::size_t size) {
    if (failingNew::failAt >= 0 && failingNew::made++ == failingNew::failAt) throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

using testutil::beginCapture;
using testutil::csrFromDense;
using testutil::endCapture;
using testutil::splitLines;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const int sentinel = 99;

// Printed lines with processor times masked, the total-time line included.
std::vector<std::string> maskedLines(const std::string &text) {
    static const std::regex total(R"((total cpu time  = )[-+0-9.e]+)");
    return splitLines(std::regex_replace(testutil::maskTimes(text), total, "$1#"));
}

// What one call of obtainSparseReducedForm left behind.
struct Outcome {
    std::vector<std::string> lines;
    int mark;                       // *maxNumberOfHElements after the call
    std::vector<double> bmat;       // B's arrays, sentinel-filled before the call
    std::vector<int> bmatj, bmati;
    std::vector<double> dense;      // B, row-major qrows x (qcols - qrows), when written
};

// Call obtainSparseReducedForm on the row-major dense Q with the given capacity.
Outcome reduce(int qrows, int qcols, const std::vector<double> &q, int capacity) {
    testutil::Csr qm = csrFromDense(qrows, qcols, q);
    Outcome o;
    o.bmat.assign(std::max(capacity, 1), sentinel);
    o.bmatj.assign(std::max(capacity, 1), sentinel);
    o.bmati.assign(qrows + 1, sentinel);
    o.mark = capacity;
    beginCapture();
    obtainSparseReducedForm(&o.mark, qrows, qcols, qm.mat(), qm.matj(), qm.mati(),
                            o.bmat.data(), o.bmatj.data(), o.bmati.data());
    o.lines = maskedLines(endCapture());
    if (o.bmati[0] != sentinel)
        o.dense = testutil::denseFromCsr(qrows, qcols - qrows, o.bmat.data(), o.bmatj.data(),
                                         o.bmati.data());
    return o;
}

// Lines of a successful call with tolerance text tol.
std::vector<std::string> successLines(const std::string &tol) {
    return {"obtainSparseReducedForm:  aSmallDouble=" + tol,
            "obtainSparseReducedForm:  cpu step time = # sec",
            "sparseQuor:  total cpu time  = #"};
}

// Sets ZERO_TOLERANCE for one test and puts back the value it found.
struct ToleranceScope {
    double saved;
    explicit ToleranceScope(double tol) : saved(ZERO_TOLERANCE) { ZERO_TOLERANCE = tol; }
    ~ToleranceScope() { ZERO_TOLERANCE = saved; }
};

// Row-major product of the dense a (r x k) and b (k x c).
std::vector<double> multiply(int r, int k, int c, const std::vector<double> &a,
                             const std::vector<double> &b) {
    std::vector<double> p(r * c, 0.0);
    for (int i = 0; i < r; i++)
        for (int l = 0; l < k; l++)
            for (int j = 0; j < c; j++) p[i * c + j] += a[i * k + l] * b[l * c + j];
    return p;
}

// Must run before anything stores the tolerance: the setting starts at zero, so
// nothing but not-a-number solutions is dropped and the line prints 0.
TEST(ObtainSparseReducedForm, ToleranceIsZeroUntilASolveStoresIt) {
    ASSERT_EQ(ZERO_TOLERANCE, 0.0);
    // Q = [Q_L | I]: the tiny entry survives a zero tolerance
    Outcome o = reduce(2, 4, {1e-300, 0, 1, 0, 0, -3, 0, 1}, 100);
    EXPECT_EQ(o.lines, successLines("0"));
    EXPECT_EQ(o.dense, (std::vector<double>{-1e-300, 0, 0, 3}));
    EXPECT_EQ(o.bmati[2] - o.bmati[0], 2);
}

struct FormCase {
    const char *name;
    int qrows, qcols;
    std::vector<double> q;  // row-major
    double tol;
    const char *tolText;    // the tolerance as printed
    std::vector<double> b;  // expected B, row-major; rounding-level comparison
    int entries;            // stored entries of B
    int mark;               // expected high-water mark
};

TEST(ObtainSparseReducedForm, GivesMinusQRInverseQLLessSmallEntries) {
    const FormCase cases[] = {
        // Q_R = I: B = -Q_L, the entry at the tolerance dropped, the one above kept;
        // the mark counts T before the drop
        {"identity Q_R", 2, 4, {2, 1e-10, 1, 0, -4, 1.1e-10, 0, 1}, 1e-10, "1e-10",
         {-2, 0, 4, -1.1e-10}, 3, 4},
        // zero diagonal in Q_R forces pivoting; B from Q_R B = -Q_L
        {"permuted Q_R", 3, 5, {1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 2, -1, 0, 0, 4},
         1e-12, "1e-12", {0, -1. / 3., -0.5, 0, -0.5, 0.25}, 4, 4},
        // a row of Q_L empty and a column of Q_L empty give no entries
        {"empty row and column of Q_L", 2, 4, {0, 0, 2, 1, 0, 3, 0, 1}, 1e-10, "1e-10",
         {0, 1.5, 0, -3}, 2, 3},
        // no Q_L columns: nothing solved, B empty, the mark is the factors' storage
        {"qcols = qrows", 3, 3, {2, 0, 0, 0, 3, 0, 1, 0, 4}, 1e-10, "1e-10", {}, 0, 4},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        ToleranceScope scope(c.tol);
        Outcome o = reduce(c.qrows, c.qcols, c.q, 50);
        EXPECT_EQ(o.lines, successLines(c.tolText));
        ASSERT_EQ(o.dense.size(), c.b.size());
        for (size_t k = 0; k < c.b.size(); k++)
            EXPECT_NEAR(o.dense[k], c.b[k], 1e-14 * (1 + std::fabs(c.b[k]))) << "entry " << k;
        EXPECT_EQ(o.bmati[0], 1);
        EXPECT_EQ(o.bmati[c.qrows] - o.bmati[0], c.entries);
        for (int r = 0; r < c.qrows; r++)  // ascending columns, no stored zero or small entry
            for (int p = o.bmati[r]; p < o.bmati[r + 1]; p++) {
                if (p > o.bmati[r]) EXPECT_LT(o.bmatj[p - 2], o.bmatj[p - 1]);
                EXPECT_GT(std::fabs(o.bmat[p - 1]), c.tol);
            }
        EXPECT_EQ(o.mark, c.mark);
        // the mark starts afresh on every call
        EXPECT_EQ(reduce(c.qrows, c.qcols, c.q, 50).mark, c.mark);
    }
}

TEST(ObtainSparseReducedForm, SolvesAGeneralQRToRounding) {
    ToleranceScope scope(1e-10);
    // Q_R unsymmetric, its rows stored with columns as a solver step leaves them
    const int n = 4, m = 3;
    std::vector<double> qr = {4, 1, 0, 2, 0, 3, -1, 0, 1, 0, 5, 1, 0, 2, 0, 6};
    std::vector<double> ql = {1, 0, 2, 0, -1, 0, 3, 1, 0, 0, 0, 7};
    std::vector<double> q(n * (m + n));
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < m; c++) q[r * (m + n) + c] = ql[r * m + c];
        for (int c = 0; c < n; c++) q[r * (m + n) + m + c] = qr[r * n + c];
    }
    testutil::Csr qm = csrFromDense(n, m + n, q, 100);
    for (int r = 0; r < n; r++) {  // each row's columns descending
        std::reverse(qm.a.begin() + qm.i[r] - 1, qm.a.begin() + qm.i[r + 1] - 1);
        std::reverse(qm.j.begin() + qm.i[r] - 1, qm.j.begin() + qm.i[r + 1] - 1);
    }
    ASSERT_EQ(testutil::denseFromCsr(n, m + n, qm), q);
    ASSERT_GT(qm.j[0], qm.j[1]);

    std::vector<double> bmat(100);
    std::vector<int> bmatj(100), bmati(n + 1);
    int mark = 100;
    beginCapture();
    obtainSparseReducedForm(&mark, n, m + n, qm.mat(), qm.matj(), qm.mati(), bmat.data(),
                            bmatj.data(), bmati.data());
    endCapture();
    std::vector<double> b = testutil::denseFromCsr(n, m, bmat.data(), bmatj.data(), bmati.data());
    std::vector<double> residual = multiply(n, n, m, qr, b);  // Q_R B + Q_L = 0
    for (int k = 0; k < n * m; k++) EXPECT_NEAR(residual[k] + ql[k], 0.0, 1e-13) << k;
}

TEST(ObtainSparseReducedForm, CapacityLeavesRoomForOneLessThanItsSize) {
    ToleranceScope scope(1e-10);
    // Q_R = I, Q_L with 5 non-zeros, one of them below the tolerance: T holds 5 entries
    // before the drop, so capacity 6 is the smallest that fits
    const std::vector<double> q = {1, 2, 1e-12, 1, 0, 0, 3, 4, 0, 1};
    struct {
        int capacity;
        bool fits;
    } cases[] = {{6, true}, {7, true}, {5, false}, {3, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.capacity);
        Outcome o = reduce(2, 5, q, c.capacity);
        if (c.fits) {
            EXPECT_EQ(o.lines, successLines("1e-10"));
            EXPECT_EQ(o.dense, (std::vector<double>{-1, -2, 0, 0, -3, -4}));
            EXPECT_EQ(o.mark, 5);
        } else {
            EXPECT_EQ(o.lines,
                      (std::vector<std::string>{"*************ran out of space****************"}));
            EXPECT_EQ(o.mark, c.capacity);
            EXPECT_EQ(o.bmati, std::vector<int>(3, sentinel));  // B not written
            EXPECT_EQ(o.bmat, std::vector<double>(c.capacity, sentinel));
        }
    }
}

TEST(ObtainSparseReducedForm, SingularQRGivesNoReducedForm) {
    ToleranceScope scope(1e-10);
    struct {
        const char *name;
        int qrows, qcols;
        std::vector<double> q;
    } cases[] = {
        {"dependent rows", 2, 3, {1, 1, 2, 5, 2, 4}},
        {"empty column of Q_R", 2, 4, {1, 0, 1, 0, 2, 3, 2, 0}},
        {"zero Q_R", 2, 3, {1, 0, 0, 2, 0, 0}},
        {"singular, no Q_L columns", 2, 2, {1, 2, 2, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = reduce(c.qrows, c.qcols, c.q, 40);
        EXPECT_EQ(o.lines, (std::vector<std::string>{
                               "obtainSparseReducedForm:  Q_R is singular; no reduced form"}));
        EXPECT_EQ(o.mark, 40);
        EXPECT_EQ(o.bmati, std::vector<int>(c.qrows + 1, 1));  // B empty
    }
}

// UMFPACK's memory routines replaced, while the scope lives, by ones that count the
// blocks alive and, while failAt is not negative, fail allocation number failAt
// (from 0). UMFPACK reaches them through SuiteSparse's configuration, found at run
// time in the library that the solver loads.
class UmfpackAllocations {
  public:
    static int live;
    static long long made, failAt;

    UmfpackAllocations()
        : config_(static_cast<SuiteSparse_config_struct *>(dlsym(RTLD_DEFAULT, "SuiteSparse_config"))) {
        if (!config_) return;
        saved_ = *config_;
        config_->malloc_func = [](size_t n) { return counted(failing() ? nullptr : std::malloc(n)); };
        config_->calloc_func = [](size_t n, size_t k) { return counted(failing() ? nullptr : std::calloc(n, k)); };
        config_->realloc_func = [](void *p, size_t n) -> void * {
            if (failing()) return nullptr;
            void *q = std::realloc(p, n);
            if (q && !p) live++;
            return q;
        };
        config_->free_func = [](void *p) {
            if (p) live--;
            std::free(p);
        };
    }
    ~UmfpackAllocations() {
        if (config_) *config_ = saved_;
    }
    bool installed() const { return config_ != nullptr; }

  private:
    static bool failing() { return failAt >= 0 && made++ == failAt; }
    static void *counted(void *p) {
        if (p) live++;
        return p;
    }
    SuiteSparse_config_struct *config_;
    SuiteSparse_config_struct saved_{};
};
int UmfpackAllocations::live = 0;
long long UmfpackAllocations::made = 0, UmfpackAllocations::failAt = -1;

TEST(ObtainSparseReducedForm, ReleasesTheFactorsWhenAnAllocationFails) {
    ToleranceScope scope(1e-10);
    UmfpackAllocations umfpack;
    ASSERT_TRUE(umfpack.installed());
    // Q_R with a zero diagonal, so that the factors are real work; three columns of Q_L
    const int qrows = 3, qcols = 6, capacity = 50;
    testutil::Csr q = csrFromDense(qrows, qcols, {1, 0, 4, 0, 2, 0, 0, 1, 0, 1, 3, 0, 2, 0, 0, 0, 2, -1},
                                   capacity);
    // Every allocation of the call fails in turn, through operator new (the work
    // storage, before, while and after the factors are alive) or through UMFPACK's
    // own routines (some of whose failures it gets over), until a call runs through
    // without a failure.
    struct Kind {
        const char *name;
        long long *failAt, *made;
        const char *line;  // what a call with a failed allocation prints
    } kinds[] = {
        {"operator new", &failingNew::failAt, &failingNew::made, "*************ran out of space****************"},
        {"UMFPACK's routines", &UmfpackAllocations::failAt, &UmfpackAllocations::made,
         "obtainSparseReducedForm:  factorisation of Q_R failed, UMFPACK status -1; no reduced form"},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        int failures = 0;
        for (long long n = 0;; n++) {
            SCOPED_TRACE(n);
            std::vector<double> bmat(capacity, sentinel);
            std::vector<int> bmatj(capacity, sentinel), bmati(qrows + 1, sentinel);
            int mark = capacity;
            UmfpackAllocations::live = 0;
            *kind.made = 0;
            beginCapture();
            *kind.failAt = n;
            obtainSparseReducedForm(&mark, qrows, qcols, q.mat(), q.matj(), q.mati(), bmat.data(), bmatj.data(),
                                    bmati.data());
            *kind.failAt = -1;
            std::vector<std::string> lines = maskedLines(endCapture());
            EXPECT_EQ(UmfpackAllocations::live, 0);  // nothing of UMFPACK's outlives the call
            if (*kind.made <= n) {                   // no allocation failed: the call ran through
                EXPECT_EQ(lines, successLines("1e-10"));
                break;
            }
            if (lines == successLines("1e-10")) continue;  // UMFPACK made do without the block
            failures++;
            EXPECT_EQ(lines, std::vector<std::string>{kind.line});
            EXPECT_EQ(mark, capacity);
        }
        EXPECT_GT(failures, 3);
    }
}

struct ApplyCase {
    const char *name;
    int rowDim, colDim;
    std::vector<double> b;  // row-major rowDim x colDim
    std::vector<double> initialX, fp, intercept, result;
};

TEST(ApplySparseReducedForm, MapsDeviationsFromThePeriodicFixedPoint) {
    const ApplyCase cases[] = {
        // deviations subtract fp[0], fp[1], fp[0], fp[1]: 9, 18, 29, 38
        {"fp repeats along the state", 2, 4, {1, 0, 0, 1, 0, 2, 1, 0}, {10, 20, 30, 40},
         {1, 2}, {0.5, -0.5}, {9 + 38 + 1 + 0.5, 36 + 29 + 2 - 0.5}},
        {"empty B", 2, 4, {0, 0, 0, 0, 0, 0, 0, 0}, {10, 20, 30, 40}, {1, 2}, {3, 4}, {4, 6}},
        {"empty row", 3, 3, {0, 0, 0, 1, 1, 1, 0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {0, 0, 1},
         {1, 4, 2}},
        {"state shorter than B's rows", 3, 1, {2, -1, 0}, {5}, {1, 7, 9}, {0, 0, 0},
         {9, 3, 9}},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::Csr b = csrFromDense(c.rowDim, c.colDim, c.b);
        std::vector<double> x = c.initialX, fp = c.fp, intercept = c.intercept;
        std::vector<double> result(c.rowDim, nan);
        applySparseReducedForm(c.rowDim, c.colDim, x.data(), fp.data(), intercept.data(),
                               b.mat(), b.matj(), b.mati(), result.data());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(x, c.initialX);
    }
}

}  // namespace
