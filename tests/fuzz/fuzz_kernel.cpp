// One kernel module, SV_FUZZ_MODULE (the file SV_FUZZ_MODULE_PATH), driven through our
// host's loader with inputs made from the fuzzer's bytes. The module is opened before
// fuzzing starts, so its coverage counters take part.
//
// Most calls have the module's own call form: integer orders and lengths small and
// consistent with the series and coefficient vectors, so that the recursions run; now
// and then an integer is an edge value (huge, negative, fractional, NaN, infinite), an
// array is a little short, sparse or complex, one input is replaced by anything, or the
// input and output counts are off. The rest are calls of 0..15 arbitrary inputs and
// 0..5 outputs. Every call is checked by fuzzhost::call and fuzzhost::release; a call
// that returned is also checked against the shapes the module documents and the
// elements it leaves 0.
//
// Now and then a call's index products pass 2^31: an input replaced by a sparse matrix
// of huge dimensions that stores a few elements, and, for vectorVarFilter, calls over
// K = 46342 series, whose block rows start past 2^31, with blocks too short for them.
// With SV_FUZZ_LARGE_RUNS set (on a 64-bit build), the vectorVarFilter target also makes
// one run per process over zero-filled host matrices of 17.2 GB whose pages stay
// untouched, checked against the recursion written out over the blocks' few non-zero
// elements; it raises libFuzzer's malloc and resident-memory limits to let the run
// through (its release under AddressSanitizer makes 2 GB of shadow resident for a
// moment). Such a run takes about three minutes under the fuzzing instrumentation, past
// the time a session gives one input, so the sessions of the test suite leave it out.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../kernels/largeVectorCase.h"
#include "fuzzHost.h"

namespace {

using fuzzhost::require;

// Integer inputs whose value alone sizes an output (condVarFilterDeriv's column counts,
// powerVarFilter's length) are kept to this magnitude when the module would read them
// as an integer, so that a call never asks the host for gigabytes: a real host refuses
// such a request as out of memory, the fuzzer would report it as a finding. Values
// outside the 32-bit range and non-finite ones still reach the module's refusals.
constexpr double largestSizingInteger = 10000.0;

void limitSizingInteger(mxArray *a) {
  const size_t count = mxIsSparse(a) ? static_cast<size_t>(mxGetJc(a)[mxGetN(a)]) : mxGetM(a) * mxGetN(a);
  if (count == 0) return;
  double &v = mxGetPr(a)[0];
  const double t = std::trunc(v);
  if (std::isfinite(v) && std::fabs(t) <= 2147483647.0 && std::fabs(t) > largestSizingInteger)
    v = std::copysign(largestSizingInteger, v);
}

// Draws from the fuzzer's bytes.
struct Draw {
  FuzzedDataProvider &in;

  // True once in outOf draws.
  bool chance(int outOf) { return in.ConsumeIntegralInRange<int>(1, outOf) == 1; }
  int between(int low, int high) { return in.ConsumeIntegralInRange<int>(low, high); }

  // An element of a series or coefficient vector: mostly a moderate number.
  double element() {
    if (chance(10)) return fuzzhost::value(in);
    return in.ConsumeFloatingPointInRange<double>(-2.0, 2.0);
  }

  // An integer input around the intended value: mostly that value, sometimes with a
  // fraction (truncated toward zero by the module), one off, or any edge value.
  double integer(int intended) {
    switch (between(0, 19)) {
      case 0: return fuzzhost::value(in);
      case 1: return intended + (intended >= 0 ? 0.75 : -0.75);
      case 2: return intended - 1;
      case 3: return intended + 1;
      default: return intended;
    }
  }

  // Layout of an array input: mostly dense real.
  fuzzhost::Kind kind() {
    switch (between(0, 11)) {
      case 0: return fuzzhost::denseComplex;
      case 1: return fuzzhost::sparseReal;
      case 2: return fuzzhost::sparseComplex;
      default: return fuzzhost::denseReal;
    }
  }

  mxArray *matrix(int rows, int cols) {
    return fuzzhost::matrix(in, kind(), rows, cols, [this](FuzzedDataProvider &) { return element(); });
  }

  mxArray *scalar(double v) {
    mxArray *a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
  }

  // A vector or matrix of about count elements (sometimes one fewer or one more): a
  // column, a row, or a few columns when count divides.
  mxArray *series(int count) {
    if (chance(12)) count += chance(2) ? -1 : 1;
    if (count < 0) count = 0;
    switch (between(0, 3)) {
      case 0: return matrix(1, count);
      case 1:
        for (int rows = 2; rows <= 4; ++rows)
          if (count % rows == 0 && count > rows) return matrix(rows, count / rows);
        return matrix(count, 1);
      default: return matrix(count, 1);
    }
  }

  // Anything: a scalar of any value, or an array of any small shape and layout.
  mxArray *any() {
    if (chance(2)) return scalar(fuzzhost::value(in));
    const int rows = between(0, 12), cols = between(0, 12);
    return fuzzhost::matrix(in, kind(), rows, cols, [](FuzzedDataProvider &p) { return fuzzhost::value(p); });
  }

  // The orders of a recursion's lag blocks: mostly 0..3, now and then negative.
  int order() { return chance(10) ? -1 : between(0, 3); }
};

// A call made from the bytes: the inputs (owned, destroyed by fuzzhost::release) and
// the output count.
struct Call {
  std::vector<mxArray *> inputs;
  int nlhs = 1;
};

// Pre-sample length and series end of a run over n elements whose largest lag order is
// highest: mostly highest <= m <= T <= n, so that steps are computed.
void runBounds(Draw &d, int n, int highest, int *m, int *T) {
  if (highest < 0) highest = 0;
  *m = highest <= n ? d.between(highest, n) : highest;
  *T = d.chance(8) ? d.between(-2, n + 1) : d.between(*m < n ? *m : n, n);
}

int atLeastZero(int v) { return v > 0 ? v : 0; }

// ---- the call forms ---------------------------------------------------------------

// h = condVarFilter(e, coefficientVector, backcast, p, q, presampleLength, seriesEnd)
void condVarFilterCall(Draw &d, Call &c) {
  const int n = d.between(0, 12), p = d.order(), q = d.order();
  int m, T;
  runBounds(d, n, p > q ? p : q, &m, &T);
  c.inputs = {d.series(n), d.series(1 + atLeastZero(p) + atLeastZero(q)), d.series(1),
              d.scalar(d.integer(p)), d.scalar(d.integer(q)), d.scalar(d.integer(m)), d.scalar(d.integer(T))};
}

// [w, a, d] = condVarFilterDeriv(beta, p, q, e, h, presampleLength, seriesEnd, backcast)
void condVarFilterDerivCall(Draw &d, Call &c) {
  const int rows = d.between(0, 10), columns = d.between(0, 2), p = d.order(), q = d.order();
  int m, T;
  runBounds(d, rows, p > q ? p : q, &m, &T);
  c.nlhs = 3;
  c.inputs = {d.series(atLeastZero(q)), d.scalar(d.integer(p)), d.scalar(d.integer(q)),
              d.matrix(rows, d.chance(6) ? columns : 1), d.series(atLeastZero(T - 1)),
              d.scalar(d.integer(m)), d.scalar(d.integer(T)), d.series(1)};
}

// h = logVarFilter(e, coefficientVector, backcast, p, o, q, presampleLength, seriesEnd)
// h = logVarFilterShift(..., x), x read at the current step
void logVarFilterCall(Draw &d, Call &c, bool shift) {
  const int n = d.between(0, 12), p = d.order(), o = d.order(), q = d.order();
  int m, T;
  runBounds(d, n, std::max({p, o, q}), &m, &T);
  c.inputs = {d.series(n), d.series(1 + atLeastZero(p) + atLeastZero(o) + atLeastZero(q)), d.series(1),
              d.scalar(d.integer(p)), d.scalar(d.integer(o)), d.scalar(d.integer(q)),
              d.scalar(d.integer(m)), d.scalar(d.integer(T))};
  if (shift) c.inputs.push_back(d.series(atLeastZero(T)));
}

// s = twoSeriesVarFilter(a, b, coefficientVector, backcast, p, o, q, presampleLength, seriesEnd)
void twoSeriesVarFilterCall(Draw &d, Call &c) {
  const int n = d.between(0, 12), p = d.order(), o = d.order(), q = d.order();
  int m, T;
  runBounds(d, n, std::max({p, o, q}), &m, &T);
  c.inputs = {d.series(n), d.series(d.chance(3) ? atLeastZero(T - 1) : n),
              d.series(1 + atLeastZero(p) + atLeastZero(o) + atLeastZero(q)), d.series(1),
              d.scalar(d.integer(p)), d.scalar(d.integer(o)), d.scalar(d.integer(q)),
              d.scalar(d.integer(m)), d.scalar(d.integer(T))};
}

// [u, h, S] = premiumVarFilter(y, unused, backcast, theta, omega, lambda, alpha, beta,
//                              presampleLength, r, p, q, seriesEnd)
void premiumVarFilterCall(Draw &d, Call &c) {
  const int n = d.between(0, 12), r = d.order(), p = d.order(), q = d.order();
  int m, T;
  runBounds(d, n, std::max({r, p, q}), &m, &T);
  c.nlhs = d.between(1, 3);
  c.inputs = {d.series(n), d.any(), d.series(1), d.series(atLeastZero(r)), d.series(1), d.series(1),
              d.series(atLeastZero(p)), d.series(atLeastZero(q)), d.scalar(d.integer(m)),
              d.scalar(d.integer(r)), d.scalar(d.integer(p)), d.scalar(d.integer(q)),
              d.scalar(d.integer(T))};
}

// s = powerVarFilter(a, b, coefficientVector, d, v, unused, p, o, q, presampleLength,
//                    seriesEnd, backcast, ...), s seriesEnd x 1; one output stored
void powerVarFilterCall(Draw &d, Call &c) {
  const int n = d.between(0, 12), p = d.order(), o = d.order(), q = d.order();
  int m, T;
  runBounds(d, n, std::max({p, o, q}), &m, &T);
  c.nlhs = d.chance(4) ? d.between(0, 3) : 1;
  c.inputs = {d.series(n), d.series(n), d.series(1 + atLeastZero(p) + atLeastZero(o) + atLeastZero(q)),
              d.scalar(d.chance(2) ? d.between(1, 3) : d.element()),
              d.scalar(d.chance(2) ? d.between(1, 3) : d.element()), d.any(),
              d.scalar(d.integer(p)), d.scalar(d.integer(o)), d.scalar(d.integer(q)),
              d.scalar(d.integer(m)), d.scalar(d.integer(T)), d.series(1)};
  while (d.chance(6) && c.inputs.size() < 15) c.inputs.push_back(d.any());
}

// s = vectorVarFilter(x, c, A, B, presampleLength, K, unused, L, unused, s0), x M x N
void vectorVarFilterCall(Draw &d, Call &c) {
  const int M = d.between(0, 8), N = d.between(0, 4), K = d.chance(10) ? -1 : d.between(0, N);
  const int L = d.chance(10) ? -1 : d.between(0, 2);
  int m, T;
  runBounds(d, M, L, &m, &T);
  const int blocks = atLeastZero(L) * atLeastZero(K) * atLeastZero(K);
  c.inputs = {d.matrix(M, N), d.series(atLeastZero(K)), d.series(blocks), d.series(blocks),
              d.scalar(d.integer(m)), d.scalar(d.integer(K)), d.any(), d.scalar(d.integer(L)), d.any(),
              d.series(atLeastZero(K))};
}

// [e, S] = shockFilter(y, theta, q, seriesEnd)
void shockFilterCall(Draw &d, Call &c) {
  const int n = d.between(0, 12), q = d.order();
  int m, T;
  runBounds(d, n, q, &m, &T);
  c.nlhs = d.between(1, 2);
  c.inputs = {d.series(n), d.series(atLeastZero(q)), d.scalar(d.integer(q)), d.scalar(d.integer(T))};
}

// y = lagFilter(x, phi, p, unused), x M x N, phi p x N
void lagFilterCall(Draw &d, Call &c) {
  const int M = d.between(0, 10), N = d.between(0, 4), p = d.order();
  c.inputs = {d.matrix(M, N), d.chance(4) ? d.series(atLeastZero(p) * N) : d.matrix(atLeastZero(p), N),
              d.scalar(d.integer(p)), d.any()};
}

// v = lowerTriStack(A), A n x n
void lowerTriStackCall(Draw &d, Call &c) {
  const int n = d.between(0, 9);
  c.inputs = {d.chance(8) ? d.matrix(n, d.between(0, 9)) : d.matrix(n, n)};
}

// A = lowerTriUnstack(v), v L x 1
void lowerTriUnstackCall(Draw &d, Call &c) {
  const int n = d.between(0, 8), L = n * (n + 1) / 2 + (d.chance(3) ? d.between(0, n) : 0);
  c.inputs = {d.chance(8) ? d.matrix(L, d.between(0, 2)) : d.matrix(L, 1)};
}

// ---- calls past 2^31 ---------------------------------------------------------------

// A sparse rows x cols host matrix storing a few elements in its first column: huge
// dimensions (rows*cols past 2^31 or 2^32) for the price of a few bytes.
mxArray *hugeSparse(Draw &d) {
  static const int rowChoices[] = {46341, 46342, 65536, 2147483647};
  static const int columnChoices[] = {1, 2, 46341, 46342, 65536};
  const int rows = d.in.PickValueInArray(rowChoices), cols = d.in.PickValueInArray(columnChoices);
  const int stored = d.between(0, 3);
  mxArray *a = mxCreateSparse(rows, cols, stored > 0 ? stored : 1, mxREAL);
  int row = 0;
  for (int k = 0; k < stored; ++k) {
    row += d.between(0, 1000);
    mxGetIr(a)[k] = row++;
    mxGetPr(a)[k] = d.element();
  }
  for (int j = 1; j <= cols; ++j) mxGetJc(a)[j] = stored;
  return a;
}

// A zero-filled rows x cols host matrix with a few elements drawn.
mxArray *fewElements(Draw &d, int rows, int cols) {
  mxArray *a = mxCreateDoubleMatrix(rows, cols, mxREAL);
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  for (int k = d.between(0, 4); k > 0 && count > 0; --k)
    mxGetPr(a)[d.in.ConsumeIntegralInRange<size_t>(0, count - 1)] = d.element();
  return a;
}

constexpr int largeSeries = static_cast<int>(largeVectorCase::series); // K: block rows k*K pass 2^31

// s = vectorVarFilter(...) over K = 46342 series with blocks too short for them: the
// entry must refuse by the count of L*K*K coefficients, past 2^31 (L = 1) or 2^32.
void vectorVarFilterLargeCall(Draw &d, Call &c) {
  const int K = largeSeries + d.between(-1, 1), L = d.between(1, 2), m = L, M = m + d.between(0, 2);
  c.inputs = {fewElements(d, M, K), fewElements(d, K, 1), d.series(d.between(0, 4)), d.series(d.between(0, 4)),
              d.scalar(d.integer(m)), d.scalar(d.integer(K)), d.any(), d.scalar(d.integer(L)), d.any(),
              fewElements(d, K, 1)};
}

// ---- what a call that returned leaves ---------------------------------------------

// An integer input as the module reads it; only used after the module accepted it.
int integerInput(const mxArray *a) { return static_cast<int>(std::trunc(mxGetScalar(a))); }

void requireShape(const mxArray *a, size_t rows, size_t cols, const std::string &what) {
  require(a != nullptr, what + " not stored");
  require(!mxIsSparse(a) && !mxIsComplex(a), what + " not a full real matrix");
  require(mxGetM(a) == rows && mxGetN(a) == cols,
          what + " is " + std::to_string(mxGetM(a)) + " x " + std::to_string(mxGetN(a)) + ", not " +
              std::to_string(rows) + " x " + std::to_string(cols));
}

// Elements from index from on, up to count, are 0 (what the recursion never reaches).
void requireZeroFrom(const mxArray *a, long from, size_t count, const std::string &what) {
  const double *v = mxGetPr(a);
  for (size_t k = from > 0 ? static_cast<size_t>(from) : 0; k < count; ++k)
    require(v[k] == 0.0, what + ": element " + std::to_string(k) + " written beyond the run");
}

// A series output of the shape of in, written only below max(m, T).
void requireSeriesOutput(const mxArray *out, const mxArray *in, int m, int T, const std::string &what) {
  requireShape(out, mxGetM(in), mxGetN(in), what);
  requireZeroFrom(out, m > T ? m : T, mxGetM(in) * mxGetN(in), what);
}

// Slots from first on up to nlhs are left empty.
void requireEmptyFrom(const fuzzhost::Outcome &out, size_t first) {
  for (size_t i = first; i < out.outputs.size(); ++i)
    require(out.outputs[i] == nullptr, "output " + std::to_string(i) + " stored, none documented");
}

void checkCondVarFilter(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  requireSeriesOutput(out.outputs[0], in[0], integerInput(in[5]), integerInput(in[6]), "h");
}

void checkCondVarFilterDeriv(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  const size_t M = mxGetM(in[3]);
  const int p = integerInput(in[1]), q = integerInput(in[2]), m = integerInput(in[5]), T = integerInput(in[6]);
  const int end = m > T ? m : T;
  const size_t columns[] = {1, static_cast<size_t>(p), static_cast<size_t>(q)};
  const char *names[] = {"w", "a", "d"};
  for (int i = 0; i < 3; ++i) {
    requireShape(out.outputs[i], M, columns[i], names[i]);
    const double *v = mxGetPr(out.outputs[i]);
    for (size_t j = 0; j < columns[i]; ++j)
      for (size_t k = end > 0 ? static_cast<size_t>(end) : 0; k < M; ++k)
        require(v[k + j * M] == 0.0, std::string(names[i]) + ": row written beyond the run");
  }
}

void checkLogVarFilter(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  requireSeriesOutput(out.outputs[0], in[0], integerInput(in[6]), integerInput(in[7]), "h");
}

void checkTwoSeriesVarFilter(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  requireSeriesOutput(out.outputs[0], in[0], integerInput(in[7]), integerInput(in[8]), "s");
}

void checkPremiumVarFilter(const std::vector<mxArray *> &in, int nlhs, const fuzzhost::Outcome &out) {
  const int m = integerInput(in[8]), T = integerInput(in[12]);
  requireSeriesOutput(out.outputs[0], in[0], m, T, "u");
  if (nlhs >= 2) requireSeriesOutput(out.outputs[1], in[0], m, T, "h");
  if (nlhs == 3) requireShape(out.outputs[2], 1, 1, "S");
}

void checkPowerVarFilter(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  requireShape(out.outputs[0], static_cast<size_t>(integerInput(in[10])), 1, "s");
  requireEmptyFrom(out, 1);
}

void checkVectorVarFilter(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  const size_t M = mxGetM(in[0]), N = mxGetN(in[0]);
  requireShape(out.outputs[0], M, N, "s");
  const int K = integerInput(in[5]);
  requireZeroFrom(out.outputs[0], static_cast<long>(atLeastZero(K)) * static_cast<long>(M), M * N, "s");
}

void checkShockFilter(const std::vector<mxArray *> &in, int nlhs, const fuzzhost::Outcome &out) {
  requireSeriesOutput(out.outputs[0], in[0], integerInput(in[2]), integerInput(in[3]), "e");
  if (nlhs == 2) requireShape(out.outputs[1], 1, 1, "S");
}

void checkLagFilter(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  requireShape(out.outputs[0], mxGetM(in[0]), mxGetN(in[0]), "y");
}

void checkLowerTriStack(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  const size_t n = mxGetM(in[0]);
  requireShape(out.outputs[0], n * (n + 1) / 2, 1, "v");
}

void checkLowerTriUnstack(const std::vector<mxArray *> &in, int, const fuzzhost::Outcome &out) {
  const size_t L = mxGetM(in[0]);
  size_t n = 0;
  while ((n + 1) * (n + 2) / 2 <= L) ++n;
  requireShape(out.outputs[0], n, n, "A");
  const double *A = mxGetPr(out.outputs[0]);
  for (size_t j = 0; j < n; ++j)
    for (size_t k = 0; k < j; ++k) require(A[k + j * n] == 0.0, "A: strict upper triangle written");
}

// ---- the module table -------------------------------------------------------------

struct Module {
  const char *name;
  int inputs;            // inputs of the call form
  void (*build)(Draw &, Call &);
  void (*check)(const std::vector<mxArray *> &, int, const fuzzhost::Outcome &);
  int sizing[2];         // inputs whose value alone sizes an output; -1 for none
  // The input whose shape sizes the outputs, never replaced by a sparse matrix of huge
  // dimensions (the module may create outputs of that shape without reading it: a real
  // host refuses them as out of memory); -1 where a sparse input is always refused first.
  int shaping;
  void (*largeBuild)(Draw &, Call &);  // a call form past 2^31, or null
};

const Module modules[] = {
    {"condVarFilter", 7, condVarFilterCall, checkCondVarFilter, {-1, -1}, 0},
    {"condVarFilterDeriv", 8, condVarFilterDerivCall, checkCondVarFilterDeriv, {1, 2}, 3},
    {"logVarFilter", 8, [](Draw &d, Call &c) { logVarFilterCall(d, c, false); }, checkLogVarFilter, {-1, -1}, 0},
    {"logVarFilterShift", 9, [](Draw &d, Call &c) { logVarFilterCall(d, c, true); }, checkLogVarFilter, {-1, -1}, 0},
    {"twoSeriesVarFilter", 9, twoSeriesVarFilterCall, checkTwoSeriesVarFilter, {-1, -1}, 0},
    {"premiumVarFilter", 13, premiumVarFilterCall, checkPremiumVarFilter, {-1, -1}, 0},
    {"powerVarFilter", 12, powerVarFilterCall, checkPowerVarFilter, {10, -1}, -1},
    {"vectorVarFilter", 10, vectorVarFilterCall, checkVectorVarFilter, {-1, -1}, 0, vectorVarFilterLargeCall},
    {"shockFilter", 4, shockFilterCall, checkShockFilter, {-1, -1}, 0},
    {"lagFilter", 4, lagFilterCall, checkLagFilter, {-1, -1}, 0},
    {"lowerTriStack", 1, lowerTriStackCall, checkLowerTriStack, {-1, -1}, -1},
    {"lowerTriUnstack", 1, lowerTriUnstackCall, checkLowerTriUnstack, {-1, -1}, -1},
};

const Module *fuzzedModule = nullptr;
svModule *opened = nullptr;

// True when the inputs and output count are those of the call form (the checks of
// documented shapes apply only then; powerVarFilter reads twelve and ignores the rest).
bool callFormCounts(const Module &module, const Call &c) {
  if (std::strcmp(module.name, "powerVarFilter") == 0) return c.inputs.size() >= 12;
  return static_cast<int>(c.inputs.size()) == module.inputs;
}

// With SV_FUZZ_SHOW set, each call is printed before it is made (to read a saved input
// as a call: run the target on the file with SV_FUZZ_SHOW=1).
bool showCalls = false;

void show(const Call &c) {
  std::fprintf(stderr, "%s, %d outputs, %zu inputs:\n", SV_FUZZ_MODULE, c.nlhs, c.inputs.size());
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    const mxArray *a = c.inputs[i];
    const bool sparse = mxIsSparse(a), cplx = mxIsComplex(a);
    const size_t count = sparse ? static_cast<size_t>(mxGetJc(a)[mxGetN(a)]) : mxGetM(a) * mxGetN(a);
    std::fprintf(stderr, "  [%zu] %zu x %zu%s%s:", i, mxGetM(a), mxGetN(a), sparse ? " sparse" : "",
                 cplx ? " complex" : "");
    for (size_t k = 0; k < count; ++k) {
      if (sparse) std::fprintf(stderr, " (%d)", mxGetIr(a)[k]);
      std::fprintf(stderr, " %.17g", mxGetPr(a)[k]);
      if (cplx) std::fprintf(stderr, "%+.17gi", mxGetPi(a)[k]);
    }
    std::fprintf(stderr, "\n");
  }
}

// Runs over zero-filled 17.2 GB blocks: one per process with SV_FUZZ_LARGE_RUNS set (see
// the file's head).
int largeRunsLeft = sizeof(void *) >= 8 && std::getenv("SV_FUZZ_LARGE_RUNS") != nullptr ? 1 : 0;

// vectorVarFilter over K = 46342 series and one lag on a zero-filled K x K block (passed
// as A and B) with a few coefficients drawn; x, c and s0 drawn small. The call cannot go
// through fuzzhost::call, which copies every input to compare it: here the drawn
// elements are compared, the output is checked against the recursion over the block's
// non-zero coefficients, and resident memory may not grow by gigabytes.
void largeVectorRun(Draw &d, int baseline) {
  const int K = largeSeries, m = 1, M = 1 + d.between(1, 2);
  const double residentBefore = largeVectorCase::residentMiB();
  mxArray *A = mxCreateDoubleMatrix(K, K, mxREAL);
  if (A == nullptr) return;  // the host refused 17.2 GB: the machine does not allow the run
  --largeRunsLeft;
  struct Coefficient {
    size_t k, l;
    double value;
  };
  std::vector<Coefficient> coefficients;
  for (int n = d.between(1, 6); n > 0; --n) {
    const size_t k = d.chance(2) ? static_cast<size_t>(K - 1 - d.between(0, 2)) : static_cast<size_t>(d.between(0, K - 1));
    const size_t l = static_cast<size_t>(d.between(0, K - 1));
    mxGetPr(A)[k * K + l] = 0.0;  // a repeated position keeps the last value drawn
    coefficients.erase(std::remove_if(coefficients.begin(), coefficients.end(),
                                      [&](const Coefficient &a) { return a.k == k && a.l == l; }),
                       coefficients.end());
    coefficients.push_back({k, l, d.element()});
    mxGetPr(A)[k * K + l] = coefficients.back().value;
  }
  std::sort(coefficients.begin(), coefficients.end(),
            [](const Coefficient &a, const Coefficient &b) { return a.k != b.k ? a.k < b.k : a.l < b.l; });
  std::vector<mxArray *> inputs = {fewElements(d, M, K), fewElements(d, K, 1), A, A, d.scalar(m), d.scalar(K),
                                   d.scalar(0), d.scalar(1), d.scalar(0), fewElements(d, K, 1)};
  const std::vector<double> x(mxGetPr(inputs[0]), mxGetPr(inputs[0]) + static_cast<size_t>(M) * K);
  const std::vector<double> c(mxGetPr(inputs[1]), mxGetPr(inputs[1]) + K);
  const std::vector<double> s0(mxGetPr(inputs[9]), mxGetPr(inputs[9]) + K);
  if (showCalls) std::fprintf(stderr, "vectorVarFilter over %d series, %d rows, on a zero-filled block\n", K, M);

  mxArray *plhs[3] = {nullptr, nullptr, nullptr};
  mxArray *const marker = reinterpret_cast<mxArray *>(&largeRunsLeft);
  plhs[1] = plhs[2] = marker;
  std::vector<const mxArray *> prhs(inputs.begin(), inputs.end());
  const bool failed = svCallModule(opened, 1, plhs, static_cast<int>(prhs.size()), prhs.data()) != 0;
  require(!failed, std::string("a run over a zero-filled block refused: ") + svHostLastError());
  require(plhs[1] == marker && plhs[2] == marker, "a slot beyond the output was written");
  requireShape(plhs[0], static_cast<size_t>(M), static_cast<size_t>(K), "s");

  // s(t, k) = c[k] + sum_l x(t-1, l) A[k*K + l] + sum_l s(t-1, l) A[k*K + l], the sums
  // over the non-zero coefficients by l ascending.
  std::vector<double> expected(static_cast<size_t>(M) * K);
  for (size_t k = 0; k < static_cast<size_t>(K); ++k) expected[k * M] = s0[k];
  for (size_t t = 1; t < static_cast<size_t>(M); ++t) {
    for (size_t k = 0; k < static_cast<size_t>(K); ++k) expected[t + k * M] = c[k];
    for (const Coefficient &a : coefficients) expected[t + a.k * M] += x[t - 1 + a.l * M] * a.value;
    for (const Coefficient &a : coefficients) expected[t + a.k * M] += expected[t - 1 + a.l * M] * a.value;
  }
  const double *s = mxGetPr(plhs[0]);
  for (size_t i = 0; i < expected.size(); ++i)
    require(std::memcmp(&s[i], &expected[i], sizeof(double)) == 0 || (std::isnan(s[i]) && std::isnan(expected[i])),
            "s(" + std::to_string(i % M) + ", " + std::to_string(i / M) + ") differs from the recursion");
  require(largeVectorCase::residentMiB() - residentBefore < 512.0, "a run over a zero-filled block wrote gigabytes");
  require(std::memcmp(mxGetPr(inputs[0]), x.data(), x.size() * sizeof(double)) == 0 &&
              std::memcmp(mxGetPr(inputs[1]), c.data(), c.size() * sizeof(double)) == 0 &&
              std::memcmp(mxGetPr(inputs[9]), s0.data(), s0.size() * sizeof(double)) == 0,
          "an input changed");
  for (const Coefficient &a : coefficients)
    require(std::memcmp(&mxGetPr(A)[a.k * K + a.l], &a.value, sizeof(double)) == 0, "A changed");
  svDestroyOutputs(1, plhs);
  inputs.erase(inputs.begin() + 3);  // A once
  fuzzhost::release(inputs, baseline);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  for (const Module &module : modules)
    if (std::strcmp(module.name, SV_FUZZ_MODULE) == 0) fuzzedModule = &module;
  if (fuzzedModule == nullptr) fuzzhost::fail(std::string("no call form for ") + SV_FUZZ_MODULE);
  if (largeRunsLeft > 0 && std::strcmp(SV_FUZZ_MODULE, "vectorVarFilter") == 0) {
    // A run over zero-filled blocks asks for 17.2 GB of address space at once, and its
    // release under AddressSanitizer makes 2 GB of shadow resident for a moment; the
    // limits given on the command line (read after this function) are raised past both.
    static std::vector<char *> arguments;
    static char mallocLimit[] = "-malloc_limit_mb=20480", rssLimit[] = "-rss_limit_mb=4096";
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(mallocLimit);
    arguments.push_back(rssLimit);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
  }
  opened = fuzzhost::openOnce(SV_FUZZ_MODULE_PATH);
  showCalls = std::getenv("SV_FUZZ_SHOW") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  Draw d{in};
  const int baseline = svMxLiveArrays();
  Call c;
  if (fuzzedModule->largeBuild != nullptr && d.chance(24)) {
    // Past 2^31: a run over zero-filled blocks while the process has one left, else a
    // call whose blocks are too short.
    if (largeRunsLeft > 0 && d.chance(2)) {
      largeVectorRun(d, baseline);
      return 0;
    }
    fuzzedModule->largeBuild(d, c);
  } else if (d.chance(6)) {
    // Anything: wrong counts, inputs of any shape and value.
    c.nlhs = d.between(0, 5);
    const int nrhs = d.between(0, 15);
    for (int i = 0; i < nrhs; ++i) c.inputs.push_back(d.any());
  } else {
    fuzzedModule->build(d, c);
    if (d.chance(8)) {  // one input replaced by anything
      const int i = d.between(0, static_cast<int>(c.inputs.size()) - 1);
      mxDestroyArray(c.inputs[static_cast<size_t>(i)]);
      c.inputs[static_cast<size_t>(i)] = d.any();
    }
    if (d.chance(16)) {  // an input too few or too many
      if (d.chance(2) && !c.inputs.empty()) {
        mxDestroyArray(c.inputs.back());
        c.inputs.pop_back();
      } else {
        c.inputs.push_back(d.any());
      }
    }
    if (d.chance(16)) c.nlhs = d.between(0, 5);
    if (!c.inputs.empty() && d.chance(12)) {  // one input replaced by a sparse matrix of huge dimensions
      const int i = d.between(0, static_cast<int>(c.inputs.size()) - 1);
      if (i != fuzzedModule->shaping) {
        mxDestroyArray(c.inputs[static_cast<size_t>(i)]);
        c.inputs[static_cast<size_t>(i)] = hugeSparse(d);
      }
    }
  }

  for (int i : fuzzedModule->sizing)
    if (i >= 0 && static_cast<size_t>(i) < c.inputs.size()) limitSizingInteger(c.inputs[static_cast<size_t>(i)]);

  if (showCalls) show(c);
  {
    fuzzhost::Outcome out;
    fuzzhost::call(opened, c.nlhs, c.inputs, out);
    if (showCalls) std::fprintf(stderr, "  -> %s\n", out.failed ? out.error.c_str() : "returned");
    if (!out.failed && callFormCounts(*fuzzedModule, c)) fuzzedModule->check(c.inputs, c.nlhs, out);
  }
  fuzzhost::release(c.inputs, baseline);
  return 0;
}
