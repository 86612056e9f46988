// Host matrices made from a fuzzer's bytes, and one checked call of a module through
// our host's loader. What must hold after every call: the call returned, or ended
// with a non-empty message; the inputs hold what they held before; the outputs are
// well formed; no matrix is left alive once the outputs are destroyed. A broken rule
// aborts, which libFuzzer reports as a finding (so do the sanitizers' reports).
#ifndef SV_TESTS_FUZZ_FUZZ_HOST_H
#define SV_TESTS_FUZZ_FUZZ_HOST_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "svHost.h"

namespace fuzzhost {

// Aborts with what broke.
[[noreturn]] inline void fail(const std::string &what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void require(bool ok, const std::string &what) {
  if (!ok) fail(what);
}

// A number for a scalar input or an element: mostly small integers, otherwise the
// edges (huge, negative, fractional, NaN, infinite, the 32-bit limits) or any double.
inline double value(FuzzedDataProvider &in) {
  static const double edges[] = {0.0, 1.0, -1.0, 0.5, -0.5, 2.75, -7.25, 1e-300, 1e300, -1e300,
                                 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0,
                                 4294967296.0, 1e18, -1e18, DBL_MAX, -DBL_MAX, DBL_MIN,
                                 46340.0, 46341.0, 100000.0, 100001.0, NAN, INFINITY, -INFINITY};
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return in.PickValueInArray(edges);
    case 1: return in.ConsumeFloatingPoint<double>();
    case 2: return in.ConsumeFloatingPointInRange<double>(-4.0, 4.0);
    default: return in.ConsumeIntegralInRange<int>(-3, 12);
  }
}

// Layout of a host matrix.
enum Kind { denseReal, denseComplex, sparseReal, sparseComplex };

inline Kind kind(FuzzedDataProvider &in) {
  return static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, 3));
}

// A rows x cols host matrix of the given kind, its elements drawn by element (a
// sparse one stores each element that draws non-zero, rows in order, and may keep
// spare room beyond them).
template <class Draw>
mxArray *matrix(FuzzedDataProvider &in, Kind k, int rows, int cols, Draw element) {
  const bool cplx = k == denseComplex || k == sparseComplex;
  if (k == denseReal || k == denseComplex) {
    mxArray *a = mxCreateDoubleMatrix(rows, cols, cplx ? mxCOMPLEX : mxREAL);
    const size_t count = static_cast<size_t>(rows) * cols;
    for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
      mxGetPr(a)[i] = element(in);
      if (cplx) mxGetPi(a)[i] = element(in);
    }
    return a;
  }
  std::vector<int> ir, jc(1, 0);
  std::vector<double> pr, pi;
  for (int j = 0; j < cols; ++j) {
    for (int i = 0; i < rows && in.remaining_bytes() > 0; ++i) {
      if (in.ConsumeIntegralInRange<int>(0, 3) != 0) continue;
      double re = element(in), im = cplx ? element(in) : 0.0;
      if (re == 0.0 && im == 0.0) continue;
      ir.push_back(i);
      pr.push_back(re);
      pi.push_back(im);
    }
    jc.push_back(static_cast<int>(ir.size()));
  }
  const int nnz = static_cast<int>(ir.size());
  const int nzmax = nnz + in.ConsumeIntegralInRange<int>(nnz == 0 ? 1 : 0, 3);
  mxArray *a = mxCreateSparse(rows, cols, nzmax, cplx ? mxCOMPLEX : mxREAL);
  for (int k2 = 0; k2 < nnz; ++k2) {
    mxGetPr(a)[k2] = pr[k2];
    if (cplx) mxGetPi(a)[k2] = pi[k2];
    mxGetIr(a)[k2] = ir[k2];
  }
  for (int j = 0; j <= cols; ++j) mxGetJc(a)[j] = jc[j];
  return a;
}

// Coefficients of z^0 .. z^(lags+leads) of (z - a)^lags (z - b)^leads.
inline std::vector<double> rootPolynomial(int lags, int leads, double a, double b) {
  std::vector<double> c(1, 1.0);
  auto times = [&c](double root) {
    std::vector<double> next(c.size() + 1, 0.0);
    for (size_t k = 0; k < c.size(); ++k) {
      next[k + 1] += c[k];
      next[k] -= root * c[k];
    }
    c = next;
  };
  for (int k = 0; k < lags; ++k) times(a);
  for (int k = 0; k < leads; ++k) times(b);
  return c;
}

// H (hrows x hrows (lags + 1 + leads), row-major) of a model with one block of columns
// per lag, the current period and each lead: each equation its own variable's
// polynomial with a stable root a and an unstable root b, so that the model has as many
// large roots as its lead blocks need (or, for a predetermined variable, no lead at
// all); then rows added to other rows, which keeps the roots, and a few elements
// disturbed, their new values drawn by element.
template <class Draw>
std::vector<double> leadLagModel(FuzzedDataProvider &in, int hrows, int lags, int leads, Draw element) {
  auto chance = [&in](int outOf) { return in.ConsumeIntegralInRange<int>(1, outOf) == 1; };
  auto within = [&in](double low, double high) { return in.ConsumeFloatingPointInRange<double>(low, high); };
  const int hcols = hrows * (lags + 1 + leads);
  std::vector<double> h(static_cast<size_t>(hrows) * hcols, 0.0);
  for (int i = 0; i < hrows; ++i) {
    const double a = chance(4) ? within(-0.95, 0.95) : 0.5;
    double b = chance(4) ? within(1.1, 6.0) : 2.0;
    if (chance(5)) b = -b;
    const bool predetermined = leads > 0 && chance(8);
    const std::vector<double> c =
        rootPolynomial(predetermined ? lags + leads : lags, predetermined ? 0 : leads, a, b);
    const double scale = chance(3) ? within(0.25, 8.0) : 1.0;
    for (size_t k = 0; k < c.size(); ++k) h[static_cast<size_t>(i) * hcols + k * hrows + i] = scale * c[k];
  }
  const int mixes = in.ConsumeIntegralInRange<int>(0, hrows);
  for (int m = 0; m < mixes; ++m) {
    const int from = in.ConsumeIntegralInRange<int>(0, hrows - 1), to = in.ConsumeIntegralInRange<int>(0, hrows - 1);
    if (from == to) continue;
    const double f = within(-1.0, 1.0);
    for (int c = 0; c < hcols; ++c)
      h[static_cast<size_t>(to) * hcols + c] += f * h[static_cast<size_t>(from) * hcols + c];
  }
  const int disturbed = in.ConsumeIntegralInRange<int>(0, 4);
  for (int k = 0; k < disturbed; ++k) {
    const size_t at = static_cast<size_t>(in.ConsumeIntegralInRange<int>(0, hrows * hcols - 1));
    h[at] = chance(3) ? 0.0 : (chance(2) ? h[at] + within(-0.1, 0.1) : element(in));
  }
  return h;
}

// Everything a host matrix holds, as bytes, for before-and-after comparisons.
inline std::string contents(const mxArray *a) {
  std::string s;
  auto put = [&s](const void *p, size_t n) {
    if (n > 0) s.append(static_cast<const char *>(p), n);
  };
  const size_t m = mxGetM(a), n = mxGetN(a);
  const int sparse = mxIsSparse(a), cplx = mxIsComplex(a);
  put(&m, sizeof m);
  put(&n, sizeof n);
  put(&sparse, sizeof sparse);
  put(&cplx, sizeof cplx);
  size_t count = m * n;
  if (sparse) {
    count = static_cast<size_t>(mxGetJc(a)[n]);
    put(mxGetJc(a), (n + 1) * sizeof(mwIndex));
    put(mxGetIr(a), count * sizeof(mwIndex));
  }
  put(mxGetPr(a), count * sizeof(double));
  if (cplx) put(mxGetPi(a), count * sizeof(double));
  return s;
}

// A host sparse matrix's storage is consistent: column starts from 0, rising, within
// its room, rows inside the matrix and rising within each column.
inline void requireWellFormed(const mxArray *a, const std::string &what) {
  if (!mxIsSparse(a)) return;
  const size_t m = mxGetM(a), n = mxGetN(a);
  const mwIndex *jc = mxGetJc(a), *ir = mxGetIr(a);
  require(jc[0] == 0, what + ": first column start not 0");
  for (size_t j = 0; j < n; ++j) {
    require(jc[j] <= jc[j + 1], what + ": column starts fall");
    for (mwIndex k = jc[j]; k < jc[j + 1]; ++k) {
      require(ir[k] >= 0 && static_cast<size_t>(ir[k]) < m, what + ": row index outside the matrix");
      require(k == jc[j] || ir[k - 1] < ir[k], what + ": row indices not rising");
    }
  }
}

// The outcome of one checked call.
struct Outcome {
  bool failed = false;
  std::string error;
  std::vector<mxArray *> outputs;  // max(nlhs, 1) slots; destroyed by the destructor
  Outcome() = default;
  Outcome(const Outcome &) = delete;
  Outcome &operator=(const Outcome &) = delete;
  ~Outcome() {
    if (!outputs.empty()) svDestroyOutputs(static_cast<int>(outputs.size()), outputs.data());
  }
};

// Calls module with nlhs outputs and the inputs (which the caller keeps and destroys),
// checking the rules above; unchecked slots beyond max(nlhs, 1) must stay untouched.
inline void call(svModule *module, int nlhs, const std::vector<mxArray *> &inputs, Outcome &out) {
  std::vector<std::string> before;
  for (const mxArray *a : inputs) before.push_back(contents(a));
  const int slots = nlhs > 0 ? nlhs : 1;
  mxArray *const marker = reinterpret_cast<mxArray *>(&out);
  std::vector<mxArray *> plhs(static_cast<size_t>(slots) + 2, marker);
  std::vector<const mxArray *> prhs(inputs.begin(), inputs.end());
  out.failed = svCallModule(module, nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data()) != 0;
  require(plhs[slots] == marker && plhs[slots + 1] == marker, "a slot beyond the outputs was written");
  plhs.resize(slots);
  out.outputs = plhs;
  if (out.failed) {
    out.error = svHostLastError();
    require(!out.error.empty(), "call ended without a message");
    for (mxArray *a : out.outputs) require(a == nullptr, "failed call left an output");
  } else {
    for (size_t i = 0; i < out.outputs.size(); ++i)
      if (out.outputs[i] != nullptr) requireWellFormed(out.outputs[i], "output " + std::to_string(i));
  }
  for (size_t i = 0; i < inputs.size(); ++i)
    require(contents(inputs[i]) == before[i], "input " + std::to_string(i) + " changed");
}

// Sends standard output to /dev/null: the solver reports every step there and nothing
// reads it in a fuzzing run.
inline void silenceStdout() {
  std::fflush(stdout);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

// Opens the module at path once for the whole run.
inline svModule *openOnce(const char *path) {
  static svModule *module = nullptr;
  if (module == nullptr) {
    char error[512] = "";
    module = svOpenModule(path, error, sizeof error);
    if (module == nullptr) fail(std::string("cannot open ") + path + ": " + error);
  }
  return module;
}

// Destroys the inputs and checks that no matrix made since baseline is left alive.
inline void release(std::vector<mxArray *> &inputs, int baseline) {
  for (mxArray *a : inputs) mxDestroyArray(a);
  inputs.clear();
  require(svMxLiveArrays() == baseline, "matrices left alive after the call");
}

}  // namespace fuzzhost

#endif
