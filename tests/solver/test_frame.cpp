// Frame of the solver: validity of triples and vectors, the assertion sites and
// what a failed assertion prints and stores.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sparseVellInternal.h"
#include "testUtil.h"

namespace {

// Checks the solver's input validation and its failure reporting. Tables of small triples and
// vectors go to the validity functions, which answer 1 or 0, and a table of site numbers goes to
// the two lookups that give a violation code and its text. The checkAssertion tests then join
// these: standard output is captured around the calls, and both the printed lines and the stored
// return code are compared. The last test reads process-wide settings that other code can change.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// mati holds numRows + 1 row starts, and the element count is mati[numRows] - mati[0]. matj and
// mata may hold more elements than that, which lets a case place bad values beyond the count.
struct TripleCase {
    const char *name;
    int numRows;
    std::vector<int> mati;
    std::vector<int> matj;
    std::vector<double> mata;
    int expected;
};

TEST(ValidCSRMatrix, Rules) {
    // Only the outer row starts set the count: {1, 4, 2, 5} gives 5 - 1 = 4 and passes although it
    // falls in between, while {3, 2, 2} gives -1 and fails. A zero row start fails even where the
    // count is not negative, as in {1, 0, 2}. No width is passed, so a column has no upper bound
    // to break.
    const TripleCase cases[] = {
        {"empty rows", 3, {1, 1, 1, 1}, {0}, {0.0}, 1},
        {"falling and rising row starts", 3, {1, 4, 2, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}, 1},
        {"column zero", 2, {1, 2, 3}, {1, 0}, {1, 2}, 0},
        {"column beyond any width", 1, {1, 2}, {1000000}, {1}, 1},
        {"NaN within the count", 1, {1, 3}, {1, 2}, {1, nan}, 0},
        {"infinity within the count", 1, {1, 2}, {1}, {-inf}, 0},
        {"NaN beyond the count", 1, {1, 2}, {1, 1}, {1, nan}, 1},
        {"bad column beyond the count", 1, {1, 2}, {1, -5}, {1, 1}, 1},
        {"negative count", 2, {3, 2, 2}, {1, 1}, {1, 1}, 0},
        {"zero inner row start", 2, {1, 0, 2}, {1}, {1}, 0},
        {"zero first row start", 1, {0, 1}, {1}, {1}, 0},
        {"no rows, start 1", 0, {1}, {}, {}, 1},
        {"no rows, start 0", 0, {0}, {}, {}, 0},
    };
    for (const TripleCase &c : cases) {
        std::vector<int> mati = c.mati, matj = c.matj;
        std::vector<double> mata = c.mata;
        // The extra element gives the empty vectors real storage to point at. Its column 0 would
        // be invalid if read, so reading one element past the count would turn an expected 1 into
        // 0.
        matj.push_back(0);
        mata.push_back(0.0);
        EXPECT_EQ(c.expected, validCSRMatrix(c.numRows, mata.data(), matj.data(), mati.data()))
            << c.name;
    }
}

TEST(ValidCSRMatrix, NegativeRowCountReadsNothing) {
    // With null arrays, the 0 has to come from the row count alone.
    EXPECT_EQ(0, validCSRMatrix(-1, nullptr, nullptr, nullptr));
}

TEST(ValidVector, Rules) {
    std::vector<double> finite = {0.0, -1e300, 5.0}, withInf = {1.0, inf}, withNan = {nan};
    // A length of zero or less counts as valid, and the null pointer must not be read.
    EXPECT_EQ(1, validVector(0, nullptr));
    EXPECT_EQ(1, validVector(-3, nullptr));
    EXPECT_EQ(1, validVector(3, finite.data()));
    EXPECT_EQ(0, validVector(2, withInf.data()));
    EXPECT_EQ(0, validVector(1, withNan.data()));
    EXPECT_EQ(1, validVector(1, withInf.data()));  // only the first element is read
}

struct SiteCase {
    int lineNo;
    int code;
    const char *text;
};

TEST(SiteTable, CodesAndTexts) {
    const char *pre = "sparseQuor_PRECONDITIONS_VIOLATED";
    const char *postAR = "autoRegression_POSTCONDITIONS_VIOLATED";
    const char *preAug = "augmentQmatWithInvariantSpaceVectors_PRECONDITIONS_VIOLATED";
    const char *postAug = "augmentQmatWithInvariantSpaceVectors_POSTCONDITIONS_VIOLATED";
    const char *small = "maxNumberOfHElementsTooSmall";
    // Many sites share a code, but the code does not fix the text: 4001 and 3224 both give 2004
    // with different messages. The two lookups are therefore checked separately.
    const SiteCase cases[] = {
        {2781, 2001, pre}, {2792, 2001, pre}, {2800, 2001, pre}, {2809, 2001, pre},
        {2818, 2001, pre}, {2826, 2001, pre}, {2838, 2001, pre}, {2848, 2001, pre},
        {2857, 2001, pre}, {3246, 2000, "STACKED_SYSTEM_NOT_FULL_RANK"},
        {1430, 2007, small}, {1540, 2007, small},
        {3265, 2006, "annihilateRows_POSTCONDITIONS_VIOLATED"},
        {3084, 2002, postAR}, {3092, 2002, postAR}, {3100, 2002, postAR},
        {3108, 2002, postAR}, {3143, 2002, postAR}, {3155, 2003, preAug},
        {3164, 2003, preAug}, {3224, 2004, postAug}, {2117, 2007, small},
        {2180, 2008, "transitionMatrixTooSmall"}, {3208, 2004, postAug},
        {4001, 2004, "unable to compute eigenvalues using ARPACK"},
        {1001, 2009, "Blanchard-Kahn fails:  too few large roots"},
        {1002, 2010, "Blanchard-Kahn fails:  too many large roots"},
        {3172, 2004, postAug}, {3180, 2004, postAug}, {3188, 2004, postAug},
        // numbers outside the table, among them printed line numbers of real sites
        {0, -1, "unknown assertion violation"}, {-1, -1, "unknown assertion violation"},
        {291, -1, "unknown assertion violation"}, {2005, -1, "unknown assertion violation"},
    };
    for (const SiteCase &c : cases) {
        EXPECT_EQ(c.code, lineNumberToViolation(c.lineNo)) << c.lineNo;
        // Compares characters; EXPECT_EQ on C strings would compare pointers.
        EXPECT_STREQ(c.text, lineNumberToString(c.lineNo)) << c.lineNo;
    }
}

TEST(CheckAssertion, HoldingConditionIsSilentAndKeepsCode) {
    // Starts from a non-zero code so that a reset to 0 would be noticed.
    int returnCode = 2009;
    testutil::beginCapture();
    checkAssertion(1, 291, 2826, &returnCode);
    EXPECT_EQ("", testutil::endCapture());
    EXPECT_EQ(2009, returnCode);
}

TEST(CheckAssertion, FailurePrintsThreeLinesWithPrintedLine) {
    int returnCode = 0;
    testutil::beginCapture();
    // The second argument is only printed, here as 291; the third, 2826, selects the text and code
    // 2001.
    checkAssertion(0, 291, 2826, &returnCode);
    std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
    std::vector<std::string> expected = {"sparseVell:291: failed assertion",
                                         "sparseQuor_PRECONDITIONS_VIOLATED",
                                         "violation number=2001"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(2001, returnCode);
}

TEST(CheckAssertion, LastFailingSiteLeavesItsCode) {
    // a site raised in two places prints the line of the place that raised it
    int returnCode = 0;
    testutil::beginCapture();
    checkAssertion(0, 1315, 1001, &returnCode);
    // This condition holds, so it adds no lines and leaves 2009 in place until the next failure
    // overwrites it with 2007.
    checkAssertion(1, 1316, 1002, &returnCode);
    checkAssertion(0, 1288, 1430, &returnCode);
    std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
    std::vector<std::string> expected = {
        "sparseVell:1315: failed assertion", "Blanchard-Kahn fails:  too few large roots",
        "violation number=2009",             "sparseVell:1288: failed assertion",
        "maxNumberOfHElementsTooSmall",      "violation number=2007"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(2007, returnCode);
}

// Holds only if nothing run earlier in the same process has left these globals changed.
TEST(Settings, ZeroAtLoad) {
    EXPECT_EQ(0.0, ZERO_TOLERANCE);
    EXPECT_EQ(0.0, ZERO_TOL1);
    EXPECT_EQ(0, USEARPACK);
    EXPECT_EQ(0, TESTBLANCHARDKAHN);
    EXPECT_EQ(0, qr_count);
    EXPECT_EQ(0.0, time_autoregression);
}

}  // namespace
