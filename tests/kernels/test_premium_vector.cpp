// premiumVarFilter and vectorVarFilter through the host: recursion values, the outputs
// stored for each requested count, count messages and the refusal of calls that would
// leave the host's arrays.
#include "kernelCall.h"

#include <chrono>

namespace {

// ---- premiumVarFilter -------------------------------------------------------------

// Inputs in call order: y, (not read), backcast, theta, omega, lambda, alpha, beta,
// presampleLength, r, p, q, seriesEnd.
std::vector<Matrix> premiumInputs(Matrix y, Matrix unused, double backcast, std::vector<double> theta,
                                  double omega, double lambda, std::vector<double> alpha,
                                  std::vector<double> beta, double m, double r, double p, double q,
                                  double T) {
  return {std::move(y), std::move(unused), scalar(backcast), column(std::move(theta)), scalar(omega),
          scalar(lambda), column(std::move(alpha)), column(std::move(beta)), scalar(m), scalar(r),
          scalar(p), scalar(q), scalar(T)};
}

// One lag in each block, a negative back-cast value and variances of 4 so that every
// square root is exact:
//   h[1] = 1 + 0.5 pow(-2, 2) + 0.25 * 4 = 4, u[1] = 3 - 0.5 * 2 - 0.5 * 0 = 2
//   h[2] = 1 + 0.5 pow(2, 2) + 0.25 * 4 = 4, u[2] = 5 - 0.5 * 2 - 0.5 * 2 = 3
//   S = 4/4 + 9/4; element 3 lies at seriesEnd and stays 0, y[0] is never read.
std::vector<Matrix> premiumExample(Matrix unused = column({7, 7})) {
  return premiumInputs(column({100, 3, 5, 9}), std::move(unused), -2, {0.5}, 1, 0.5, {0.5}, {0.25}, 1, 1, 1,
                       1, 3);
}

TEST(PremiumVarFilter, OutputsForEachRequestedCount) {
  for (int nlhs = 1; nlhs <= 3; ++nlhs) {
    KernelResult r = callKernel("premiumVarFilter", nlhs, premiumExample());
    ASSERT_FALSE(r.failed) << nlhs << " outputs: " << r.error;
    expectMatrix(r.outputs[0], 4, 1, {0, 2, 3, 0}, "u");
    if (nlhs >= 2) expectMatrix(r.outputs[1], 4, 1, {4, 4, 4, 0}, "h");
    if (nlhs == 3) expectMatrix(r.outputs[2], 1, 1, {3.25}, "S");
  }
}

TEST(PremiumVarFilter, SecondInputIsNotRead) {
  for (Matrix unused : {empty(), shaped(2, 2, {NAN, 1, 2, 3}), asSparse(column({0, 5}))}) {
    KernelResult r = callKernel("premiumVarFilter", 3, premiumExample(unused));
    ASSERT_FALSE(r.failed) << r.error;
    expectMatrix(r.outputs[0], 4, 1, {0, 2, 3, 0}, "u");
    expectMatrix(r.outputs[2], 1, 1, {3.25}, "S");
  }
}

// Two lags per block over a 2 x 3 series: lags into the pre-sample read the back-cast
// value in the squared-residual block, its square in the variance block and 0 in the
// moving-average block. Expected values are the recursion unrolled by hand.
TEST(PremiumVarFilter, TwoLagsPerBlock) {
  const double b = -1.5, y2 = 0.75, y3 = -0.5, y4 = 2;
  const double omega = 0.5, lambda = 0.25, a0 = 0.25, a1 = 0.125, b0 = 0.5, b1 = 0.0625, t0 = 0.5, t1 = -0.25;
  const double h2 = omega + a0 * b * b + a1 * b * b + b0 * b * b + b1 * b * b;
  const double u2 = y2 - lambda * std::sqrt(h2);
  const double h3 = omega + a0 * u2 * u2 + a1 * b * b + b0 * h2 + b1 * b * b;
  const double u3 = y3 - lambda * std::sqrt(h3) - t0 * u2;
  const double h4 = omega + a0 * u3 * u3 + a1 * u2 * u2 + b0 * h3 + b1 * h2;
  const double u4 = y4 - lambda * std::sqrt(h4) - t0 * u3 - t1 * u2;
  const double S = u2 * u2 / h2 + u3 * u3 / h3 + u4 * u4 / h4;

  KernelResult r = callKernel("premiumVarFilter", 3,
                              premiumInputs(shaped(2, 3, {9, 9, y2, y3, y4, 9}), empty(), b, {t0, t1}, omega,
                                            lambda, {a0, a1}, {b0, b1}, 2, 2, 2, 2, 5));
  ASSERT_FALSE(r.failed) << r.error;
  const std::vector<double> u = {0, 0, u2, u3, u4, 0}, h = {b * b, b * b, h2, h3, h4, 0};
  ASSERT_EQ(r.outputs[0].rows, 2u);
  ASSERT_EQ(r.outputs[0].cols, 3u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(r.outputs[0].values[i], u[i], 1e-14 * std::fabs(u[i])) << "u " << i;
    EXPECT_NEAR(r.outputs[1].values[i], h[i], 1e-14 * std::fabs(h[i])) << "h " << i;
  }
  EXPECT_NEAR(r.outputs[2].values[0], S, 1e-14 * S);
}

// Calls inside the contract that compute little or nothing.
TEST(PremiumVarFilter, EdgeValues) {
  struct Case {
    const char *name;
    std::vector<Matrix> inputs;
    std::vector<double> u, h, S;
  };
  const Matrix y = column({1, 2, 3, 4});
  const Case cases[] = {
      // seriesEnd at presampleLength: pre-sample only; orders above m and empty
      // coefficient inputs are never reached.
      {"T = m", premiumInputs(y, empty(), 3, {}, 1, 1, {}, {}, 2, 5, 5, 5, 2), {0, 0, 0, 0}, {9, 9, 0, 0}, {0}},
      {"T below m", premiumInputs(y, empty(), 3, {}, 1, 1, {}, {}, 2, 0, 0, 0, -7), {0, 0, 0, 0}, {9, 9, 0, 0}, {0}},
      // No lag blocks, no premium: u = y, h = omega, and negative orders act as 0.
      {"no lags", premiumInputs(y, empty(), 3, {}, 2, 0, {}, {}, 1, -1, 0, -2, 4), {0, 2, 3, 4}, {9, 2, 2, 2},
       {2 + 4.5 + 8}},
      // m = 0 runs from element 0 and never reads the back-cast input.
      {"m = 0", withInput(premiumInputs(y, empty(), 0, {}, 4, 0, {}, {}, 0, 0, 0, 0, 2), 2, empty()),
       {1, 2, 0, 0}, {4, 4, 0, 0}, {0.25 + 1}},
  };
  for (const Case &k : cases) {
    KernelResult r = callKernel("premiumVarFilter", 3, k.inputs);
    ASSERT_FALSE(r.failed) << k.name << ": " << r.error;
    expectMatrix(r.outputs[0], 4, 1, k.u, k.name);
    expectMatrix(r.outputs[1], 4, 1, k.h, k.name);
    expectMatrix(r.outputs[2], 1, 1, k.S, k.name);
  }
}

TEST(PremiumVarFilter, Refusals) {
  const std::vector<Matrix> ok = premiumExample();
  expectRefusals(
      "premiumVarFilter",
      {
          {"12 inputs", 1, firstInputs(ok, 12), "Thirteen inputs required."},
          {"14 inputs", 1, firstInputs(ok, 14), "Thirteen inputs required."},
          {"14 inputs, 0 outputs", 0, firstInputs(ok, 14), "Thirteen inputs required."},
          {"0 outputs", 0, ok, "One, Two, or Three outputs required."},
          {"4 outputs", 4, ok, "One, Two, or Three outputs required."},
          {"m not finite", 1, withInput(ok, 8, scalar(NAN)), "presampleLength must be finite (it is nan)."},
          {"T beyond 32 bits", 1, withInput(ok, 12, scalar(3e9)),
           "seriesEnd (3000000000) lies outside the 32-bit integer range."},
          {"m negative", 1, withInput(ok, 8, scalar(-1)), "presampleLength (-1) must not be negative."},
          {"m beyond the series", 1, withInput(withInput(ok, 8, scalar(5)), 12, scalar(5)),
           "presampleLength (5) must not exceed the 4 elements of the output."},
          {"T beyond the series", 1, withInput(ok, 12, scalar(5)),
           "seriesEnd (5) must not exceed the 4 elements of the output."},
          {"r above m", 1, withInput(ok, 9, scalar(2)), "r (2) must not exceed presampleLength (1)."},
          {"p above m", 1, withInput(ok, 10, scalar(2)), "p (2) must not exceed presampleLength (1)."},
          {"q above m", 1, withInput(ok, 11, scalar(2)), "q (2) must not exceed presampleLength (1)."},
          {"empty back-cast", 1, withInput(ok, 2, empty()), "The back-cast input holds 0 elements, fewer than the 1 that the recursion reads."},
          {"short theta", 1, withInput(ok, 3, empty()), "theta holds 0 elements, fewer than the 1 that the recursion reads."},
          {"empty omega", 1, withInput(ok, 4, empty()), "omega holds 0 elements, fewer than the 1 that the recursion reads."},
          {"empty lambda", 1, withInput(ok, 5, empty()), "lambda holds 0 elements, fewer than the 1 that the recursion reads."},
          {"short alpha", 1, withInput(ok, 6, empty()), "alpha holds 0 elements, fewer than the 1 that the recursion reads."},
          {"short beta", 1, withInput(ok, 7, empty()), "beta holds 0 elements, fewer than the 1 that the recursion reads."},
          // y is read from presampleLength through seriesEnd-1; a sparse y stores one value here.
          {"sparse y", 1, withInput(ok, 0, asSparse(column({0, 3, 0, 0}))), "y must be a full double matrix: the recursion reads 3 elements of it, and it is sparse."},
      });
}

// ---- vectorVarFilter --------------------------------------------------------------

// Inputs in call order: x, c, A, B, presampleLength, K, (not read), L, (not read), s0.
std::vector<Matrix> vectorInputs(Matrix x, std::vector<double> c, std::vector<double> A, std::vector<double> B,
                                 double m, double K, double L, std::vector<double> s0,
                                 Matrix unused7 = scalar(0), Matrix unused9 = scalar(0)) {
  return {std::move(x), column(std::move(c)), column(std::move(A)), column(std::move(B)), scalar(m), scalar(K),
          std::move(unused7), scalar(L), std::move(unused9), column(std::move(s0))};
}

// Two series in a 3 x 3 x, one lag. In a block, element k*K + l carries series l into
// series k, and the blocks are not symmetric, so a transposed layout shows:
//   s(1,0) = 0.5 + 1*1 + 4*0.5 + 2*0.5 + 4*0.25 = 5.5,  s(1,1) = 1 + 1*0.25 + 4*0.5 = 3.25
//   s(2,0) = 0.5 + 2*1 + 5*0.5 + 5.5*0.5 + 3.25*0.25 = 8.5625,
//   s(2,1) = 1 + 2*0.25 + 3.25*0.5 = 3.125; column 2 lies beyond K and stays 0.
const Matrix x33 = shaped(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
std::vector<Matrix> vectorExample() {
  return vectorInputs(x33, {0.5, 1}, {1, 0.5, 0.25, 0}, {0.5, 0.25, 0, 0.5}, 1, 2, 1, {2, 4});
}

TEST(VectorVarFilter, Values) {
  const Matrix x4 = column({1, 2, 3, 4});
  expectValues("vectorVarFilter", {
      {"two series, one lag", vectorExample(), 3, 3, {2, 5.5, 8.5625, 4, 3.25, 3.125, 0, 0, 0}},
      // Inputs 7 and 9 may be anything.
      {"unread inputs", vectorInputs(x33, {0.5, 1}, {1, 0.5, 0.25, 0}, {0.5, 0.25, 0, 0.5}, 1, 2, 1, {2, 4},
                                     empty(), shaped(2, 2, {NAN, NAN, NAN, NAN})),
       3, 3, {2, 5.5, 8.5625, 4, 3.25, 3.125, 0, 0, 0}},
      // One series, two lags: block j+1 starts at element j.
      //   s[2] = 1 + 0.5*2 + 0.25*1 + 0.5*2 + 0.125*2 = 3.5
      //   s[3] = 1 + 0.5*3 + 0.25*2 + 0.5*3.5 + 0.125*2 = 5
      {"one series, two lags", vectorInputs(x4, {1}, {0.5, 0.25}, {0.5, 0.125}, 2, 1, 2, {2}), 4, 1, {2, 2, 3.5, 5}},
      {"L = 0", vectorInputs(x33, {0.5, 1}, {}, {}, 1, 2, 0, {2, 4}), 3, 3, {2, 0.5, 0.5, 4, 1, 1, 0, 0, 0}},
      // m = M: pre-sample only; c and the blocks are never read.
      {"m = M", vectorInputs(x33, {}, {}, {}, 3, 2, 3, {2, 4}), 3, 3, {2, 2, 2, 4, 4, 4, 0, 0, 0}},
      // K = 0 writes and reads nothing.
      {"K = 0", vectorInputs(x33, {}, {}, {}, 1, 0, 9, {}), 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  });
}

// With no series (K of 0 or below) L is not examined, and no lag loop runs: a lag count
// at the 32-bit limit over 12 rows would otherwise spin through 2^32 empty lags a row.
TEST(VectorVarFilter, NoSeriesRunsNoLags) {
  for (int K : {0, -1}) {
    const auto start = std::chrono::steady_clock::now();
    KernelResult r = callKernel("vectorVarFilter", 1,
                                vectorInputs(shaped(12, 1, std::vector<double>(12, 1.0)), {}, {}, {}, 0, K,
                                             2147483647, {}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(r.failed) << r.error;
    expectMatrix(r.outputs[0], 12, 1, std::vector<double>(12, 0.0), "K = " + std::to_string(K));
    EXPECT_LT(seconds, 2.0) << "K = " << K;
  }
}

TEST(VectorVarFilter, Refusals) {
  const std::vector<Matrix> ok = vectorExample();
  expectRefusals(
      "vectorVarFilter",
      {
          {"9 inputs", 1, firstInputs(ok, 9), "Ten inputs required."},
          {"11 inputs, 2 outputs", 2, firstInputs(ok, 11), "Ten inputs required."},
          {"0 outputs", 0, ok, "One output required."},
          {"2 outputs", 2, ok, "One output required."},
          {"K not finite", 1, withInput(ok, 5, scalar(INFINITY)), "K must be finite (it is inf)."},
          {"L beyond 32 bits", 1, withInput(ok, 7, scalar(-3e9)), "L (-3000000000) lies outside the 32-bit integer range."},
          {"m negative", 1, withInput(ok, 4, scalar(-1)), "presampleLength (-1) must not be negative."},
          {"m beyond the rows", 1, withInput(ok, 4, scalar(4)),
           "presampleLength (4) must not exceed the 3 elements of a column of x."},
          {"K beyond the columns", 1, withInput(ok, 5, scalar(4)), "K (4) must not exceed the 3 columns of x."},
          {"L above m", 1, withInput(ok, 7, scalar(2)), "L (2) must not exceed presampleLength (1)."},
          {"short s0", 1, withInput(ok, 9, column({2})), "s0 holds 1 element, fewer than the 2 that the recursion reads."},
          {"short c", 1, withInput(ok, 1, column({2})), "c holds 1 element, fewer than the 2 that the recursion reads."},
          {"short A", 1, withInput(ok, 2, column({1, 2, 3})), "A holds 3 elements, fewer than the 4 that the recursion reads."},
          {"short B", 1, withInput(ok, 3, column({1, 2, 3})), "B holds 3 elements, fewer than the 4 that the recursion reads."},
          // Two blocks of 46342 x 46342 coefficients: the count passes 2^32.
          {"A short of blocks past 2^32", 1,
           vectorInputs(shaped(3, 46342, std::vector<double>(3 * 46342)), std::vector<double>(46342), {1}, {1}, 2,
                        46342, 2, std::vector<double>(46342)),
           "A holds 1 element, fewer than the 4295161928 that the recursion reads."},
          // x is read at lags in its first K columns; a sparse x stores one value here.
          {"sparse x", 1, withInput(ok, 0, asSparse(shaped(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0}))),
           "x must be a full double matrix: the recursion reads 6 elements of it, and it is sparse."},
      });
}

} // namespace
