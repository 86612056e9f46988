// Printers of dense and sparse matrices, and dense row deletion.
#include <cmath>
#include <cstdint>
#include <limits>

#include <sys/mman.h>

#include "sparseVell.h"
#include "testUtil.h"

using testutil::beginCapture;
using testutil::endCapture;
using testutil::splitLines;

namespace {

// Sits in the unnamed namespace, so within it the name hides the maths library's nan function.
// Comparisons such as > with a NaN are false, which is why both a NaN element and a NaN tolerance
// are expected to suppress output.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Cases with zero rows or columns still carry one element, so data() points at real storage while
// the expected output is empty.
struct DenseCase {
    const char *name;
    int nrows, ncols;
    // Element (i, j) is at i + j * nrows: with two rows, {1, 2, 3, 4} has 3 at row 0, column 1.
    std::vector<double> matrix;  // column-major
    bool nonZero;                // cPrintMatrixNonZero instead of cPrintMatrix
    // Read only when nonZero is set; the other cases hold 0.0 as filler.
    double zerotol;
    std::vector<std::string> lines;
};

TEST(Printers, DenseMatricesPrintRowByRowThroughColumnMajorStorage) {
    // In the strict case 0.5 equals the tolerance and is left out, while -0.6 is printed because
    // its magnitude counts. In fixed notation 1e-7 still gets a line, as 0.000000.
    const DenseCase cases[] = {
        {"2x2 column-major", 2, 2, {1, 2, 3, 4}, false, 0.0,
         {"[0] [0] 1.000000", "[0] [1] 3.000000", "[1] [0] 2.000000", "[1] [1] 4.000000"}},
        {"2x3 fixed notation", 2, 3, {1.5, -2, 0, 1e-7, 123.456789, 0}, false, 0.0,
         {"[0] [0] 1.500000", "[0] [1] 0.000000", "[0] [2] 123.456789", "[1] [0] -2.000000",
          "[1] [1] 0.000000", "[1] [2] 0.000000"}},
        {"no rows", 0, 3, {1}, false, 0.0, {}},
        {"no columns", 3, 0, {1}, false, 0.0, {}},
        {"tolerance is strict", 2, 2, {0.5, -0.6, 0.0, 0.7}, true, 0.5,
         {"[1] [0] -0.600000", "[1] [1] 0.700000"}},
        {"NaN element never printed", 1, 3, {nan, 2, 0}, true, 0.0, {"[0] [1] 2.000000"}},
        {"NaN tolerance prints nothing", 1, 2, {5, -5}, true, nan, {}},
    };
    for (const DenseCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> m = c.matrix;
        beginCapture();
        if (c.nonZero)
            cPrintMatrixNonZero(c.nrows, c.ncols, m.data(), c.zerotol);
        else
            cPrintMatrix(c.nrows, c.ncols, m.data());
        // Comparing the whole list makes a surplus, missing or reordered line fail, and an empty
        // list demands silence.
        EXPECT_EQ(splitLines(endCapture()), c.lines);
    }
}

// Compressed rows with 1-based indices: row i occupies positions ai[i-1] to ai[i]-1, so ai has
// rows + 1 entries and the element count is ai[rows] - ai[0].
struct SparseCase {
    const char *name;
    int rows;
    std::vector<double> a;
    std::vector<int> aj, ai;
    std::vector<std::string> lines;
};

TEST(Printers, SparsePrintsCountThenStoredElements) {
    // With ai = {1, 1, 3}, row 1 is empty and row 2 owns positions 1 and 2. The count is 3 - 1 =
    // 2, since a stored zero is counted and printed like any other element.
    const SparseCase cases[] = {
        {"no rows", 0, {0}, {0}, {1}, {"matrix has 0 non zero element/s"}},
        {"empty row, stored zero", 2, {0.0, 7.5}, {2, 5}, {1, 1, 3},
         {"matrix has 2 non zero element/s", "row=2,col=2,val=0.000000",
          "row=2,col=5,val=7.500000"}},
        {"unsorted columns kept as stored", 2, {1, -2, 3}, {3, 1, 2}, {1, 3, 4},
         {"matrix has 3 non zero element/s", "row=1,col=3,val=1.000000",
          "row=1,col=1,val=-2.000000", "row=2,col=2,val=3.000000"}},
        {"all rows empty", 3, {0}, {0}, {1, 1, 1, 1}, {"matrix has 0 non zero element/s"}},
    };
    for (const SparseCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a = c.a;
        std::vector<int> aj = c.aj, ai = c.ai;
        beginCapture();
        cPrintSparse(c.rows, a.data(), aj.data(), ai.data());
        EXPECT_EQ(splitLines(endCapture()), c.lines);
    }
}

struct DeleteCase {
    const char *name;
    // targetRow counts from 1, so 0 and nrows + 1 are the nearest values refused.
    int targetRow, nrows, ncols;
    // Both vectors cover the full original storage, because deletion shifts rows without shrinking
    // or clearing the array.
    std::vector<double> before, after;  // row-major storage
    int result;
    std::vector<std::string> lines;
};

TEST(DeleteRow, MovesLaterRowsUpOrRefusesOutOfRange) {
    const std::vector<double> m32 = {1, 2, 3, 4, 5, 6};
    const std::vector<double> m34 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Removing row 1 of the 4 x 3 matrix moves nine doubles from index 3 to index 0. Source and
    // destination share indices 3 to 8, so a copy in the wrong order would corrupt later rows.
    const DeleteCase cases[] = {
        {"first row, last row duplicated", 1, 3, 2, m32, {3, 4, 5, 6, 5, 6}, 0, {}},
        {"middle row", 2, 3, 2, m32, {1, 2, 5, 6, 5, 6}, 0, {}},
        {"last row: nothing moves", 3, 3, 4, m34, m34, 0, {}},
        {"first of four rows, overlapping copy", 1, 4, 3, m34,
         {4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 11, 12}, 0, {}},
        {"no columns", 2, 3, 0, m32, m32, 0, {}},
        {"row 0", 0, 3, 2, m32, m32, -1, {"deleteRow:  target row 0 is out of bounds"}},
        {"row past the end", 4, 3, 2, m32, m32, -1,
         {"deleteRow:  target row 4 is out of bounds"}},
        {"negative row", -2, 3, 2, m32, m32, -1,
         {"deleteRow:  target row -2 is out of bounds"}},
        {"no rows", 1, 0, 2, m32, m32, -1, {"deleteRow:  target row 1 is out of bounds"}},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> m = c.before;
        beginCapture();
        int result = deleteRow(c.targetRow, m.data(), c.nrows, c.ncols);
        EXPECT_EQ(splitLines(endCapture()), c.lines);
        EXPECT_EQ(result, c.result);
        // Checked for refused calls too, where the matrix must come back unchanged.
        EXPECT_EQ(m, c.after);
    }
}

// Zero-filled room for count doubles whose pages stay untouched until written: an
// anonymous mapping, with huge pages asked for, so that reading it maps few pages of
// zeros. data is null when the machine refuses the room.
struct UntouchedDoubles {
    double *data = nullptr;
    // Kept because munmap needs the length again.
    std::size_t bytes;
    explicit UntouchedDoubles(std::size_t count) : bytes(count * sizeof(double)) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // A failed mmap returns MAP_FAILED, which is not a null pointer, so it is tested here and
        // data stays null for the callers and the destructor.
        if (p == MAP_FAILED) return;
        // Only a hint, so its result is ignored: without huge pages the contents are the same.
        madvise(p, bytes, MADV_HUGEPAGE);
        data = static_cast<double *>(p);
    }
    ~UntouchedDoubles() {
        if (data != nullptr) munmap(data, bytes);
    }
};

#if defined(__SANITIZE_ADDRESS__)
// The two tests of the preprocessor are nested below because a compiler lacking __has_feature
// could not parse its call in the same condition as the defined check.
constexpr bool checkedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool checkedBuild = true;
#else
constexpr bool checkedBuild = false;
#endif
#else
constexpr bool checkedBuild = false;
#endif

const int half = 1 << 30;                             // 2^30
// The cast comes before the product, since 2 * half does not fit in a 32-bit int. The total equals
// (half + 2) * 2, exactly the matrix of the row deletion test.
const std::size_t beyondInt = 2 * (std::size_t)half + 4;  // 2^31 + 4 doubles, 16 GiB

// Matrices of more than 2^31 elements: an offset formed as an int product once wrapped
// and read or wrote before the array.
TEST(Printers, OffsetsPastTheIntRangeReachTheirElements) {
    if (sizeof(void *) < 8) GTEST_SKIP() << "a 32-bit build cannot hold 2^31 doubles";
    if (checkedBuild) GTEST_SKIP() << "2^31 instrumented reads take too long in the checked build";
    UntouchedDoubles m(beyondInt);
    if (m.data == nullptr) GTEST_SKIP() << "the machine refuses 16 GiB of untouched room";
    // 2 x (2^30 + 1) column-major: element (1, 2^30) lies at 2^31 + 1
    m.data[(std::size_t)1 + 2 * (std::size_t)half] = 7.0;
    beginCapture();
    // The offset 1 + 2 * 2^30 would wrap to -2147483647 in a 32-bit int. With tolerance 0 the
    // untouched zeros print nothing, so one line is expected from a scan of all the elements.
    cPrintMatrixNonZero(2, half + 1, m.data, 0.0);
    EXPECT_EQ(splitLines(endCapture()), std::vector<std::string>{"[1] [1073741824] 7.000000"});
}

TEST(DeleteRow, OffsetsPastTheIntRangeReachTheirRows) {
    if (sizeof(void *) < 8) GTEST_SKIP() << "a 32-bit build cannot hold 2^31 doubles";
    // No skip for the checked build here: only one row of two doubles has to move.
    UntouchedDoubles m(beyondInt);
    if (m.data == nullptr) GTEST_SKIP() << "the machine refuses 16 GiB of untouched room";
    // (2^30 + 2) x 2 row-major: removing row 2^30 + 1 moves the last row, at 2^31 + 2,
    // up to 2^31
    m.data[beyondInt - 2] = 5.0;
    m.data[beyondInt - 1] = 6.0;
    // Row half + 1, counted from 1, starts at half * 2 = 2^31, which is beyondInt - 4. These
    // places held zeros before, so finding 5 and 6 there shows that the move reached them.
    EXPECT_EQ(deleteRow(half + 1, m.data, half + 2, 2), 0);
    EXPECT_EQ(m.data[beyondInt - 4], 5.0);
    EXPECT_EQ(m.data[beyondInt - 3], 6.0);
    EXPECT_EQ(m.data[beyondInt - 2], 5.0);  // the last row's storage keeps its values
}

}  // namespace
