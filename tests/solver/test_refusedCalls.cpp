// Exported functions called with dimensions or counts just outside what their arrays
// hold: each refuses them with its line and writes nothing, or, where nothing would be
// indexed outside, does what it does for the nearest size inside. Every array is an
// allocation of exactly the size the call's own arguments give it (none for a size at
// or below 0), so that AddressSanitizer and valgrind report any access beyond it.
#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sparseVell.h"
#include "testUtil.h"

using testutil::beginCapture;
using testutil::endCapture;
using testutil::splitLines;

namespace {

const double sentinel = -7.0;

// count elements of T in an allocation of exactly that size, each set to v.
template <class T>
struct Exact {
    std::unique_ptr<T[]> p;
    long long n;
    Exact(long long count, T v) : p(new T[count > 0 ? count : 0]), n(count > 0 ? count : 0) {
        for (long long k = 0; k < n; k++) p[k] = v;
    }
    Exact(std::initializer_list<T> values) : Exact((long long)values.size(), T()) {
        long long k = 0;
        for (T v : values) p[k++] = v;
    }
    T *data() { return p.get(); }
    // The values, appended to out as doubles.
    void appendTo(std::vector<double> &out) const {
        for (long long k = 0; k < n; k++) out.push_back((double)p[k]);
    }
};

// What a call left: its result (0 for a function without one) and the values of the
// outputs it may write, in the case's order.
struct Outcome {
    int result = 0;
    std::vector<double> outputs;
};

struct Case {
    const char *name;
    std::function<Outcome()> call;
    int result;
    std::vector<double> outputs;
    std::vector<std::string> lines;
};

std::vector<double> repeated(long long n, double v) { return std::vector<double>((size_t)n, v); }

// applySparseReducedForm on an empty B of rowDim rows (rowDim+1 row starts 1), the state
// 1, 2, ... of colDim elements, fp 1, 2, ... and intercept 3, 4, ...; outputs: resultX.
Outcome apply(int rowDim, int colDim) {
    Exact<double> x(colDim, 0.0), fp(rowDim, 0.0), intercept(rowDim, 0.0), result(rowDim, sentinel);
    for (long long k = 0; k < x.n; k++) x.p[k] = (double)k + 1;
    for (long long k = 0; k < fp.n; k++) {
        fp.p[k] = (double)k + 1;
        intercept.p[k] = (double)k + 3;
    }
    Exact<double> bmat(1, 0.0);
    Exact<int> bmatj(1, 1), bmati((long long)rowDim + 1, 1);
    applySparseReducedForm(rowDim, colDim, x.data(), fp.data(), intercept.data(), bmat.data(),
                           bmatj.data(), bmati.data(), result.data());
    Outcome o;
    result.appendTo(o.outputs);
    return o;
}

// satisfiesLinearSystemQ on an H of hrows rows with one element each in its first column
// (an empty one for hrows 0) and an empty B of hrows*leads rows, capacity 100; outputs:
// the capacity, then normVec (hrows doubles).
Outcome residual(int hrows, int lags, int leads) {
    const long long hRows = hrows, bRows = (long long)hrows * leads;
    Exact<double> hmat(hRows, 1.0), bmat(1, 0.0), normVec(hRows, sentinel);
    Exact<int> hmatj(hRows, 1), hmati(hRows + 1, 1), bmatj(1, 1), bmati(bRows + 1, 1);
    for (long long r = 0; r <= hmati.n - 1; r++) hmati.p[r] = (int)r + 1;
    int capacity = 100;
    Outcome o;
    o.result = satisfiesLinearSystemQ(&capacity, hrows, lags, leads, hmat.data(), hmatj.data(),
                                      hmati.data(), nullptr, nullptr, bmat.data(), bmatj.data(),
                                      bmati.data(), nullptr, nullptr, nullptr, normVec.data(),
                                      nullptr);
    o.outputs.push_back(capacity);
    normVec.appendTo(o.outputs);
    return o;
}

// obtainSparseReducedForm on Q = [1 0 ... ] of qrows rows, each row's single element in
// column 1, capacity 10; outputs: the capacity, then B's qrows+1 row starts.
Outcome reduce(int qrows, int qcols) {
    const long long rows = qrows;
    Exact<double> qmat(rows, 1.0), bmat(9, sentinel);
    Exact<int> qmatj(rows, 1), qmati(rows + 1, 1), bmatj(9, (int)sentinel), bmati(rows + 1, (int)sentinel);
    for (long long r = 0; r < qmati.n; r++) qmati.p[r] = (int)r + 1;
    int capacity = 10;
    obtainSparseReducedForm(&capacity, qrows, qcols, qmat.data(), qmatj.data(), qmati.data(),
                            bmat.data(), bmatj.data(), bmati.data());
    Outcome o;
    o.outputs.push_back(capacity);
    bmati.appendTo(o.outputs);
    return o;
}

// rowEndsInZeroBlock on row targetRow of a one-row triple storing column 5.
Outcome rowEnds(int targetRow, int blockLength, int ncols) {
    Exact<double> mat{1.0};
    Exact<int> matj{5}, mati{1, 2};
    Outcome o;
    o.result = rowEndsInZeroBlock(targetRow, blockLength, mat.data(), matj.data(), mati.data(), ncols);
    return o;
}

// sparseQuor with H and Q of the rows given (their row starts all 1, arrays as the rows
// and a capacity of 4 give them), 3 columns, one lead; outputs: returnCode, capacity,
// auxiliaryInitialConditions, rowsInQ, essential.
Outcome solve(int hrows, int aux, int rowsInQ) {
    const int capacity = 4;
    Exact<double> hmat(capacity, 0.0), newHmat(capacity, 0.0), qmat(capacity, 0.0);
    Exact<int> hmatj(capacity, 1), newHmatj(capacity, 1), qmatj(capacity, 1);
    Exact<int> hmati((long long)hrows + 1, 1), newHmati((long long)hrows + 1, 1);
    Exact<int> qmati((long long)rowsInQ + 1, 1);
    Exact<double> rootr(2, sentinel), rooti(2, sentinel);
    int cap = capacity, essential = 17, returnCode = 0;
    sparseQuor(&cap, 1, hrows, 3, 1, hmat.data(), hmatj.data(), hmati.data(), newHmat.data(),
               newHmatj.data(), newHmati.data(), &aux, &rowsInQ, qmat.data(), qmatj.data(),
               qmati.data(), &essential, rootr.data(), rooti.data(), &returnCode, 1e-10, 1e-10, 0,
               1, nullptr);
    return {0, {(double)returnCode, (double)cap, (double)aux, (double)rowsInQ, (double)essential}};
}

// The three lines of each failing precondition of sparseQuor, at the printed lines given.
std::vector<std::string> preconditionLines(std::initializer_list<int> printedLines) {
    std::vector<std::string> lines;
    for (int line : printedLines) {
        lines.push_back("sparseVell:" + std::to_string(line) + ": failed assertion");
        lines.push_back("sparseQuor_PRECONDITIONS_VIOLATED");
        lines.push_back("violation number=2001");
    }
    return lines;
}

TEST(RefusedCalls, SizesOutsideTheArraysAreRefusedOrIndexNothing) {
    const double S = sentinel;
    const Case cases[] = {
        // ---- refused: nothing written, the failure result where there is one ----
        // fp[k % 0] once divided by zero (SIGFPE)
        {"apply: rowDim 0", [] { return apply(0, 2); }, 0, {},
         {"applySparseReducedForm:  rowDim 0 is out of bounds"}},
        // fp[k % -1] once read an fp of no elements
        {"apply: rowDim -1", [] { return apply(-1, 2); }, 0, {},
         {"applySparseReducedForm:  rowDim -1 is out of bounds"}},
        // once wrote the identity block's row start before its array and returned 0
        {"residual: lags -1", [] { return residual(2, -1, 1); }, 1, {100, S, S},
         {"satisfiesLinearSystemQ:  lags -1 is out of bounds"}},
        {"residual: hrows -1", [] { return residual(-1, 1, 1); }, 1, {100},
         {"satisfiesLinearSystemQ:  hrows -1 is out of bounds"}},
        // B_1 was read from rows 1 .. hrows of a B of none
        {"residual: leads 0", [] { return residual(2, 1, 0); }, 1, {100, S, S},
         {"satisfiesLinearSystemQ:  leads 0 is out of bounds"}},
        // 50000 x 50002 rows of S: hrows*lags once wrapped below 0
        {"residual: S beyond an int's rows", [] { return residual(50000, 50000, 1); }, 1,
         [] { auto v = repeated(50001, sentinel); v[0] = 100; return v; }(),
         {"satisfiesLinearSystemQ:  hrows*(lags+leads+1) 2500100000 is out of bounds"}},
        {"reduce: qrows -1", [] { return reduce(-1, 2); }, 0, {10},
         {"obtainSparseReducedForm:  qrows -1 is out of bounds"}},
        {"reduce: qcols below qrows", [] { return reduce(2, 1); }, 0, {10, S, S, S},
         {"obtainSparseReducedForm:  qcols 1 is out of bounds"}},
        // qcols - qrows once wrapped
        {"reduce: qcols INT_MIN", [] { return reduce(1, INT_MIN); }, 0, {10, S, S},
         {"obtainSparseReducedForm:  qcols -2147483648 is out of bounds"}},
        // once read ai[-1] and printed a count of -1 elements
        {"print sparse: rows -1",
         [] {
             Exact<double> a(0, 0.0);
             Exact<int> aj(0, 0), ai(0, 0);
             cPrintSparse(-1, a.data(), aj.data(), ai.data());
             return Outcome();
         },
         0, {}, {"cPrintSparse:  rows -1 is out of bounds"}},
        // once read mati[-1]; 0 leaves the row that does not exist alone
        {"row ends: targetRow 0", [] { return rowEnds(0, 2, 6); }, 0, {},
         {"rowEndsInZeroBlock:  targetRow 0 is out of bounds"}},
        {"row ends: targetRow INT_MIN", [] { return rowEnds(INT_MIN, 2, 6); }, 0, {},
         {"rowEndsInZeroBlock:  targetRow -2147483648 is out of bounds"}},

        // ---- outside the contract, but nothing indexed outside: as for the nearest size ----
        // INT_MIN - 1 once wrapped (undefined, reported by the checked build)
        {"row ends: left edge below INT_MIN", [] { return rowEnds(1, 1, INT_MIN); }, 1, {}, {}},
        {"row ends: negative block", [] { return rowEnds(1, -3, 6); }, 1, {}, {}},
        // a state of no elements: resultX = fp + intercept
        {"apply: colDim -1", [] { return apply(2, -1); }, 0, {1 + 3, 2 + 4}, {}},
        // no equations: no norm to write, the mark of S's one row start
        {"residual: hrows 0", [] { return residual(0, 1, 1); }, 0, {1}, {}},
        // Q_R of order 0 cannot be factorised: B is the empty matrix of no rows
        {"reduce: qrows 0", [] { return reduce(0, 2); }, 0, {10, 1},
         {"obtainSparseReducedForm:  factorisation of Q_R failed, UMFPACK status -6; no reduced form"}},
        {"print dense: nrows -1",
         [] {
             Exact<double> m(0, 0.0);
             cPrintMatrix(-1, 3, m.data());
             cPrintMatrixNonZero(3, -1, m.data(), 0.0);
             return Outcome();
         },
         0, {}, {}},
        {"delete row: ncols -3",
         [] {
             Exact<double> m(0, 0.0);
             return Outcome{deleteRow(1, m.data(), 2, -3), {}};
         },
         0, {}, {}},
        // the preconditions read neither H's nor Q's row starts
        {"solve: hrows -1", [] { return solve(-1, 0, 0); }, 0, {2001, 4, 0, 0, 17},
         preconditionLines({287, 290, 291})},
        {"solve: rowsInQ -1", [] { return solve(1, -1, -1); }, 0, {2001, 4, -1, -1, 17},
         preconditionLines({292, 294})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        beginCapture();
        Outcome o = c.call();
        EXPECT_EQ(splitLines(endCapture()), c.lines);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.outputs, c.outputs);
    }
}

}  // namespace
