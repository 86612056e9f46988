// Calls a kernel module through our host the way the host application does: inputs
// as host matrices, outputs and the error message taken back, and the call's side
// effects checked (inputs unchanged, no slot beyond the requested ones written, no
// matrix left alive).
#ifndef SV_TESTS_KERNELS_KERNEL_CALL_H
#define SV_TESTS_KERNELS_KERNEL_CALL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "svHost.h"

// A dense real matrix, column-major; sparse marks an input to be passed as a host
// sparse matrix holding the same values.
struct Matrix {
  size_t rows = 0, cols = 0;
  std::vector<double> values;
  bool sparse = false;
};

inline Matrix column(std::vector<double> v) {
  Matrix a;
  a.rows = v.size();
  a.cols = 1;
  a.values = std::move(v);
  return a;
}
inline Matrix row(std::vector<double> v) {
  Matrix a = column(std::move(v));
  std::swap(a.rows, a.cols);
  return a;
}
inline Matrix scalar(double v) { return column({v}); }
inline Matrix empty() { return Matrix{}; }
inline Matrix shaped(size_t rows, size_t cols, std::vector<double> v) {
  Matrix a;
  a.rows = rows;
  a.cols = cols;
  a.values = std::move(v);
  return a;
}
inline Matrix asSparse(Matrix a) {
  a.sparse = true;
  return a;
}

// Outcome of one call: the outputs stored in the requested slots, or the error.
struct KernelResult {
  bool failed = false;
  std::string error;
  std::vector<Matrix> outputs; // one per slot max(nlhs, 1); rows = cols = 0 and
  std::vector<bool> stored;    // stored[i] false when the module left slot i empty
};

inline mxArray *toHost(const Matrix &a) {
  if (!a.sparse) {
    mxArray *h = mxCreateDoubleMatrix(static_cast<mwSize>(a.rows), static_cast<mwSize>(a.cols), mxREAL);
    if (!a.values.empty()) std::memcpy(mxGetPr(h), a.values.data(), a.values.size() * sizeof(double));
    return h;
  }
  int nz = 0;
  for (double v : a.values) nz += v != 0.0;
  mxArray *h = mxCreateSparse(static_cast<mwSize>(a.rows), static_cast<mwSize>(a.cols), nz, mxREAL);
  double *pr = mxGetPr(h);
  mwIndex *ir = mxGetIr(h), *jc = mxGetJc(h);
  int k = 0;
  for (size_t j = 0; j < a.cols; ++j) {
    jc[j] = k;
    for (size_t i = 0; i < a.rows; ++i) {
      double v = a.values[i + j * a.rows];
      if (v != 0.0) { pr[k] = v; ir[k] = static_cast<mwIndex>(i); ++k; }
    }
  }
  jc[a.cols] = k;
  return h;
}

inline Matrix fromHost(const mxArray *h) {
  Matrix a;
  a.rows = mxGetM(h);
  a.cols = mxGetN(h);
  const double *pr = mxGetPr(h);
  a.values.assign(pr, pr + a.rows * a.cols);
  return a;
}

// Calls module (a file in SV_KERNEL_MODULE_DIR) with nlhs requested outputs; records
// test failures for any side effect a call must not have.
inline KernelResult callKernel(const char *module, int nlhs, const std::vector<Matrix> &inputs) {
  KernelResult result;
  std::string path = std::string(SV_KERNEL_MODULE_DIR) + "/" + module + ".mexa64";
  char error[512] = "";
  svModule *m = svOpenModule(path.c_str(), error, sizeof error);
  if (m == nullptr) {
    ADD_FAILURE() << "cannot open " << path << ": " << error;
    result.failed = true;
    result.error = "<module not opened>";
    return result;
  }
  const int baseline = svMxLiveArrays();
  std::vector<mxArray *> prhs;
  for (const Matrix &a : inputs) prhs.push_back(toHost(a));

  // Slots beyond max(nlhs, 1) hold a marker that the module must leave alone.
  const int slots = nlhs > 0 ? nlhs : 1;
  mxArray *const marker = reinterpret_cast<mxArray *>(&result);
  std::vector<mxArray *> plhs(slots + 4, marker);
  result.failed = svCallModule(m, nlhs, plhs.data(), static_cast<int>(prhs.size()),
                               const_cast<const mxArray **>(prhs.data())) != 0;
  if (result.failed) result.error = svHostLastError();
  for (int i = slots; i < slots + 4; ++i) EXPECT_EQ(plhs[i], marker) << module << ": slot " << i << " written";
  for (int i = 0; i < slots; ++i) {
    result.stored.push_back(plhs[i] != nullptr);
    result.outputs.push_back(plhs[i] != nullptr ? fromHost(plhs[i]) : Matrix{});
  }
  svDestroyOutputs(slots, plhs.data());

  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].sparse) continue;
    Matrix after = fromHost(prhs[i]);
    EXPECT_TRUE(after.rows == inputs[i].rows && after.cols == inputs[i].cols &&
                (after.values.empty() ||
                 std::memcmp(after.values.data(), inputs[i].values.data(),
                             after.values.size() * sizeof(double)) == 0))
        << module << ": input " << i << " changed";
    mxDestroyArray(prhs[i]);
  }
  for (size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].sparse) mxDestroyArray(prhs[i]);
  EXPECT_EQ(svMxLiveArrays(), baseline) << module << ": matrices left alive";
  svCloseModule(m);
  return result;
}

// Exact comparison of an output with expected values and shape.
inline void expectMatrix(const Matrix &actual, size_t rows, size_t cols, const std::vector<double> &expected,
                         const std::string &what) {
  EXPECT_EQ(actual.rows, rows) << what << ": rows";
  EXPECT_EQ(actual.cols, cols) << what << ": columns";
  ASSERT_EQ(actual.values.size(), expected.size()) << what << ": element count";
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(actual.values[i])) << what << ": element " << i;
    else
      EXPECT_EQ(actual.values[i], expected[i]) << what << ": element " << i;
  }
}

// The inputs with the one at index replaced by value.
inline std::vector<Matrix> withInput(std::vector<Matrix> in, size_t index, Matrix value) {
  in[index] = std::move(value);
  return in;
}

// The first n inputs, padded with scalar zeros when there are fewer.
inline std::vector<Matrix> firstInputs(std::vector<Matrix> in, size_t n) {
  in.resize(n, scalar(0));
  return in;
}

// A call expected to fail with an exact message.
struct RefusalCase {
  const char *name;
  int nlhs;
  std::vector<Matrix> inputs;
  const char *message;
};

inline void expectRefusals(const char *module, const std::vector<RefusalCase> &cases) {
  for (const RefusalCase &k : cases) {
    KernelResult r = callKernel(module, k.nlhs, k.inputs);
    EXPECT_TRUE(r.failed) << module << ", " << k.name << ": not refused";
    EXPECT_EQ(r.error, k.message) << module << ", " << k.name;
  }
}

// A one-output call with its exact expected output.
struct ValueCase {
  const char *name;
  std::vector<Matrix> inputs;
  size_t rows, cols;
  std::vector<double> expected;
};

inline void expectValues(const char *module, const std::vector<ValueCase> &cases) {
  for (const ValueCase &k : cases) {
    KernelResult r = callKernel(module, 1, k.inputs);
    ASSERT_FALSE(r.failed) << module << ", " << k.name << ": " << r.error;
    expectMatrix(r.outputs[0], k.rows, k.cols, k.expected, std::string(module) + ", " + k.name);
  }
}

#endif
