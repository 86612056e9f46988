// condVarFilter through the host: recursion values, count messages, the entry's reading
// of integer inputs and its refusal of calls that would leave the host's arrays.
#include "kernelCall.h"

namespace {

// Inputs in call order: e, coefficientVector, backcast, p, q, presampleLength, seriesEnd.
std::vector<Matrix> condVarInputs(Matrix e, std::vector<double> c, Matrix backcast, double p, double q,
                                  double m, double T) {
  return {std::move(e), column(std::move(c)), std::move(backcast), scalar(p), scalar(q), scalar(m), scalar(T)};
}

const Matrix five = column({1, 2, 3, 4, 5});
const std::vector<double> c3 = {0.25, 0.5, 0.25};

TEST(CondVarFilter, Values) {
  expectValues("condVarFilter", {
      {"m=1", condVarInputs(five, c3, scalar(2), 1, 1, 1, 4), 5, 1, {2, 1.25, 2.5625, 5.390625, 0}},
      {"m=3", condVarInputs(five, c3, scalar(2), 1, 1, 3, 4), 5, 1, {2, 2, 2, 5.25, 0}},
      {"T below m", condVarInputs(five, c3, scalar(2), 1, 1, 3, 2), 5, 1, {2, 2, 2, 0, 0}},
      {"T negative", condVarInputs(five, c3, scalar(2), 1, 1, 0, -4), 5, 1, {0, 0, 0, 0, 0}},
      {"p=q=0", condVarInputs(five, {0.75}, scalar(2), 0, 0, 2, 5), 5, 1, {2, 2, 0.75, 0.75, 0.75}},
      {"negative orders leave blocks empty", condVarInputs(five, {0.75}, scalar(2), -3, -1, 2, 5), 5, 1,
       {2, 2, 0.75, 0.75, 0.75}},
      // An empty squared-lag block ahead of the variance lags: their coefficient is c[1]
      // (h[1] = 1 + 0.5 * 4), not one taken from before it.
      {"negative p before q", condVarInputs(five, {1, 0.5}, scalar(4), -1, 1, 1, 3), 5, 1, {4, 3, 2.5, 0, 0}},
      {"most negative p before q", condVarInputs(five, {1, 0.5}, scalar(4), -2147483648.0, 1, 1, 3), 5, 1,
       {4, 3, 2.5, 0, 0}},
      // Only the first back-cast element is used, and it is not squared.
      {"back-cast of several values", condVarInputs(five, {0.25, 0.5}, column({-3, 9, 9}), 0, 1, 1, 3), 5, 1,
       {-3, -1.25, -0.375, 0, 0}},
      // A 2 x 3 series runs column after column; the output keeps its shape.
      {"matrix series", condVarInputs(shaped(2, 3, {1, 2, 3, 4, 5, 6}), {0, 1}, scalar(1), 1, 0, 1, 6), 2, 3,
       {1, 1, 4, 9, 16, 25}},
      // Integer inputs are truncated toward zero: p = 1.9 -> 1, q = -0.5 -> 0, T = 4.99 -> 4.
      {"truncation", condVarInputs(five, {0.5, 1}, scalar(2), 1.9, -0.5, 1.2, 4.99), 5, 1, {2, 1.5, 4.5, 9.5, 0}},
      // A negative lag is squared through the power function.
      {"negative lag", condVarInputs(column({-3, 0}), {0, 1}, scalar(0), 1, 0, 1, 2), 2, 1, {0, 9}},
      // The contract's limits themselves: order = presampleLength, seriesEnd = elements.
      {"limits", condVarInputs(five, {0, 1, 1, 1}, scalar(1), 2, 1, 2, 5), 5, 1, {1, 1, 6, 19, 44}},
  });
}

TEST(CondVarFilter, NonFiniteValuesPropagate) {
  const double inf = INFINITY;
  KernelResult r = callKernel("condVarFilter", 1, condVarInputs(column({inf, 1, 1}), c3, scalar(1), 1, 1, 1, 3));
  ASSERT_FALSE(r.failed) << r.error;
  expectMatrix(r.outputs[0], 3, 1, {1, inf, inf}, "infinite lag");
}

std::vector<Matrix> good() { return condVarInputs(five, c3, scalar(2), 1, 1, 1, 4); }
std::vector<Matrix> with(size_t index, Matrix value) { return withInput(good(), index, std::move(value)); }
std::vector<Matrix> firstN(size_t n) { return firstInputs(good(), n); }

TEST(CondVarFilter, CountMessages) {
  expectRefusals("condVarFilter", {
      {"eight inputs", 1, firstN(8), "Seven inputs required."},
      {"no input", 1, {}, "Seven inputs required."},
      {"two outputs", 2, good(), "One output required."},
      {"no output", 0, good(), "One output required."},
      {"both counts wrong", 2, firstN(6), "Seven inputs required."},
  });
}

TEST(CondVarFilter, IntegerInputsOutsideTheIntRange) {
  expectRefusals("condVarFilter", {
      {"infinite p", 1, with(3, scalar(INFINITY)), "p must be finite (it is inf)."},
      {"NaN q", 1, with(4, scalar(NAN)), "q must be finite (it is nan)."},
      {"presampleLength 2^31", 1, with(5, scalar(2147483648.0)),
       "presampleLength (2147483648) lies outside the 32-bit integer range."},
      {"seriesEnd -2^31-1", 1, with(6, scalar(-2147483649.0)), "seriesEnd (-2147483649) lies outside the 32-bit integer range."},
  });
  // The largest magnitudes that truncate into the range are read, not refused
  // (a seriesEnd below presampleLength computes nothing).
  KernelResult r = callKernel("condVarFilter", 1, with(6, scalar(-2147483648.9)));
  ASSERT_FALSE(r.failed) << r.error;
  expectMatrix(r.outputs[0], 5, 1, {2, 0, 0, 0, 0}, "seriesEnd -2^31");
}

TEST(CondVarFilter, ContractRefusals) {
  expectRefusals("condVarFilter", {
      {"p above presampleLength", 1, with(3, scalar(2)), "p (2) must not exceed presampleLength (1)."},
      {"q above presampleLength", 1, with(4, scalar(2)), "q (2) must not exceed presampleLength (1)."},
      {"negative presampleLength", 1, with(5, scalar(-1)), "presampleLength (-1) must not be negative."},
      {"presampleLength beyond the output", 1, condVarInputs(five, c3, scalar(2), 1, 1, 6, 6),
       "presampleLength (6) must not exceed the 5 elements of the output."},
      {"seriesEnd beyond the output", 1, with(6, scalar(6)),
       "seriesEnd (6) must not exceed the 5 elements of the output."},
      {"short coefficientVector", 1, with(1, column({0.25, 0.5})),
       "coefficientVector holds 2 elements, fewer than the 3 that the recursion reads."},
      {"empty back-cast input", 1, with(2, empty()), "The back-cast input holds 0 elements, fewer than the 1 that the recursion reads."},
      {"sparse series", 1, with(0, asSparse(column({1, 0, 0, 0, 5}))), "e must be a full double matrix: the recursion reads 3 elements of it, and it is sparse."},
  });
}

// What the recursion does not read is not examined.
TEST(CondVarFilter, UnreadInputsAreNotExamined) {
  expectValues("condVarFilter", {
      {"orders above m when nothing is computed", condVarInputs(five, {}, scalar(2), 9, 9, 2, 2), 5, 1,
       {2, 2, 0, 0, 0}},
      {"no back-cast when m = 0", condVarInputs(five, {0.5}, empty(), 0, 0, 0, 2), 5, 1, {0.5, 0.5, 0, 0, 0}},
      {"sparse series without lags", condVarInputs(asSparse(column({1, 0, 3})), {0.5}, scalar(1), 0, 0, 1, 3), 3, 1,
       {1, 0.5, 0.5}},
  });
}

} // namespace
