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
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
};

const Module modules[] = {
    {"condVarFilter", 7, condVarFilterCall, checkCondVarFilter, {-1, -1}},
    {"condVarFilterDeriv", 8, condVarFilterDerivCall, checkCondVarFilterDeriv, {1, 2}},
    {"logVarFilter", 8, [](Draw &d, Call &c) { logVarFilterCall(d, c, false); }, checkLogVarFilter, {-1, -1}},
    {"logVarFilterShift", 9, [](Draw &d, Call &c) { logVarFilterCall(d, c, true); }, checkLogVarFilter, {-1, -1}},
    {"twoSeriesVarFilter", 9, twoSeriesVarFilterCall, checkTwoSeriesVarFilter, {-1, -1}},
    {"premiumVarFilter", 13, premiumVarFilterCall, checkPremiumVarFilter, {-1, -1}},
    {"powerVarFilter", 12, powerVarFilterCall, checkPowerVarFilter, {10, -1}},
    {"vectorVarFilter", 10, vectorVarFilterCall, checkVectorVarFilter, {-1, -1}},
    {"shockFilter", 4, shockFilterCall, checkShockFilter, {-1, -1}},
    {"lagFilter", 4, lagFilterCall, checkLagFilter, {-1, -1}},
    {"lowerTriStack", 1, lowerTriStackCall, checkLowerTriStack, {-1, -1}},
    {"lowerTriUnstack", 1, lowerTriUnstackCall, checkLowerTriUnstack, {-1, -1}},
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  for (const Module &module : modules)
    if (std::strcmp(module.name, SV_FUZZ_MODULE) == 0) fuzzedModule = &module;
  if (fuzzedModule == nullptr) fuzzhost::fail(std::string("no call form for ") + SV_FUZZ_MODULE);
  opened = fuzzhost::openOnce(SV_FUZZ_MODULE_PATH);
  showCalls = std::getenv("SV_FUZZ_SHOW") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  Draw d{in};
  const int baseline = svMxLiveArrays();
  Call c;
  if (d.chance(6)) {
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
