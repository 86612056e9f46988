// condVarFilterDeriv through the host: the three derivative series and their shapes,
// count messages and refusal of calls that would leave the host's arrays.
#include "kernelCall.h"

namespace {

// Inputs in call order: beta, p, q, e, h, presampleLength, seriesEnd, backcast.
std::vector<Matrix> derivInputs(std::vector<double> beta, double p, double q, Matrix e, Matrix h, double m, double T,
                                double backcast) {
  return {column(std::move(beta)), scalar(p), scalar(q), std::move(e), std::move(h),
          scalar(m),               scalar(T), scalar(backcast)};
}

struct DerivCase {
  const char *name;
  std::vector<Matrix> inputs;
  size_t rows, p, q;
  std::vector<double> w, a, d; // a and d column-major, M x p and M x q
};

TEST(CondVarFilterDeriv, Values) {
  const DerivCase cases[] = {
      {"one lag each", derivInputs({0.5}, 1, 1, column({1, 2, 3}), column({4, 5, 6}), 1, 3, 2), 3, 1, 1,
       {1, 1.5, 1.75}, {4, 3, 5.5}, {4, 6, 8}},
      // Both columns of a use only beta[0].
      {"two squared lags", derivInputs({0.5}, 2, 1, column({1, 2, 3, 4}), column({1, 1, 1, 1}), 2, 4, 1), 4, 2, 1,
       {1, 1, 1.5, 1.75}, {1, 1, 4.5, 11.25, 1, 1, 1.5, 4.75}, {1, 1, 1.5, 1.75}},
      // Lag 1 weighted by beta[0], lag 2 by beta[1], in every output.
      {"two variance lags", derivInputs({0.5, 0.25}, 1, 2, column({1, 2, 3, 4}), column({1, 2, 3, 4}), 2, 4, 1), 4,
       1, 2, {1, 1, 1.75, 2.125}, {1, 1, 4.75, 11.625}, {1, 1, 2.75, 4.625, 1, 1, 1.75, 3.125}},
      // q = 0: no recursion, an M x 0 third output; pre-sample of a is b * b = 4 for b = -2.
      {"no variance lags", derivInputs({}, 1, 0, column({3, -1, 2}), empty(), 1, 3, -2), 3, 1, 0, {1, 1, 1},
       {4, 9, 1}, {}},
      {"no squared lags", derivInputs({0.5}, 0, 1, column({0, 0, 0}), column({2, 2, 2}), 1, 2, 3), 3, 0, 1,
       {1, 1.5, 0}, {}, {9, 6.5, 0}},
      // A row series: M = 1, so every output has one row.
      {"row series", derivInputs({0.5}, 1, 1, row({1, 2, 3, 4, 5}), column({1}), 1, 1, 2), 1, 1, 1, {1}, {4}, {4}},
      // The row count of e sets M; rows from seriesEnd on stay 0.
      {"rows past seriesEnd", derivInputs({0.5}, 1, 1, shaped(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), column({1, 1, 1}), 1,
                                          2, 1), 4, 1, 1, {1, 1.5, 0, 0}, {1, 1.5, 0, 0}, {1, 1.5, 0, 0}},
  };
  for (const DerivCase &k : cases) {
    KernelResult r = callKernel("condVarFilterDeriv", 3, k.inputs);
    ASSERT_FALSE(r.failed) << k.name << ": " << r.error;
    expectMatrix(r.outputs[0], k.rows, 1, k.w, std::string(k.name) + ", w");
    expectMatrix(r.outputs[1], k.rows, k.p, k.a, std::string(k.name) + ", a");
    expectMatrix(r.outputs[2], k.rows, k.q, k.d, std::string(k.name) + ", d");
  }
}

std::vector<Matrix> good() { return derivInputs({0.5}, 1, 1, column({1, 2, 3}), column({4, 5, 6}), 1, 3, 2); }
std::vector<Matrix> with(size_t index, Matrix value) { return withInput(good(), index, std::move(value)); }

TEST(CondVarFilterDeriv, CountMessages) {
  std::vector<Matrix> seven = good(), nine = good();
  seven.pop_back();
  nine.push_back(scalar(0));
  expectRefusals("condVarFilterDeriv", {
      {"seven inputs", 3, seven, "Eight inputs required."},
      {"nine inputs", 3, nine, "Eight inputs required."},
      {"one output", 1, good(), "Three outputs required."},
      {"two outputs", 2, good(), "Three outputs required."},
      {"both wrong", 1, seven, "Eight inputs required."},
  });
}

TEST(CondVarFilterDeriv, ContractRefusals) {
  expectRefusals("condVarFilterDeriv", {
      {"negative p", 3, with(1, scalar(-1)), "p (-1) must not be negative."},
      {"negative q", 3, with(2, scalar(-1)), "q (-1) must not be negative."},
      {"p above presampleLength", 3, with(1, scalar(2)), "p (2) must not exceed presampleLength (1)."},
      {"q above presampleLength", 3, derivInputs({0.5, 0.5}, 1, 2, column({1, 2, 3}), column({4, 5, 6}), 1, 3, 2),
       "q (2) must not exceed presampleLength (1)."},
      {"negative presampleLength", 3, with(5, scalar(-1)), "presampleLength (-1) must not be negative."},
      {"seriesEnd beyond the rows", 3, with(6, scalar(4)),
       "seriesEnd (4) must not exceed the 3 elements of the output w."},
      {"seriesEnd beyond a row series", 3, with(3, row({1, 2, 3})),
       "seriesEnd (3) must not exceed the 1 element of the output w."},
      {"short beta", 3, derivInputs({0.5}, 1, 2, column({1, 2, 3}), column({4, 5, 6}), 2, 3, 2),
       "beta holds 1 element, fewer than the 2 that the recursion reads."},
      {"short h", 3, with(4, column({4})), "h holds 1 element, fewer than the 2 that the recursion reads."},
      {"series with no column", 3, with(3, shaped(3, 0, {})), "e holds 0 elements, fewer than the 2 that the recursion reads."},
      {"empty back-cast input", 3, with(7, empty()), "The back-cast input holds 0 elements, fewer than the 1 that the recursion reads."},
      {"NaN p", 3, with(1, scalar(NAN)), "p must be finite (it is nan)."},
  });
}

} // namespace
