// lowerTriStack and lowerTriUnstack through the host: copying order, shapes, the
// elements left unread, count and shape messages.
#include "kernelCall.h"

namespace {

TEST(LowerTri, Stack) {
  // Rows (1, 2, 3), (4, 5, 6), (7, 8, 9), column-major; NaN above the diagonal would
  // show in the result if the strict upper triangle were read.
  expectValues("lowerTriStack", {
      {"3 x 3", {shaped(3, 3, {1, 4, 7, 2, 5, 8, 3, 6, 9})}, 6, 1, {1, 4, 7, 5, 8, 9}},
      {"upper not read", {shaped(3, 3, {1, 4, 7, NAN, 5, 8, NAN, NAN, 9})}, 6, 1, {1, 4, 7, 5, 8, 9}},
      {"1 x 1", {scalar(-2.5)}, 1, 1, {-2.5}},
      {"0 x 0", {empty()}, 0, 1, {}},
  });
}

TEST(LowerTri, Unstack) {
  const Matrix stacked = column({1, 4, 7, 5, 8, 9});
  expectValues("lowerTriUnstack", {
      {"6 elements", {stacked}, 3, 3, {1, 4, 7, 0, 5, 8, 0, 0, 9}},
      // Lengths that are not triangular: the trailing elements are not read.
      {"4 elements", {column({1, 2, 3, NAN})}, 2, 2, {1, 2, 0, 3}},
      {"2 elements", {column({1, NAN})}, 1, 1, {1}},
      {"9 elements", {column({1, 2, 3, 4, 5, 6, NAN, NAN, NAN})}, 3, 3, {1, 2, 3, 0, 4, 5, 0, 0, 6}},
      {"10 elements", {column({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, 4, 4,
       {1, 2, 3, 4, 0, 5, 6, 7, 0, 0, 8, 9, 0, 0, 0, 10}},
      {"0 x 1", {shaped(0, 1, {})}, 0, 0, {}},
  });
}

// Unstacking a stacked matrix gives its lower triangle; stacking that gives the column
// back. Every order up to 30 exercises the triangular lengths and their square roots.
TEST(LowerTri, RoundTrip) {
  for (size_t n = 1; n <= 30; ++n) {
    Matrix a = shaped(n, n, std::vector<double>(n * n));
    for (size_t i = 0; i < n * n; ++i) a.values[i] = static_cast<double>(i + 1);
    KernelResult stacked = callKernel("lowerTriStack", 1, {a});
    ASSERT_FALSE(stacked.failed) << stacked.error;
    ASSERT_EQ(stacked.outputs[0].rows, n * (n + 1) / 2);
    KernelResult unstacked = callKernel("lowerTriUnstack", 1, {stacked.outputs[0]});
    ASSERT_FALSE(unstacked.failed) << unstacked.error;
    Matrix lower = a;
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < j; ++k) lower.values[j * n + k] = 0.0;
    expectMatrix(unstacked.outputs[0], n, n, lower.values, "unstack of stack, n = " + std::to_string(n));
    KernelResult again = callKernel("lowerTriStack", 1, {unstacked.outputs[0]});
    ASSERT_FALSE(again.failed) << again.error;
    expectMatrix(again.outputs[0], n * (n + 1) / 2, 1, stacked.outputs[0].values, "stack again");
  }
}

TEST(LowerTri, Refusals) {
  const Matrix square = shaped(2, 2, {1, 2, 3, 4});
  const Matrix col = column({1, 2, 3});
  expectRefusals("lowerTriStack", {
      // The count is tested before the shape.
      {"2 inputs", 1, {shaped(2, 3, {1, 2, 3, 4, 5, 6}), square}, "One inputs required."},
      {"no input", 1, {}, "One inputs required."},
      {"0 outputs", 0, {square}, "One output required."},
      {"2 outputs", 2, {square}, "One output required."},
      {"2 x 3", 1, {shaped(2, 3, {1, 2, 3, 4, 5, 6})}, "Square Matrix required."},
      {"column", 1, {col}, "Square Matrix required."},
      // A is read as n x n doubles; a sparse one stores only its non-zero values.
      {"sparse", 1, {asSparse(shaped(2, 2, {1, 0, 0, 4}))}, "The input matrix must be a full double matrix: the copy reads 4 elements of it, and it is sparse."},
  });
  expectRefusals("lowerTriUnstack", {
      {"2 inputs", 1, {row({1, 2}), col}, "One inputs required."},
      {"0 outputs", 0, {col}, "One output required."},
      {"2 outputs", 2, {col}, "One output required."},
      {"row", 1, {row({1, 2, 3})}, "Column vector required."},
      {"0 x 0", 1, {empty()}, "Column vector required."},
      {"3 x 3", 1, {shaped(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})}, "Column vector required."},
      {"sparse", 1, {asSparse(column({1, 0, 0}))}, "The input column must be a full double matrix: the copy reads 3 elements of it, and it is sparse."},
  });
}

} // namespace
