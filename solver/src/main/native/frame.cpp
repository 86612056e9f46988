// Solver frame: module-wide settings, accumulators and counters, the validity tests
// of CSR triples and vectors, the assertion sites and the processor clock.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "sparseVellInternal.h"

// ---- module-wide settings (stored by every sparseQuor call) ----
double ZERO_TOLERANCE = 0.0;
double ZERO_TOL1 = 0.0;
int USEARPACK = 0;
int TESTBLANCHARDKAHN = 0;

// ---- module-wide processor-time accumulators (seconds) and counters ----
double time_autoregression = 0.0, time_augmentQ = 0.0;
double qr_sec = 0.0;
int qr_count = 0;
double time_constructQRDecomposition = 0.0, time_sparseMult = 0.0;
double time_extract = 0.0, time_backsolve = 0.0;
int count_constructA = 0;
double time_arpack = 0.0, time_sparseMatTimesVec = 0.0;
int count_useArpack = 0;
double time_rightMostAllZeroQ = 0.0;
int count_rightMostAllZeroQ = 0;
double time_rmazq_alloc = 0.0;
double tmpcpusec = 0.0, alloc_sec = 0.0, assert_sec = 0.0;
int alloc_count = 0, assert_count = 0;
double totcpusec = 0.0, oldcpusec = 0.0;
int count_dgees = 0;

namespace {

// Source name printed in the first line of a failed assertion.
const char *const sourceName = "sparseVell";

// One assertion site: its number, result code and text.
struct Site {
    int lineNo;
    int code;
    const char *text;
};

const char *const preSparseQuor = "sparseQuor_PRECONDITIONS_VIOLATED";
const char *const postAutoRegression = "autoRegression_POSTCONDITIONS_VIOLATED";
const char *const preAugment = "augmentQmatWithInvariantSpaceVectors_PRECONDITIONS_VIOLATED";
const char *const postAugment = "augmentQmatWithInvariantSpaceVectors_POSTCONDITIONS_VIOLATED";
const char *const tooSmall = "maxNumberOfHElementsTooSmall";

// The thirty assertion sites of the solver.
const Site sites[] = {
    {2781, 2001, preSparseQuor},
    {2792, 2001, preSparseQuor},
    {2800, 2001, preSparseQuor},
    {2809, 2001, preSparseQuor},
    {2818, 2001, preSparseQuor},
    {2826, 2001, preSparseQuor},
    {2838, 2001, preSparseQuor},
    {2848, 2001, preSparseQuor},
    {2857, 2001, preSparseQuor},
    {3246, 2000, "STACKED_SYSTEM_NOT_FULL_RANK"},
    {1430, 2007, tooSmall},
    {1540, 2007, tooSmall},
    {3265, 2006, "annihilateRows_POSTCONDITIONS_VIOLATED"},
    {3084, 2002, postAutoRegression},
    {3092, 2002, postAutoRegression},
    {3100, 2002, postAutoRegression},
    {3108, 2002, postAutoRegression},
    {3143, 2002, postAutoRegression},
    {3155, 2003, preAugment},
    {3164, 2003, preAugment},
    {3224, 2004, postAugment},
    {2117, 2007, tooSmall},
    {2180, 2008, "transitionMatrixTooSmall"},
    {3208, 2004, postAugment},
    {4001, 2004, "unable to compute eigenvalues using ARPACK"},
    {1001, 2009, "Blanchard-Kahn fails:  too few large roots"},
    {1002, 2010, "Blanchard-Kahn fails:  too many large roots"},
    {3172, 2004, postAugment},
    {3180, 2004, postAugment},
    {3188, 2004, postAugment},
};

// The site with number lineNo, or nullptr.
const Site *findSite(int lineNo) {
    for (const Site &s : sites)
        if (s.lineNo == lineNo) return &s;
    return nullptr;
}

}  // namespace

// 1 when the triple of numRows rows has positive row starts, a non-negative count
// and positive columns and finite values in its first count elements.
int validCSRMatrix(int numRows, double *mata, int *matj, int *mati) {
    if (numRows < 0) return 0;
    int valid = 1;
    long long count = (long long)mati[numRows] - mati[0];  // any two starts differ within a long long
    if (mati[numRows] < 1 || mati[0] < 1) valid = 0;
    if (count < 0) valid = 0;
    for (int k = 0; k < numRows; k++)
        if (mati[k] < 1) valid = 0;
    for (long long k = 0; k < count; k++) {
        if (matj[k] < 1) valid = 0;
        if (!std::isfinite(mata[k])) valid = 0;
    }
    return valid;
}

// 1 when each of the numRows doubles is finite.
int validVector(int numRows, double *vec) {
    int valid = 1;
    for (int k = 0; k < numRows; k++)
        if (!std::isfinite(vec[k])) valid = 0;
    return valid;
}

// Result code of assertion site lineNo, -1 for an unknown site.
int lineNumberToViolation(int lineNo) {
    const Site *s = findSite(lineNo);
    return s ? s->code : -1;
}

// Text of assertion site lineNo.
const char *lineNumberToString(int lineNo) {
    const Site *s = findSite(lineNo);
    return s ? s->text : "unknown assertion violation";
}

// On a false condition: report site lineNo at printedLine and store its code.
void checkAssertion(int condition, int printedLine, int lineNo, int *returnCode) {
    if (condition) return;
    printf("%s:%u: failed assertion\n", sourceName, (unsigned)printedLine);
    printf("%s\n", lineNumberToString(lineNo));
    *returnCode = lineNumberToViolation(lineNo);
    printf("violation number=%d\n", *returnCode);
}

// Processor seconds since the process started.
double cpuSeconds() {
    return clock() / 1000000.0;
}

// One line naming the refused argument and its value.
void reportOutOfBounds(const char *function, const char *argument, long long value) {
    printf("%s:  %s %lld is out of bounds\n", function, argument, value);
}
