// shockFilter and lagFilter through the host: residuals and their sum, column filters,
// count messages and the refusal of calls that would leave the host's arrays.
#include "kernelCall.h"

namespace {

// ---- shockFilter ------------------------------------------------------------------

// Inputs in call order: y, theta, q, seriesEnd.
std::vector<Matrix> shockInputs(Matrix y, std::vector<double> theta, double q, double T) {
  return {std::move(y), column(std::move(theta)), scalar(q), scalar(T)};
}

TEST(ShockFilter, Values) {
  struct Case {
    const char *name;
    std::vector<Matrix> inputs;
    size_t rows, cols;
    std::vector<double> e;
    double S;
  };
  const Case cases[] = {
      {"one lag", shockInputs(column({1, 2, 3}), {0.5}, 1, 3), 3, 1, {0, 2, 2}, 8},
      // Two lags over a 2 x 3 series, run as one flat series; y[0], y[1] are not read.
      //   e[2] = 3, e[3] = 4 - 0.5*3 = 2.5, e[4] = 5 - 0.5*2.5 - 0.25*3 = 3
      {"two lags, matrix", shockInputs(shaped(2, 3, {9, 9, 3, 4, 5, 6}), {0.5, 0.25}, 2, 5), 2, 3,
       {0, 0, 3, 2.5, 3, 0}, 9 + 6.25 + 9},
      {"q = 0", shockInputs(column({1, -2, 3}), {}, 0, 2), 3, 1, {1, -2, 0}, 5},
      // seriesEnd at or below q: nothing computed, theta never read.
      {"T = q", shockInputs(column({1, 2, 3}), {}, 2, 2), 3, 1, {0, 0, 0}, 0},
      {"T negative", shockInputs(column({1, 2, 3}), {}, 0, -1), 3, 1, {0, 0, 0}, 0},
      // The limits: q = seriesEnd - 1, seriesEnd = elements; integer inputs truncated.
      {"limits, truncated", shockInputs(column({1, 2, 3}), {1, 1}, 2.9, 3.5), 3, 1, {0, 0, 3}, 9},
  };
  for (const Case &k : cases)
    for (int nlhs = 1; nlhs <= 2; ++nlhs) {
      KernelResult r = callKernel("shockFilter", nlhs, k.inputs);
      ASSERT_FALSE(r.failed) << k.name << ": " << r.error;
      expectMatrix(r.outputs[0], k.rows, k.cols, k.e, k.name);
      if (nlhs == 2) expectMatrix(r.outputs[1], 1, 1, {k.S}, k.name);
    }
}

TEST(ShockFilter, Refusals) {
  const std::vector<Matrix> ok = shockInputs(column({1, 2, 3}), {0.5}, 1, 3);
  expectRefusals("shockFilter",
                 {
                     {"3 inputs", 1, firstInputs(ok, 3), "Four inputs required."},
                     {"5 inputs, 0 outputs", 0, firstInputs(ok, 5), "Four inputs required."},
                     {"0 outputs", 0, ok, "One or Two outputs required."},
                     {"3 outputs", 3, ok, "One or Two outputs required."},
                     {"q not finite", 1, withInput(ok, 2, scalar(NAN)), "q must be finite (it is nan)."},
                     {"T beyond 32 bits", 1, withInput(ok, 3, scalar(1e10)),
                      "seriesEnd (10000000000) lies outside the 32-bit integer range."},
                     {"q negative", 1, withInput(ok, 2, scalar(-1)), "q (-1) must not be negative."},
                     {"q beyond the series", 1, withInput(withInput(ok, 2, scalar(4)), 3, scalar(0)),
                      "q (4) must not exceed the 3 elements of the output."},
                     {"T beyond the series", 1, withInput(ok, 3, scalar(4)),
                      "seriesEnd (4) must not exceed the 3 elements of the output."},
                     {"short theta", 1, withInput(ok, 2, scalar(2)),
                      "theta holds 1 element, fewer than the 2 that the recursion reads."},
                     // y is read through seriesEnd-1; a sparse y stores one value here.
                     {"sparse y", 1, withInput(ok, 0, asSparse(column({1, 0, 0}))), "y must be a full double matrix: the recursion reads 3 elements of it, and it is sparse."},
                 });
}

// ---- lagFilter --------------------------------------------------------------------

// Inputs in call order: x, phi, p, (not read).
std::vector<Matrix> lagInputs(Matrix x, Matrix phi, double p, Matrix unused = scalar(0)) {
  return {std::move(x), std::move(phi), scalar(p), std::move(unused)};
}

TEST(LagFilter, Values) {
  const Matrix ones = column({1, 1, 1, 1});
  const Matrix twoColumns = shaped(4, 2, {1, 1, 1, 1, 2, 2, 2, 2});
  expectValues("lagFilter", {
      {"one column", lagInputs(ones, scalar(0.5), 1), 4, 1, {1, 1.5, 1.75, 1.875}},
      // Each column with its own coefficient; column 1 starts again from x's value.
      {"two columns", lagInputs(twoColumns, row({0.5, 0.25}), 1), 4, 2, {1, 1.5, 1.75, 1.875, 2, 2.5, 2.625, 2.65625}},
      // p = 2: phi is 2 x 2, column i at elements 2i, 2i+1.
      //   column 0: 1, 1, 1 + 0.5 + 0.25 = 1.75, 1 + 0.5*1.75 + 0.25 = 2.125
      //   column 1: 2, 2, 2 + 1*2 = 4, 2 + 1*4 = 6
      {"two lags", lagInputs(twoColumns, shaped(2, 2, {0.5, 0.25, 1, 0}), 2), 4, 2, {1, 1, 1.75, 2.125, 2, 2, 4, 6}},
      // Input 4 may be anything.
      {"unread input", lagInputs(ones, scalar(0.5), 1, shaped(2, 2, {NAN, NAN, NAN, NAN})), 4, 1,
       {1, 1.5, 1.75, 1.875}},
      // No row filtered: y = x, phi never read.
      {"p = 0", lagInputs(twoColumns, empty(), 0), 4, 2, {1, 1, 1, 1, 2, 2, 2, 2}},
      {"p negative", lagInputs(twoColumns, empty(), -3), 4, 2, {1, 1, 1, 1, 2, 2, 2, 2}},
      {"p = M", lagInputs(twoColumns, empty(), 4), 4, 2, {1, 1, 1, 1, 2, 2, 2, 2}},
      {"empty x", lagInputs(empty(), empty(), 1), 0, 0, {}},
  });
}

TEST(LagFilter, Refusals) {
  const std::vector<Matrix> ok = lagInputs(shaped(4, 2, {1, 1, 1, 1, 2, 2, 2, 2}), row({0.5, 0.25}), 1);
  expectRefusals("lagFilter",
                 {
                     {"3 inputs", 1, firstInputs(ok, 3), "Four inputs required."},
                     {"5 inputs, 2 outputs", 2, firstInputs(ok, 5), "Four inputs required."},
                     {"0 outputs", 0, ok, "One output required."},
                     {"2 outputs", 2, ok, "One output required."},
                     {"p not finite", 1, withInput(ok, 2, scalar(-INFINITY)), "p must be finite (it is -inf)."},
                     {"p beyond 32 bits", 1, withInput(ok, 2, scalar(2147483648.0)),
                      "p (2147483648) lies outside the 32-bit integer range."},
                     // p coefficients for each of the N columns.
                     {"phi for one column only", 1, withInput(ok, 1, scalar(0.5)),
                      "phi holds 1 element, fewer than the 2 that the recursion reads."},
                     {"phi short for p = 2", 1, withInput(ok, 2, scalar(2)),
                      "phi holds 2 elements, fewer than the 4 that the recursion reads."},
                     // Every element of x is copied into y, with or without lags.
                     {"sparse x", 1, withInput(ok, 0, asSparse(shaped(4, 2, {1, 0, 0, 0, 0, 0, 0, 2}))),
                      "x must be a full double matrix: the copy into y reads 8 elements of it, and it is sparse."},
                     {"sparse x, no lags", 1, withInput(withInput(ok, 0, asSparse(column({0, 3, 0}))), 2, scalar(0)),
                      "x must be a full double matrix: the copy into y reads 3 elements of it, and it is sparse."},
                 });
}

} // namespace
