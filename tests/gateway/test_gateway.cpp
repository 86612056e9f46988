// sparseQuorGateway through our host's loader: refusals and their messages, the sizes
// of the outputs, how H reaches the solver, and solves of models with a known stable
// solution, checked against the known B and against a direct sparseQuor call.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "modelUtil.h"
#include "svHost.h"

namespace {

using modelutil::Dense;
using modelutil::Model;
using modelutil::Roots;

// ---- host matrices for the inputs ----

mxArray *scalar(double v) {
    mxArray *a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
}

// Dense m x n matrix from column-major values (and imaginary parts when given).
mxArray *dense(int m, int n, const Dense &re, const Dense &im = Dense()) {
    mxArray *a = mxCreateDoubleMatrix(m, n, im.empty() ? mxREAL : mxCOMPLEX);
    std::copy(re.begin(), re.end(), mxGetPr(a));
    if (!im.empty()) std::copy(im.begin(), im.end(), mxGetPi(a));
    return a;
}

// Sparse m x n matrix holding every non-zero of the column-major values.
mxArray *sparse(int m, int n, const Dense &v) {
    int count = 0;
    for (double x : v) count += x != 0.0;
    mxArray *a = mxCreateSparse(m, n, std::max(count, 1), mxREAL);
    int k = 0;
    for (int c = 0; c < n; c++) {
        mxGetJc(a)[c] = k;
        for (int r = 0; r < m; r++)
            if (v[c * m + r] != 0.0) {
                mxGetPr(a)[k] = v[c * m + r];
                mxGetIr(a)[k] = r;
                k++;
            }
    }
    mxGetJc(a)[n] = k;
    return a;
}

// Column-major m x n values of a host matrix, dense or sparse.
Dense valuesOf(const mxArray *a) {
    int m = (int)mxGetM(a), n = (int)mxGetN(a);
    if (!mxIsSparse(a)) return Dense(mxGetPr(a), mxGetPr(a) + (size_t)m * n);
    Dense d((size_t)m * n, 0.0);
    for (int c = 0; c < n; c++)
        for (int k = mxGetJc(a)[c]; k < mxGetJc(a)[c + 1]; k++) d[(size_t)c * m + mxGetIr(a)[k]] += mxGetPr(a)[k];
    return d;
}

// ---- one call through the loader ----

struct Call {
    int status = 0;
    std::string error, printed;
    std::vector<std::string> warnings;
    std::vector<mxArray *> out;
    ~Call() {
        if (!out.empty()) svDestroyOutputs((int)out.size(), out.data());
    }
};

class Gateway : public ::testing::Test {
  public:
    static svModule *module;
    static void SetUpTestSuite() {
        char why[512] = "";
        module = svOpenModule(GATEWAY_MODULE, why, sizeof why);
        ASSERT_NE(module, nullptr) << why;
    }
    static void TearDownTestSuite() {
        if (module) svCloseModule(module);
        module = nullptr;
    }

    // Calls the gateway with nlhs outputs; the inputs are destroyed afterwards.
    static void call(Call &c, int nlhs, std::vector<mxArray *> in) {
        ASSERT_NE(module, nullptr);
        c.out.assign(std::max(nlhs, 1), nullptr);
        svHostCaptureBegin();
        testutil::beginCapture();  // the solver's own lines go to standard output
        c.status = svCallModule(module, nlhs, c.out.data(), (int)in.size(),
                                const_cast<const mxArray **>(in.data()));
        testutil::endCapture();
        c.printed = svHostCapturedText();
        for (int i = 0; i < svHostCapturedWarningCount(); i++) c.warnings.push_back(svHostCapturedWarning(i));
        svHostCaptureEnd();
        if (c.status != 0) c.error = svHostLastError();
        for (mxArray *a : in) mxDestroyArray(a);
    }

    // The eight inputs with H' as given.
    static std::vector<mxArray *> inputs(mxArray *h, double leads, double maxElements, double discreteTime,
                                         double hcols, double hrows, double aux = 0, double rowsInQ = 0) {
        return {h, scalar(leads), scalar(maxElements), scalar(discreteTime), scalar(hcols),
                scalar(hrows), scalar(aux), scalar(rowsInQ)};
    }
};
svModule *Gateway::module = nullptr;

TEST_F(Gateway, AnswersItsVersion) {
    ASSERT_NE(svModuleVersion(module), nullptr);
    EXPECT_STREQ(svModuleVersion(module), "MATLAB R14 native");
}

// ---- refusals: counts, inputs, and the contract of the outputs' room ----

struct Refusal {
    const char *name;
    int nlhs;
    std::function<std::vector<mxArray *>()> in;
    const char *message;
};

// Eight valid inputs for a 3 x 3 H (nzmax 7, spsize 9), with input k replaced by a.
std::vector<mxArray *> validWith(int k, mxArray *a, double leads = 1) {
    std::vector<mxArray *> in = {dense(3, 3, Dense(9, 0.0)), scalar(leads), scalar(100), scalar(1),
                                 scalar(3), scalar(3), scalar(0), scalar(0)};
    if (a) {
        mxDestroyArray(in[k]);
        in[k] = a;
    }
    return in;
}

// The first n of the valid inputs, with input k replaced by a.
std::vector<mxArray *> firstWith(int n, int k = 0, mxArray *a = nullptr) {
    std::vector<mxArray *> in = validWith(k, a);
    for (size_t i = n; i < in.size(); i++) mxDestroyArray(in[i]);
    in.resize(n);
    return in;
}

// An hcols x hrows sparse H' without elements.
mxArray *emptyWide(int hcols, int hrows) {
    return mxCreateSparse(hcols, hrows, 1, mxREAL);
}

// A 1 x 5 sparse H' storing 6 elements, the last column twice over: more than the 5
// slots of nzmax, which for hcols 1 is raised to hrows.
mxArray *overfullRow() {
    mxArray *a = mxCreateSparse(1, 5, 6, mxREAL);
    for (int c = 0; c <= 5; c++) mxGetJc(a)[c] = c;
    mxGetJc(a)[5] = 6;
    for (int k = 0; k < 6; k++) mxGetPr(a)[k] = 1.0;
    return a;
}

// Valid inputs but for the sizes: H' is hcols x hrows of zeros unless given.
std::vector<mxArray *> sized(double hcols, double hrows, double rowsInQ = 0, mxArray *h = nullptr) {
    int m = hcols > 0 && hcols < 1000 ? (int)hcols : 1, n = hrows > 0 && hrows < 1000 ? (int)hrows : 1;
    return {h ? h : dense(m, n, Dense((size_t)m * n, 0.0)), scalar(1), scalar(100), scalar(1),
            scalar(hcols), scalar(hrows), scalar(0), scalar(rowsInQ)};
}

// The call ends through the error routine with the case's message, before the gateway
// prints anything, and leaves no matrix behind.
void expectRefusedBeforeAnyWork(const Refusal &tc) {
    SCOPED_TRACE(tc.name);
    int live = svMxLiveArrays();
    std::vector<mxArray *> in = tc.in();
    {
        Call c;
        Gateway::call(c, tc.nlhs, in);
        EXPECT_EQ(c.status, 1);
        EXPECT_EQ(c.error, tc.message);
        EXPECT_EQ(c.printed, "");  // refused before any work
    }
    EXPECT_EQ(svMxLiveArrays(), live);  // no output left behind
}

TEST_F(Gateway, RefusesBadCallsBeforeAnyOutputExists) {
    const char *inCount = "Two to Eight inputs required to sparseQuorGateway.";
    const char *outCount = "One to Nine outputs required from sparceQuorGateway.";
    const Refusal cases[] = {
        {"one input", 1, [] { return firstWith(1); }, inCount},
        {"nine inputs", 1, [] { auto in = validWith(0, nullptr); in.push_back(scalar(0)); return in; }, inCount},
        {"no output", 0, [] { return validWith(0, nullptr); }, outCount},
        {"ten outputs", 10, [] { return validWith(0, nullptr); }, outCount},
        {"both counts wrong", 0, [] { return firstWith(1); }, inCount},
        {"leads empty", 1, [] { return validWith(1, mxCreateDoubleMatrix(0, 0, mxREAL)); },
         "Input leads must be a scalar."},
        {"maxNumberOfHElements 2 x 1", 1, [] { return validWith(2, dense(2, 1, {1, 2})); },
         "Input maxNumberOfHElements must be a scalar."},
        {"discreteTime complex", 1, [] { return validWith(3, dense(1, 1, {1}, {1})); },
         "Input discreteTime must be a scalar."},
        {"hcols 1 x 2", 1, [] { return validWith(4, dense(1, 2, {3, 3})); }, "Input hcols must be a scalar."},
        {"hrows complex", 1, [] { return validWith(5, dense(1, 1, {3}, {0})); }, "Input hrows must be a scalar."},
        {"auxiliaryInitialConditions 1 x 2", 1, [] { return validWith(6, dense(1, 2, {0, 0})); },
         "Input auxillaryInitialCondidions must be scalar."},
        {"rowsInQ complex", 1, [] { return validWith(7, dense(1, 1, {0}, {1})); }, "Input rowInQ must be scalar."},
        {"bad input before the missing ones", 1, [] { return firstWith(4, 3, dense(1, 2, {1, 1})); },
         "Input discreteTime must be a scalar."},
        {"seven inputs", 9, [] { return firstWith(7); }, "Eight inputs required to sparseQuorGateway, 7 given."},
        {"two inputs", 1, [] { return firstWith(2); }, "Eight inputs required to sparseQuorGateway, 2 given."},
        // sizes beyond 32 bits are refused by name, not clamped into a later rule
        {"hcols 1e10", 1, [] { return sized(1e10, 3); }, "Input hcols is 10000000000, not a 32-bit integer."},
        {"hrows -3e9", 1, [] { return sized(3, -3e9); }, "Input hrows is -3000000000, not a 32-bit integer."},
        {"hcols NaN", 1, [] { return sized(std::nan(""), 3); }, "Input hcols is nan, not a 32-bit integer."},
        {"hrows 0", 1, [] { return sized(3, 0); }, "Input hrows is 0; hrows and hcols must be positive."},
        {"hcols -3", 1, [] { return sized(-3, 1); }, "Input hcols is -3; hrows and hcols must be positive."},
        {"product beyond int", 1, [] { return sized(65536, 32768); },
         "Input hrows times hcols is 2147483648 (32768*65536), more than 2147483647."},
        {"hrows above 100000", 1, [] { return sized(1, 100001); }, "Input hrows is 100001, more than 100000."},
        {"H' not hcols x hrows", 1, [] { return sized(3, 2, 0, dense(2, 3, Dense(6, 0.0))); },
         "Input fullmatin is 2 by 3, not hcols by hrows (3 by 2)."},
        {"sparse H' beyond nzmax", 1, [] { return sized(3, 3, 0, sparse(3, 3, Dense(9, 1.0))); },
         "Input fullmatin has 9 stored elements, more than nzmax = 7 (0.7*hrows*hcols)."},
        {"sparse H' beyond nzmax raised to hrows", 1, [] { return sized(1, 5, 0, overfullRow()); },
         "Input fullmatin has 6 stored elements, more than nzmax = 5 (hrows)."},
        {"rowsInQ negative", 1, [] { return sized(3, 3, -1); }, "Input rowInQ is -1, outside 0 .. spsize = 9."},
        {"rowsInQ above spsize", 1, [] { return sized(3, 3, 10); }, "Input rowInQ is 10, outside 0 .. spsize = 9."},
        // hcols 150000 leaves room for a Q of more rows than Q' has columns; a solve
        // gives 2 x 50001
        {"solved Q beyond spsize", 1, [] { return inputs(emptyWide(150000, 2), 50001, 1e7, 1, 150000, 2); },
         "Input leads times hrows is 100002, the rows of a solved Q, more than spsize = 100000, the columns of "
         "output 0."},
    };
    for (const Refusal &tc : cases) expectRefusedBeforeAnyWork(tc);
}

// An hcols x hrows sparse H' holding the column starts and row indices given as they
// stand, every value 1: what a host that does not validate its matrices may pass.
mxArray *rawSparse(int hcols, int hrows, const std::vector<int> &jc, const std::vector<int> &ir) {
    mxArray *a = mxCreateSparse(hcols, hrows, std::max((int)ir.size(), 1), mxREAL);
    std::copy(jc.begin(), jc.end(), mxGetJc(a));
    std::copy(ir.begin(), ir.end(), mxGetIr(a));
    std::fill(mxGetPr(a), mxGetPr(a) + ir.size(), 1.0);
    return a;
}

// The eight inputs of a model of 2 equations and 3 blocks (H' 6 x 2, nzmax 9, spsize
// 12) whose sparse H' holds the given column starts and row indices.
std::vector<mxArray *> withRawH(const std::vector<int> &jc, const std::vector<int> &ir) {
    return Gateway::inputs(rawSparse(6, 2, jc, ir), 1, 100, 1, 6, 2);
}

TEST_F(Gateway, RefusesABrokenSparseHBeforeAnyOutputExists) {
    const std::string broken = "Input fullmatin is not a valid sparse matrix: ";
    const std::string rowIndex6 = broken + "element 2 (column 0) has row index 6, outside 0 .. 5.";
    const std::string startsAt1 = broken + "column start 0 is 1, not 0.";
    const std::string rowIndexMinus1 = broken + "element 4 (column 1) has row index -1, outside 0 .. 5.";
    const std::string startsAtMinus1 = broken + "column start 0 is -1, not 0.";
    const std::string falls = broken + "column start 2 is 3, below column start 1 (4).";
    const std::string fallsBelow0 = broken + "column start 1 is -2, below column start 0 (0).";
    const std::string fallsFrom100 = broken + "column start 2 is 5, below column start 1 (100).";
    const Refusal cases[] = {
        // once handed to the solver, which refused it (2001), and back in the transformed H
        {"row index equal to hcols", 9, [] { return withRawH({0, 3, 6}, {0, 2, 6, 1, 3, 5}); }, rowIndex6.c_str()},
        // once read from 1, so that the first element was skipped and another model solved
        {"column starts beginning at 1", 9, [] { return withRawH({1, 3, 6}, {0, 2, 4, 1, 3, 5}); },
         startsAt1.c_str()},
        // once reported as "an index of 18446744073709551615"
        {"negative row index", 9, [] { return withRawH({0, 3, 6}, {0, 2, 4, 1, -1, 5}); }, rowIndexMinus1.c_str()},
        {"column starts beginning below 0", 9, [] { return withRawH({-1, 3, 6}, {0, 2, 4, 1, 3, 5}); },
         startsAtMinus1.c_str()},
        {"a column start falling", 9, [] { return withRawH({0, 4, 3}, {0, 1, 2, 3}); }, falls.c_str()},
        {"a negative column start", 9, [] { return withRawH({0, -2, 3}, {0, 1, 2}); }, fallsBelow0.c_str()},
        // a start beyond the stored elements and nzmax, the count itself within them
        {"a start beyond the elements", 9, [] { return withRawH({0, 100, 5}, {0, 1, 2, 3, 4}); },
         fallsFrom100.c_str()},
        // rising column starts: too many elements is told as before, their rows unread
        {"too many elements, one of them broken", 9,
         [] { return withRawH({0, 5, 10}, {0, 1, 2, 3, -1, 0, 1, 2, 3, 4}); },
         "Input fullmatin has 10 stored elements, more than nzmax = 9 (0.7*hrows*hcols)."},
    };
    for (const Refusal &tc : cases) expectRefusedBeforeAnyWork(tc);
}

TEST_F(Gateway, TakesASparseHWithAnEmptyColumn) {
    // equal column starts are an empty column, not a broken matrix: H's second row is
    // empty, which the solver reports
    Call c;
    call(c, 9, withRawH({0, 3, 3}, {0, 2, 4}));
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(mxGetScalar(c.out[7]), 2000);
}

TEST_F(Gateway, AcceptsASparseOneByOneScalar) {
    Call c;
    call(c, 8, validWith(2, sparse(1, 1, {100})));
    EXPECT_EQ(c.status, 0) << c.error;
}

// ---- scalars and sizes ----

TEST_F(Gateway, TruncatesScalarsTowardZero) {
    struct Case {
        int input;
        double value;
        int output;
        double expect;
    } cases[] = {
        {6, -2.9, 4, -2},  // auxiliaryInitialConditions as passed after the failed preconditions
        {7, 2.9, 5, 2},    // rowsInQ likewise
        {2, 5.9, 3, 5},    // the capacity told to the solver
        {2, -5.9, 3, -5},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.value);
        Call c;
        call(c, 9, validWith(tc.input, scalar(tc.value), 0));
        ASSERT_EQ(c.status, 0) << c.error;
        EXPECT_EQ(mxGetScalar(c.out[7]), 2001);
        EXPECT_EQ(mxGetScalar(c.out[tc.output]), tc.expect);
    }
}

TEST_F(Gateway, SizesItsOutputsFromHrowsAndHcols) {
    struct Case {
        int hrows, hcols, nzmax, spsize;
    } cases[] = {{3, 3, 7, 9}, {1, 1, 1, 1}, {5, 1, 5, 5}, {2, 3, 5, 6}, {1, 100001, 70001, 100000}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::to_string(tc.hrows) + " x " + std::to_string(tc.hcols));
        // leads 0 fails a precondition, so the solver hands back the capacity it was told.
        Call c;
        call(c, 9, inputs(dense(tc.hcols, tc.hrows, Dense((size_t)tc.hrows * tc.hcols, 0.0)), 0, 1e9, 1,
                          tc.hcols, tc.hrows));
        ASSERT_EQ(c.status, 0) << c.error;
        EXPECT_EQ(mxGetScalar(c.out[3]), tc.nzmax);
        EXPECT_EQ(mxGetScalar(c.out[7]), 2001);
        for (int k : {0, 2}) {
            EXPECT_TRUE(mxIsSparse(c.out[k]));
            EXPECT_EQ((int)mxGetM(c.out[k]), tc.spsize);
            EXPECT_EQ((int)mxGetN(c.out[k]), tc.spsize);
        }
        EXPECT_EQ((int)mxGetM(c.out[1]), 1);
        EXPECT_EQ((int)mxGetN(c.out[1]), tc.hcols);
        EXPECT_TRUE(mxIsComplex(c.out[1]));
        EXPECT_EQ((int)mxGetM(c.out[8]), tc.hcols);
        EXPECT_EQ((int)mxGetN(c.out[8]), tc.hrows);
        for (int k = 3; k <= 7; k++) EXPECT_EQ(mxGetM(c.out[k]) * mxGetN(c.out[k]), 1u);
    }
}

TEST_F(Gateway, TellsTheSolverTheSmallerCapacity) {
    for (double requested : {4.0, 7.0, 8.0}) {
        Call c;
        call(c, 9, inputs(dense(3, 3, Dense(9, 0.0)), 0, requested, 1, 3, 3));
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(mxGetScalar(c.out[3]), std::min(requested, 7.0));
    }
}

// ---- how H reaches the solver (seen after a failed precondition, which leaves it as handed) ----

TEST_F(Gateway, CompressesADenseInputAndWarnsWhenItIsTooFull) {
    const double nan = std::nan("");
    struct Case {
        const char *name;
        int n;            // hrows = hcols = n
        Dense re, im;     // H', column-major
        int warnings;
        std::vector<int> jc, ir;
        Dense pr;
    } cases[] = {
        {"2 x 2 without zeros", 2, {1, 2, 3, 4}, {}, 1, {0, 2, 3}, {0, 1, 0}, {1, 2, 3}},
        {"3 x 3 without zeros", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 1, {0, 3, 6, 7}, {0, 1, 2, 0, 1, 2, 0},
         {1, 2, 3, 4, 5, 6, 7}},
        {"3 x 3 with room", 3, {0, 2, 0, 4, 0, 0, 0, 8, 9}, {}, 0, {0, 1, 2, 4}, {1, 0, 1, 2}, {2, 4, 8, 9}},
        {"complex and NaN", 2, {0, 0, nan, 0}, {2, 0, 0, 0}, 0, {0, 1, 2}, {0, 0}, {0.0, nan}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        Call c;
        call(c, 9, inputs(dense(tc.n, tc.n, tc.re, tc.im), 0, 100, 1, tc.n, tc.n));
        ASSERT_EQ(c.status, 0) << c.error;
        ASSERT_EQ((int)c.warnings.size(), tc.warnings);
        if (tc.warnings)
            EXPECT_EQ(c.warnings[0], "Truncating output, more than 50%% of input is non-zero data.");
        const mxArray *h = c.out[8];
        EXPECT_FALSE(mxIsComplex(h));
        std::vector<int> jc(mxGetJc(h), mxGetJc(h) + tc.n + 1);
        EXPECT_EQ(jc, tc.jc);
        int count = jc.back();
        ASSERT_EQ(count, (int)tc.ir.size());
        for (int k = 0; k < count; k++) {
            EXPECT_EQ(mxGetIr(h)[k], tc.ir[k]) << k;
            if (std::isnan(tc.pr[k]))
                EXPECT_TRUE(std::isnan(mxGetPr(h)[k])) << k;
            else
                EXPECT_EQ(mxGetPr(h)[k], tc.pr[k]) << k;
        }
    }
}

TEST_F(Gateway, PrintsItsLines) {
    struct Case {
        bool sparseInput;
        const char *lines;
    } cases[] = {
        {false,
         "Parsing input full matrix\n   m =   3     n =   3\n hrows =   3 hcols =   3\n"
         "In sparseQuor gateway Before sparseQuor call\nIn sparseQuor gateway After sparseQuor call\n"},
        {true,
         "Parsing input sparse matrix\n"
         "In sparseQuor gateway Before sparseQuor call\nIn sparseQuor gateway After sparseQuor call\n"},
    };
    for (const auto &tc : cases) {
        Dense h = {1, 0, 0, 0, 2, 0, 0, 0, 3};
        Call c;
        call(c, 1, validWith(0, tc.sparseInput ? sparse(3, 3, h) : dense(3, 3, h)));
        ASSERT_EQ(c.status, 0) << c.error;
        EXPECT_EQ(c.printed, tc.lines);
    }
}

// ---- failed preconditions and the outputs the host did not ask for ----

TEST_F(Gateway, FailedPreconditionLeavesQAndNewHEmpty) {
    struct Case {
        const char *name;
        int input;
        double value;
    } cases[] = {{"leads 0", 1, 0}, {"auxiliaryInitialConditions 1", 6, 1}, {"rowsInQ 1", 7, 1},
                 {"rowsInQ spsize", 7, 9}, {"capacity 0", 2, 0}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        Call c;
        call(c, 9, validWith(tc.input, scalar(tc.value)));
        ASSERT_EQ(c.status, 0) << c.error;
        EXPECT_EQ(mxGetScalar(c.out[7]), 2001);
        for (int k : {0, 2}) {
            const mxArray *a = c.out[k];
            for (int x = 0; x <= 9; x++) EXPECT_EQ(mxGetJc(a)[x], 0);
            for (int x = 0; x < 7; x++) {
                EXPECT_EQ(mxGetIr(a)[x], 0);
                EXPECT_EQ(mxGetPr(a)[x], 0.0);
            }
        }
    }
}

TEST_F(Gateway, HandsOverOnlyTheRequestedOutputs) {
    for (int nlhs : {1, 4, 9}) {
        SCOPED_TRACE(nlhs);
        int live = svMxLiveArrays();
        {
            Call c;
            call(c, nlhs, validWith(0, dense(3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3})));
            ASSERT_EQ(c.status, 0) << c.error;
            EXPECT_NE(c.printed.find("After sparseQuor call"), std::string::npos);  // the solver ran
            for (int k = 0; k < nlhs; k++) EXPECT_NE(c.out[k], nullptr);
            EXPECT_EQ(svMxLiveArrays(), live + nlhs);  // the other outputs are released
        }
        EXPECT_EQ(svMxLiveArrays(), live);
    }
}

// ---- solves of models with a known stable solution ----

// Block-diagonal n x n matrix of 2 x 2 row-major blocks.
Dense blockDiagonal(const std::vector<Dense> &blocks) {
    int n = 2 * (int)blocks.size();
    Dense d((size_t)n * n, 0.0);
    for (size_t b = 0; b < blocks.size(); b++)
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++) d[(2 * b + i) * n + 2 * b + j] = blocks[b][i * 2 + j];
    return d;
}

struct KnownModel {
    const char *name;
    Model model;
    Dense b;
    int discreteTime;
};

// Models sparse enough for the room the gateway gives the solver (0.7 hrows hcols).
std::vector<KnownModel> knownModels() {
    std::vector<KnownModel> models;
    {
        Dense b = blockDiagonal({{0.5, 0.3, -0.2, 0.4}, {0.6, 0.1, 0, -0.3}, {0.2, 0, 0.1, 0.7}});
        Dense m = blockDiagonal({{1, 0.5, 0.2, 1}, {1, 0, 0, 1}, {1, 0, 0.3, 1}});
        Dense n = blockDiagonal({{-2, 0.3, 0.1, -3}, {-2, -1.5, 1.5, -2}, {-4, 0.2, 0, -2.5}});
        models.push_back({"discrete, one lead", modelutil::oneLeadModel(6, b, m, n), b, 1});
    }
    {
        Dense b = blockDiagonal({{-0.5, 0.2, 0, -0.8}, {-0.3, 0, 0.2, -0.6}, {-1, 0.4, -0.4, -1}});
        Dense m = blockDiagonal({{1, 0.3, 0, 1}, {1, 0, 0, 1}, {1, 0.1, 0.2, 1}});
        Dense n = blockDiagonal({{-1.5, 0.2, 0.1, -2}, {-1, 0, 0, -3}, {-2, 1, -1, -2}});
        models.push_back({"continuous, one lead", modelutil::oneLeadModel(6, b, m, n), b, 0});
    }
    return models;
}

// The host's Q' (spsize x spsize) as Q, rowsInQ x (hcols - hrows), row-major.
Dense qFromOutput(const mxArray *qt, int rowsInQ, int qcols) {
    Dense all = valuesOf(qt);
    int spsize = (int)mxGetM(qt);
    Dense q((size_t)rowsInQ * qcols, 0.0);
    for (int r = 0; r < rowsInQ; r++)
        for (int c = 0; c < qcols; c++) q[(size_t)r * qcols + c] = all[(size_t)r * spsize + c];
    return q;
}

TEST_F(Gateway, SolvesModelsWithAKnownStableSolution) {
    for (const KnownModel &km : knownModels()) {
        const Model &md = km.model;
        const int hrows = md.hrows, hcols = md.hcols, qcols = hcols - hrows;
        const int nzmax = (int)std::ceil(hrows * hcols * 0.7);
        // The same solve straight through the solver, with the gateway's settings and
        // room: its first step (and so the transformed and final H) is deterministic.
        modelutil::Solve direct = modelutil::runSolve(md, nzmax, km.discreteTime, km.discreteTime);
        ASSERT_EQ(direct.returnCode, 0) << km.name << "\n" << direct.printed;
        for (bool sparseInput : {false, true}) {
            SCOPED_TRACE(std::string(km.name) + (sparseInput ? ", sparse" : ", dense"));
            // H' column-major is H row-major.
            mxArray *h = sparseInput ? sparse(hcols, hrows, md.h) : dense(hcols, hrows, md.h);
            Call c;
            call(c, 9, inputs(h, md.leads, 1e6, km.discreteTime, hcols, hrows));
            ASSERT_EQ(c.status, 0) << c.error;
            ASSERT_EQ(mxGetScalar(c.out[7]), 0);
            int rowsInQ = (int)mxGetScalar(c.out[5]);
            int essential = (int)mxGetScalar(c.out[6]);
            EXPECT_EQ(rowsInQ, md.leads * hrows);
            EXPECT_EQ(rowsInQ, direct.rowsInQ);
            EXPECT_EQ((int)mxGetScalar(c.out[4]), direct.aux);
            EXPECT_EQ(essential, direct.essential);

            // B recovered from the host's Q is the model's.
            Dense q = qFromOutput(c.out[0], rowsInQ, qcols);
            Dense b = modelutil::bFromQ(hrows, rowsInQ, qcols, q);
            ASSERT_FALSE(b.empty());
            EXPECT_LT(modelutil::relDiff(b, km.b), 1e-8);

            // The roots: all of the model's from the Schur form, its large ones from
            // Arnoldi iteration (which fills only the slots it computes); other slots 0.
            Roots roots, large;
            for (int k = 0; k < hcols; k++) {
                std::complex<double> root(mxGetPr(c.out[1])[k], mxGetPi(c.out[1])[k]);
                if (k >= essential) EXPECT_EQ(root, 0.0) << k;
                else roots.push_back(root);
                if (std::abs(root) > 1.0 + 1e-8) large.push_back(root);
            }
            Roots model = modelutil::companionRoots(md), modelLarge;
            for (auto w : model)
                if (std::abs(w) > 1.0) modelLarge.push_back(w);
            if (km.discreteTime)
                EXPECT_TRUE(modelutil::sameRoots(large, modelLarge, 1e-8));
            else
                EXPECT_TRUE(modelutil::sameRoots(roots, model, 1e-8));

            // The transformed and final H are the solver's, transposed and from 0.
            EXPECT_EQ(valuesOf(c.out[8]), testutil::denseFromCsr(hrows, hcols, direct.hTriple));
            Dense newHt = valuesOf(c.out[2]);
            int spsize = (int)mxGetM(c.out[2]);
            Dense wantNewH = testutil::denseFromCsr(hrows, hcols, direct.newH);
            for (int r = 0; r < hrows; r++)
                for (int col = 0; col < hcols; col++)
                    EXPECT_EQ(newHt[(size_t)r * spsize + col], wantNewH[(size_t)r * hcols + col]);
            // Columns past the results are empty and their slots cleared.
            for (int k : {0, 2}) {
                const mxArray *a = c.out[k];
                int used = k == 0 ? rowsInQ : hrows;
                int count = mxGetJc(a)[used];
                for (int x = used; x <= spsize; x++) EXPECT_EQ(mxGetJc(a)[x], count);
                for (int x = count; x < nzmax; x++) {
                    EXPECT_EQ(mxGetIr(a)[x], 0);
                    EXPECT_EQ(mxGetPr(a)[x], 0.0);
                }
            }
        }
    }
}

// ---- the sparse outputs are matrices the host can use ----

// H' (hcols x hrows) of H given as row-major rows, with the listed non-zeros.
Dense rowsOfH(int hrows, int hcols, const std::vector<std::tuple<int, int, double>> &elements) {
    Dense h((size_t)hrows * hcols, 0.0);
    for (const auto &[row, col, v] : elements) h[(size_t)(row - 1) * hcols + (col - 1)] = v;
    return h;
}

// Every column of the sparse a stores its rows rising, each once, inside the matrix.
void expectColumnsRiseOnce(const mxArray *a, const std::string &what) {
    for (size_t j = 0; j < mxGetN(a); j++)
        for (int k = mxGetJc(a)[j]; k < mxGetJc(a)[j + 1]; k++) {
            EXPECT_LT(mxGetIr(a)[k], (int)mxGetM(a)) << what << " column " << j;
            if (k > mxGetJc(a)[j]) EXPECT_LT(mxGetIr(a)[k - 1], mxGetIr(a)[k]) << what << " column " << j;
        }
}

TEST_F(Gateway, HandsOverColumnsWithTheirRowsRisingOnce) {
    // H given by its non-zeros (row, column, value).
    auto model = [](int hrows, int hcols, int leads, const std::vector<std::tuple<int, int, double>> &h) {
        Model md;
        md.hrows = hrows;
        md.hcols = hcols;
        md.leads = leads;
        md.h = rowsOfH(hrows, hcols, h);
        return md;
    };
    struct Case {
        const char *name;
        Model md;
        int discreteTime, code, otherCode;  // otherCode: 0, or a second code the call may end with
    } cases[] = {
        // The annihilation's product Q'H takes each row's columns in the order the rows
        // of H bring them: here the transformed H holds column 9 before column 7.
        {"transformed H from a product", model(2, 10, 3, {{1, 7, -1}, {1, 9, 3}, {2, 7, -2}}), 0, 2000, 0},
        // The auxiliary row recorded from such a product holds columns 7, 4, 5. The
        // call then runs out of room (2007) in the x86-64 build; the x86 build's rounding
        // takes it on to the root count instead, which fails (2009).
        {"auxiliary rows of Q", model(2, 10, 3, {{1, 7, -2}, {1, 10, -2}, {2, 4, 2}, {2, 5, 3}, {2, 10, 0.1}}), 0,
         2007, 2009},
        {"a solve", knownModels()[0].model, 1, 0, 0},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Call c;
        call(c, 9, inputs(sparse(tc.md.hcols, tc.md.hrows, tc.md.h), tc.md.leads, 1e6, tc.discreteTime,
                          tc.md.hcols, tc.md.hrows));
        ASSERT_EQ(c.status, 0) << c.error;
        const double code = mxGetScalar(c.out[7]);
        EXPECT_TRUE(code == tc.code || (tc.otherCode != 0 && code == tc.otherCode)) << "code " << code;
        for (int k : {0, 2, 8}) expectColumnsRiseOnce(c.out[k], "output " + std::to_string(k));
    }
}

TEST_F(Gateway, SumsTheElementsAShiftCutShortLeavesInOneRow) {
    // H = [1 2 3 4] holds more than the 3 elements of room: the gateway keeps [1 2 3],
    // whose shift runs out of room after moving 1 and 2; the final H' holds 1 in row 2
    // and 2 + 3 in row 3, as the solver's triple reads.
    Call c;
    call(c, 9, inputs(dense(4, 1, {1, 2, 3, 4}), 3, 1e6, 1, 4, 1));
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(mxGetScalar(c.out[7]), 2007);
    const mxArray *h = c.out[8];
    EXPECT_EQ(std::vector<int>(mxGetJc(h), mxGetJc(h) + 2), (std::vector<int>{0, 2}));
    EXPECT_EQ(std::vector<int>(mxGetIr(h), mxGetIr(h) + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Dense(mxGetPr(h), mxGetPr(h) + 3), (Dense{1, 5, 0}));
}

// H' (hcols x hrows, sparse) whose column i + 1 (equation i + 1 of H) holds 1 in row
// rows[i] (counted from 0).
mxArray *oneElementPerEquation(int hcols, const std::vector<int> &rows) {
    const int hrows = (int)rows.size();
    mxArray *a = mxCreateSparse(hcols, hrows, hrows, mxREAL);
    for (int i = 0; i < hrows; i++) {
        mxGetJc(a)[i] = i;
        mxGetIr(a)[i] = rows[i];
        mxGetPr(a)[i] = 1.0;
    }
    mxGetJc(a)[hrows] = hrows;
    return a;
}

TEST_F(Gateway, EndsACallWhoseResultsLieBeyondTheCappedOutputs) {
    // hcols above 100000 caps Q' and newH' at 100000 x 100000 (spsize). Each equation
    // with no element in its lead block is recorded in Q and shifted a block right
    // until it has one: with one element per equation far left, Q gets a row per
    // shift. Q's row starts once were written past output 0 (the host crashed).
    struct Case {
        const char *name;
        int hcols;
        std::vector<int> rows;  // row of H' holding each equation's element
        const char *message;
    } cases[] = {
        {"Q of 149998 rows", 150000, {0, 1}, "Q has 149998 rows, more than spsize = 100000, the columns of output 0."},
        {"Q of 100002 rows", 100004, {0, 1}, "Q has 100002 rows, more than spsize = 100000, the columns of output 0."},
        {"Q beyond the rows of Q'", 100010, {100004},
         "Q reaches column 100009, beyond spsize = 100000, the rows of output 0."},
        {"transformed H beyond the rows of newH'", 100001, {100000},
         "The transformed H reaches column 100001, beyond spsize = 100000, the rows of output 2."},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        int live = svMxLiveArrays();
        {
            Call c;
            call(c, 9, inputs(oneElementPerEquation(tc.hcols, tc.rows), 1, 1e7, 1, tc.hcols, (double)tc.rows.size()));
            EXPECT_EQ(c.status, 1);
            EXPECT_EQ(c.error, tc.message);
            EXPECT_NE(c.printed.find("After sparseQuor call"), std::string::npos);  // ended after the solve
        }
        EXPECT_EQ(svMxLiveArrays(), live);  // every output released
    }
}

TEST_F(Gateway, StopsWhenTheArnoldiVectorsOutgrowTheRoom) {
    // Four variables with roots 0.5 and -2 (one -6): A (8 x 8) fits the 12 elements of
    // room, the four Arnoldi vectors (32 elements) do not. The cut-short vectors once
    // were read back past the solver's work arrays (valgrind, AddressSanitizer).
    Dense h = rowsOfH(4, 12, {{1, 1, -1}, {1, 5, 1.5}, {1, 9, 1}, {2, 2, -1}, {2, 6, 1.5}, {2, 10, 1},
                              {3, 3, -3}, {3, 7, 5.5}, {3, 11, 1}, {4, 4, -1}, {4, 8, 1.5}, {4, 12, 1}});
    Call c;
    call(c, 9, inputs(sparse(12, 4, h), 1, 12, 1, 12, 4));
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(mxGetScalar(c.out[7]), 2007);
    EXPECT_EQ(mxGetJc(c.out[0])[mxGetN(c.out[0])], 0);  // no row of Q
}

TEST_F(Gateway, LeavesASparseInputUnchanged) {
    const Model md = knownModels()[0].model;
    const int hrows = md.hrows, hcols = md.hcols;
    mxArray *h = sparse(hcols, hrows, md.h);
    std::vector<mxArray *> in = inputs(h, md.leads, 1e6, 1, hcols, hrows);
    int count = mxGetJc(h)[hrows];
    std::vector<int> jc(mxGetJc(h), mxGetJc(h) + hrows + 1), ir(mxGetIr(h), mxGetIr(h) + count);
    Dense pr(mxGetPr(h), mxGetPr(h) + count);
    // The loader call destroys the inputs, so this one goes through the host frame directly.
    std::vector<mxArray *> out(9, nullptr);
    svHostCaptureBegin();
    testutil::beginCapture();
    int status = svCallModule(module, 9, out.data(), 8, const_cast<const mxArray **>(in.data()));
    testutil::endCapture();
    svHostCaptureEnd();
    ASSERT_EQ(status, 0) << svHostLastError();
    EXPECT_EQ(mxGetScalar(out[7]), 0);
    EXPECT_EQ(std::vector<int>(mxGetJc(h), mxGetJc(h) + hrows + 1), jc);
    EXPECT_EQ(std::vector<int>(mxGetIr(h), mxGetIr(h) + count), ir);
    EXPECT_EQ(Dense(mxGetPr(h), mxGetPr(h) + count), pr);
    svDestroyOutputs(9, out.data());
    for (mxArray *a : in) mxDestroyArray(a);
}

}  // namespace
