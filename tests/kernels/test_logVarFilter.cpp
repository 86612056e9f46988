// logVarFilter and logVarFilterShift through the host: recursion values, the block
// layout, count messages and refusal of calls that would leave the host's arrays.
#include "kernelCall.h"

namespace {

// Inputs in call order: e, coefficientVector, backcast, p, o, q, presampleLength, seriesEnd.
std::vector<Matrix> logInputs(Matrix e, std::vector<double> c, double b, double p, double o, double q, double m,
                              double T) {
  return {std::move(e), column(std::move(c)), scalar(b), scalar(p), scalar(o), scalar(q), scalar(m), scalar(T)};
}
// The same, then the shift series x.
std::vector<Matrix> shiftInputs(Matrix e, std::vector<double> c, double b, double p, double o, double q, double m,
                                double T, Matrix x) {
  std::vector<Matrix> in = logInputs(std::move(e), std::move(c), b, p, o, q, m, T);
  in.push_back(std::move(x));
  return in;
}

TEST(LogVarFilter, Values) {
  // Unequal blocks p = 1, o = 2, q = 1: c[1] standardised lag, c[2], c[3] absolute lags,
  // c[4] log-variance lag; b = 1 makes every pre-sample variance 1.
  const Matrix e = column({-1, 2, 0, 0});
  const double h2 = std::exp(0.1 + 0.2 * 2 + 0.3 * 2 + 0.4 * 1 + 0.5 * std::log(1.0));
  expectValues("logVarFilter", {
      {"constant only", logInputs(column({5, 5, 5}), {0}, 3, 0, 0, 0, 1, 3), 3, 1, {9, 1, 1}},
      {"negative back-cast squared", logInputs(column({5, 5, 5}), {0}, -3, 0, 0, 0, 2, 3), 3, 1, {9, 9, 1}},
      {"standardised lag", logInputs(column({2, 0}), {0, 0.5}, 2, 1, 0, 0, 1, 2), 2, 1, {4, std::exp(0.5)}},
      {"sign in first block", logInputs(column({-2, 0}), {0, 0.5}, 2, 1, 0, 0, 1, 2), 2, 1, {4, std::exp(-0.5)}},
      {"sign dropped in second block", logInputs(column({-2, 0}), {0, 0.5}, 2, 0, 1, 0, 1, 2), 2, 1,
       {4, std::exp(0.5)}},
      {"log-variance lag", logInputs(column({0, 0, 0}), {0, 0.5}, 2, 0, 0, 1, 1, 3), 3, 1,
       {4, std::exp(0.5 * std::log(4.0)), std::exp(0.5 * std::log(std::exp(0.5 * std::log(4.0))))}},
      {"unequal blocks", logInputs(e, {0.1, 0.2, 0.3, 0.4, 0.5}, 1, 1, 2, 1, 2, 3), 4, 1, {1, 1, h2, 0}},
      // Negative p and o are empty blocks: the log-variance lag's coefficient is c[1].
      {"negative p and o before q", logInputs(column({0, 0, 0}), {0.25, 0.5}, 2, -1, -2, 1, 1, 2), 3, 1,
       {4, std::exp(0.25 + 0.5 * std::log(4.0)), 0}},
      {"negative o before q", logInputs(column({0, 0, 0}), {0.25, 0.5}, 2, 0, -1, 1, 1, 2), 3, 1,
       {4, std::exp(0.25 + 0.5 * std::log(4.0)), 0}},
  });
}

TEST(LogVarFilterShift, Values) {
  const Matrix e = column({-1, 2, 0, 0});
  // As the logVarFilter case, with x[2] = 0.25 and lags divided by the variance itself
  // (both 1 here), so only the shift differs.
  const double h2 = std::exp(0.1 + 0.25 + 0.2 * 2 + 0.3 * 2 + 0.4 * 1 + 0.5 * std::log(1.0));
  expectValues("logVarFilterShift", {
      {"standardised by the variance", shiftInputs(column({2, 0}), {0, 0.5}, 2, 1, 0, 0, 1, 2, column({9, 0})), 2,
       1, {4, std::exp(0.25)}},
      {"absolute lag", shiftInputs(column({-2, 0}), {0, 0.5}, 2, 0, 1, 0, 1, 2, column({9, 0})), 2, 1,
       {4, std::exp(0.25)}},
      // Elements of x before presampleLength and from seriesEnd on are not read.
      {"shift only", shiftInputs(column({0, 0, 0, 0}), {0}, 1, 0, 0, 0, 1, 3, column({NAN, 0.5, -1})), 4, 1,
       {1, std::exp(0.5), std::exp(-1.0), 0}},
      {"short x past seriesEnd", shiftInputs(column({0, 0, 0, 0}), {0}, 1, 0, 0, 0, 1, 2, column({NAN, 2})), 4, 1,
       {1, std::exp(2.0), 0, 0}},
      {"unequal blocks", shiftInputs(e, {0.1, 0.2, 0.3, 0.4, 0.5}, 1, 1, 2, 1, 2, 3, column({0, 0, 0.25})), 4, 1,
       {1, 1, h2, 0}},
      // Negative p and o are empty blocks: the log-variance lag's coefficient is c[1].
      {"negative p and o before q", shiftInputs(column({0, 0, 0}), {0.25, 0.5}, 2, -1, -2, 1, 1, 2, column({9, 0})),
       3, 1, {4, std::exp(0.25 + 0.5 * std::log(4.0)), 0}},
      {"negative o before q", shiftInputs(column({0, 0, 0}), {0.25, 0.5}, 2, 0, -1, 1, 1, 2, column({9, 0})), 3, 1,
       {4, std::exp(0.25 + 0.5 * std::log(4.0)), 0}},
  });
}

TEST(LogVarFilter, ZeroVarianceFlowsThrough) {
  // A zero lagged variance: 0/0 in the first block gives NaN, and NaN carries on.
  KernelResult r = callKernel("logVarFilter", 1, logInputs(column({0, 1, 1}), {0, 1}, 0, 1, 0, 0, 1, 3));
  ASSERT_FALSE(r.failed) << r.error;
  expectMatrix(r.outputs[0], 3, 1, {0, NAN, NAN}, "zero back-cast");
}

TEST(LogVarFilter, CountMessages) {
  const std::vector<Matrix> log8 = logInputs(column({1, 2}), {0}, 1, 0, 0, 0, 1, 2);
  std::vector<Matrix> log7 = log8, log9 = log8;
  log7.pop_back();
  log9.push_back(column({0, 0}));
  std::vector<Matrix> shift8 = log8, shift10 = log9;
  shift10.push_back(scalar(0));
  expectRefusals("logVarFilter", {
      {"seven inputs", 1, log7, "Eight inputs required."},
      {"nine inputs", 1, log9, "Eight inputs required."},
      {"two outputs", 2, log8, "One output required."},
      {"no output", 0, log8, "One output required."},
  });
  expectRefusals("logVarFilterShift", {
      {"eight inputs", 1, shift8, "Nine inputs required."},
      {"ten inputs, no output", 0, shift10, "Nine inputs required."},
      {"two outputs", 2, log9, "One output required."},
  });
}

TEST(LogVarFilter, ContractRefusals) {
  const Matrix e = column({1, 2, 3});
  for (const char *module : {"logVarFilter", "logVarFilterShift"}) {
    auto in = [&](std::vector<double> c, double b, double p, double o, double q, double m, double T) {
      return shiftInputs(e, std::move(c), b, p, o, q, m, T, column({0, 0, 0}));
    };
    auto call = [&](std::vector<Matrix> v) {
      if (std::string(module) == "logVarFilter") v.pop_back();
      return v;
    };
    std::vector<Matrix> emptyBackcast = call(in({0}, 1, 0, 0, 0, 1, 3));
    emptyBackcast[2] = empty();
    expectRefusals(module, {
        {"o above presampleLength", 1, call(in({0, 1, 1}, 1, 0, 2, 0, 1, 3)), "o (2) must not exceed presampleLength (1)."},
        {"q above presampleLength", 1, call(in({0, 1}, 1, 0, 0, 2, 1, 3)), "q (2) must not exceed presampleLength (1)."},
        {"negative presampleLength", 1, call(in({0}, 1, 0, 0, 0, -1, 3)), "presampleLength (-1) must not be negative."},
        {"seriesEnd beyond the output", 1, call(in({0}, 1, 0, 0, 0, 1, 4)),
         "seriesEnd (4) must not exceed the 3 elements of the output."},
        {"coefficientVector short of its third block", 1, call(in({0, 1, 1, 1}, 1, 1, 1, 2, 2, 3)),
         "coefficientVector holds 4 elements, fewer than the 5 that the recursion reads."},
        {"empty back-cast input", 1, emptyBackcast,
         "The back-cast input holds 0 elements, fewer than the 1 that the recursion reads."},
    });
  }
  // The shift series is read at every computed step, through seriesEnd-1.
  expectRefusals("logVarFilterShift", {
      {"short shift series", 1, shiftInputs(e, {0}, 1, 0, 0, 0, 1, 3, column({0, 0})),
       "x holds 2 elements, fewer than the 3 that the recursion reads."},
  });
}

} // namespace
