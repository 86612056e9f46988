// twoSeriesVarFilter and powerVarFilter through the host: recursion values, output
// shapes, count handling and refusal of calls that would leave the host's arrays.
#include "kernelCall.h"

namespace {

// Inputs in call order: a, b, coefficientVector, backcast, p, o, q, presampleLength, seriesEnd.
std::vector<Matrix> twoInputs(Matrix a, Matrix b, std::vector<double> c, Matrix backcast, double p, double o,
                              double q, double m, double T) {
  return {std::move(a), std::move(b), column(std::move(c)), std::move(backcast), scalar(p), scalar(o),
          scalar(q),    scalar(m),    scalar(T)};
}
// Inputs in call order: a, b, coefficientVector, d, v, (not read), p, o, q,
// presampleLength, seriesEnd, backcast.
std::vector<Matrix> powerInputs(Matrix a, Matrix b, std::vector<double> c, double d, double v, double p, double o,
                                double q, double m, double T, double backcast) {
  return {std::move(a), std::move(b), column(std::move(c)), scalar(d), scalar(v), empty(),
          scalar(p),    scalar(o),    scalar(q),            scalar(m), scalar(T), scalar(backcast)};
}

const Matrix a3 = column({1, 2, 3}), b3 = column({4, 5, 6});

TEST(TwoSeriesVarFilter, Values) {
  expectValues("twoSeriesVarFilter", {
      {"one lag each", twoInputs(a3, b3, {1, 0.5, 0.25, 0.5}, scalar(2), 1, 1, 1, 1, 3), 3, 1, {2, 3.5, 5}},
      // With o = 0, b is not read (here it is empty) and the output lags start at c[1+p].
      {"no lags of b", twoInputs(a3, empty(), {1, 0.5, 0.25}, scalar(2), 1, 0, 1, 1, 3), 3, 1, {2, 2, 2.5}},
      // The driving series enter unchanged, negative values included.
      {"linear in a and b", twoInputs(column({-1, -2, 0}), column({3, -4, 0}), {0, 1, 1}, scalar(0), 1, 1, 0, 1, 3), 3,
       1, {0, 2, -6}},
      {"shape of a", twoInputs(shaped(1, 3, {1, 2, 3}), b3, {0, 1}, scalar(9), 1, 0, 0, 1, 3), 1, 3, {9, 1, 2}},
      // Negative p and o are empty blocks: the output lag's coefficient is c[1]
      // (s[1] = 1 + 0.5 * 4), whichever order is negative.
      {"negative p and o before q", twoInputs(a3, b3, {1, 0.5}, scalar(4), -1, -2, 1, 1, 3), 3, 1, {4, 3, 2.5}},
      {"negative o before q", twoInputs(a3, b3, {1, 0.25, 0.5}, scalar(4), 1, -1, 1, 1, 3), 3, 1, {4, 3.25, 3.125}},
  });
}

TEST(PowerVarFilter, Values) {
  expectValues("powerVarFilter", {
      {"squares", powerInputs(column({3}), column({4}), {0, 1, 1, 0}, 2, 2, 1, 1, 1, 1, 2, 7), 2, 1, {7, 5}},
      // d = v = 1 is the linear recursion, as a seriesEnd x 1 column.
      {"linear", powerInputs(a3, b3, {1, 0.5, 0.25, 0.5}, 1, 1, 1, 1, 1, 1, 3, 2), 3, 1, {2, 3.5, 5}},
      {"shorter than the series", powerInputs(shaped(2, 2, {1, 2, 3, 4}), b3, {1, 0.5, 0.25, 0.5}, 1, 1, 1, 1, 1, 1,
                                              2, 2), 2, 1, {2, 3.5}},
      {"empty", powerInputs(a3, b3, {}, 2, 2, 1, 1, 1, 0, 0, 7), 0, 1, {}},
      {"all pre-sample", powerInputs(a3, b3, {}, 2, 2, 1, 1, 1, 3, 3, 7), 3, 1, {7, 7, 7}},
      // The lagged output is a finished value: 7 then sqrt(0 + 1 * 7^2) = 7 again,
      // and a negative base to the power 0.5 gives NaN, which carries on.
      {"output lag", powerInputs(a3, b3, {0, 0, 0, 1}, 2, 2, 1, 1, 1, 1, 3, 7), 3, 1, {7, 7, 7}},
      {"negative sum", powerInputs(a3, b3, {-1}, 1, 2, 0, 0, 0, 0, 2, 0), 2, 1, {NAN, NAN}},
      // Negative p and o are empty blocks: the output lag's coefficient is c[1]
      // (s[1] = 1 + 0.5 * 4 with d = v = 1), whichever order is negative.
      {"negative p and o before q", powerInputs(a3, b3, {1, 0.5}, 1, 1, -1, -2, 1, 1, 3, 4), 3, 1, {4, 3, 2.5}},
      {"negative o before q", powerInputs(a3, b3, {1, 0.25, 0.5}, 1, 1, 1, -1, 1, 1, 3, 4), 3, 1, {4, 3.25, 3.125}},
  });
}

TEST(PowerVarFilter, StoresOnlyTheFirstOutputAndReadsTwelveInputs) {
  std::vector<Matrix> in = powerInputs(column({3}), column({4}), {0, 1, 1, 0}, 2, 2, 1, 1, 1, 1, 2, 7);
  in.push_back(scalar(NAN)); // a thirteenth input is not read
  for (int nlhs : {0, 1, 2}) {
    KernelResult r = callKernel("powerVarFilter", nlhs, in);
    ASSERT_FALSE(r.failed) << r.error;
    expectMatrix(r.outputs[0], 2, 1, {7, 5}, "nlhs " + std::to_string(nlhs));
    for (size_t i = 1; i < r.stored.size(); ++i) EXPECT_FALSE(r.stored[i]) << "slot " << i << " stored";
  }
}

TEST(TwoSeriesVarFilter, CountMessages) {
  std::vector<Matrix> nine = twoInputs(a3, b3, {1, 0.5, 0.25, 0.5}, scalar(2), 1, 1, 1, 1, 3);
  std::vector<Matrix> eight = nine;
  eight.pop_back();
  std::vector<Matrix> eleven = powerInputs(column({3}), column({4}), {0, 1, 1, 0}, 2, 2, 1, 1, 1, 1, 2, 7);
  eleven.pop_back();
  expectRefusals("twoSeriesVarFilter", {
      {"eight inputs", 1, eight, "Nine inputs required."},
      {"no output", 0, nine, "One output required."},
      {"two outputs", 2, nine, "One output required."},
  });
  expectRefusals("powerVarFilter", {
      {"eleven inputs", 1, eleven, "At least twelve inputs required."},
      {"no input", 0, {}, "At least twelve inputs required."},
  });
}

TEST(TwoSeriesVarFilter, ContractRefusals) {
  std::vector<Matrix> emptyBackcast = twoInputs(a3, b3, {1, 0.5, 0.25, 0.5}, empty(), 1, 1, 1, 1, 3);
  expectRefusals("twoSeriesVarFilter", {
      {"o above presampleLength", 1, twoInputs(a3, b3, {1, 0, 0, 0}, scalar(2), 0, 2, 0, 1, 3),
       "o (2) must not exceed presampleLength (1)."},
      {"presampleLength beyond the output", 1, twoInputs(a3, b3, {1}, scalar(2), 0, 0, 0, 4, 4),
       "presampleLength (4) must not exceed the 3 elements of the output."},
      {"seriesEnd beyond the output", 1, twoInputs(a3, b3, {1}, scalar(2), 0, 0, 0, 1, 4),
       "seriesEnd (4) must not exceed the 3 elements of the output."},
      // b is read at lags through seriesEnd-2.
      {"short b", 1, twoInputs(a3, column({4}), {1, 0, 1}, scalar(2), 0, 1, 0, 1, 3),
       "b holds 1 element, fewer than the 2 that the recursion reads."},
      {"short coefficientVector", 1, twoInputs(a3, b3, {1, 0.5, 0.25}, scalar(2), 1, 1, 1, 1, 3),
       "coefficientVector holds 3 elements, fewer than the 4 that the recursion reads."},
      {"empty back-cast input", 1, emptyBackcast, "The back-cast input holds 0 elements, fewer than the 1 that the recursion reads."},
  });
  std::vector<Matrix> noD = powerInputs(a3, b3, {0, 1}, 2, 2, 1, 0, 0, 1, 3, 7);
  noD[3] = empty();
  std::vector<Matrix> noV = powerInputs(a3, b3, {0}, 2, 2, 0, 0, 0, 1, 3, 7);
  noV[4] = empty();
  std::vector<Matrix> noBackcast = powerInputs(a3, b3, {0}, 2, 2, 0, 0, 0, 1, 3, 7);
  noBackcast[11] = empty();
  expectRefusals("powerVarFilter", {
      {"presampleLength beyond seriesEnd", 1, powerInputs(a3, b3, {0}, 2, 2, 0, 0, 0, 3, 2, 7),
       "presampleLength (3) must not exceed seriesEnd (2)."},
      {"negative seriesEnd", 1, powerInputs(a3, b3, {0}, 2, 2, 0, 0, 0, 0, -1, 7),
       "presampleLength (0) must not exceed seriesEnd (-1)."},
      {"negative presampleLength", 1, powerInputs(a3, b3, {0}, 2, 2, 0, 0, 0, -1, 3, 7),
       "presampleLength (-1) must not be negative."},
      {"q above presampleLength", 1, powerInputs(a3, b3, {0, 1, 1}, 2, 2, 0, 0, 2, 1, 3, 7),
       "q (2) must not exceed presampleLength (1)."},
      // The output's length is seriesEnd, so the driving series are checked on their own.
      {"short a", 1, powerInputs(a3, b3, {0, 1}, 2, 2, 1, 0, 0, 1, 5, 7), "a holds 3 elements, fewer than the 4 that the recursion reads."},
      {"short b", 1, powerInputs(a3, column({1, 2}), {0, 1}, 2, 2, 0, 1, 0, 1, 4, 7),
       "b holds 2 elements, fewer than the 3 that the recursion reads."},
      {"short coefficientVector", 1, powerInputs(a3, b3, {0, 1, 1}, 2, 2, 1, 1, 1, 1, 3, 7),
       "coefficientVector holds 3 elements, fewer than the 4 that the recursion reads."},
      {"empty d", 1, noD, "The exponent d holds 0 elements, fewer than the 1 that the recursion reads."},
      {"empty v", 1, noV, "The exponent v holds 0 elements, fewer than the 1 that the recursion reads."},
      {"empty back-cast input", 1, noBackcast, "The back-cast input holds 0 elements, fewer than the 1 that the recursion reads."},
      {"infinite seriesEnd", 1, powerInputs(a3, b3, {0}, 2, 2, 0, 0, 0, 0, INFINITY, 7), "seriesEnd must be finite (it is inf)."},
  });
}

} // namespace
