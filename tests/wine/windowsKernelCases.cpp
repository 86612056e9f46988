// Runs every kernel module of a Windows build through our host's loader on one table of
// calls: a worked example of each module with its exact values, longer series that go
// through the powers, roots, logarithms and exponentials, and the count refusals with
// their messages. Every output double is written to a results file as its bit pattern,
// so that the x86 and x86-64 builds can be compared bit for bit.
//
// Then vectorVarFilter runs on blocks of 17.2 GB whose row offsets pass 2^31, on
// zero-filled host matrices whose pages stay untouched (not recorded: the x86 build,
// whose host refuses the blocks, skips it with the reason).
//
// Usage: windowsKernelCases <module folder> <results file>
// Exits with 0 when every module opened and every call came out as the table says.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Builds a table of calls, runs each one through a freshly opened kernel module and judges the
// outcome bit by bit. cases() supplies the table, and main opens the module of each entry, hands
// it to runCase and closes it again. runCase copies the plain Matrix inputs into host matrices,
// makes the call, writes one line to the results file, and then checks the outputs or refusal
// message, the count of live matrices and the inputs. The results file and the failure count
// travel in one Run, so a failed check is counted and the remaining cases still run.
// runLargeVectorCase comes last, works on host matrices directly and reports to stdout alone.
#define PSAPI_VERSION 2 // GetProcessMemoryInfo from kernel32
#include <windows.h>
#include <psapi.h>

#include "../kernels/largeVectorCase.h"
#include "svHost.h"

namespace {

#if defined(_WIN64)
// The suffix follows the bitness of this program, because a Windows process can load only
// libraries built for its own bitness.
const char *const moduleSuffix = ".mexw64";
#else
const char *const moduleSuffix = ".mexw32";
#endif

// A dense real matrix, column-major.
struct Matrix {
    // Nothing enforces that values holds rows * cols elements. toHost sizes the host matrix from
    // rows and cols but copies values.size() doubles, so a mismatch would copy too few or too
    // many.
    int rows = 0, cols = 0;
    std::vector<double> values;
};

// The values are listed column by column: shaped(2, 3, {1, 2, 3, 4, 5, 6}) has the columns (1, 2),
// (3, 4) and (5, 6). The count of values is not checked against rows * cols.
Matrix shaped(int rows, int cols, std::vector<double> values)
{
    Matrix a;
    a.rows = rows;
    a.cols = cols;
    a.values = std::move(values);
    return a;
}
Matrix column(std::vector<double> values)
{
    // The size is read before the move, since the order in which arguments are evaluated is not
    // fixed and a moved-from vector may already be empty.
    const int n = static_cast<int>(values.size());
    return shaped(n, 1, std::move(values));
}
Matrix scalar(double v) { return shaped(1, 1, {v}); }

// Series of n elements from a fixed integer sequence, each a multiple of 1/1024 in
// [low, low + 2), so both builds start from the same doubles exactly.
Matrix series(int n, std::uint32_t seed, double low)
{
    std::vector<double> v(n);
    std::uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by the language rules, so the sequence is the same
        // on every build. With seed 1 the first x is 1664525 + 1013904223 = 1015568748.
        x = x * 1664525u + 1013904223u;
        // The shift keeps the top 11 bits, 0 to 2047, so the added part runs from 0 to 2047/1024.
        // For x = 1015568748 it gives 484, and with low = -1 the element is -1 + 0.47265625 =
        // -0.52734375. Sum and quotient are exact in a double as long as low is itself a small
        // multiple of 1/1024, as -1, 0.5 and -0.75 are.
        v[i] = low + static_cast<double>(x >> 21) / 1024.0;
    }
    return column(std::move(v));
}
// One sequence runs through the whole matrix in column order: with 8 rows, the second column
// starts at the ninth element. The same seed and element count therefore give the same doubles in
// any shape.
Matrix seriesShaped(int rows, int cols, std::uint32_t seed, double low)
{
    Matrix a = series(rows * cols, seed, low);
    a.rows = rows;
    a.cols = cols;
    return a;
}

// One call: module, label, requested outputs, inputs; then either the exact outputs
// (none listed: the values are only recorded) or the message of the refusal.
struct Case {
    // Both the base name of the module file, to which main adds folder and suffix, and the name
    // printed in results and failures.
    const char *module;
    const char *label;
    // May be 0. runCase still offers one output slot then and expects it to be filled if the call
    // succeeds.
    int nlhs;
    std::vector<Matrix> inputs;
    // Compared by position with the outputs. An output beyond the end of this list is recorded
    // without a check, and a refused call never reaches the comparison.
    std::vector<Matrix> expected;
    // Null means that the call must succeed. Otherwise the call must be refused with exactly this
    // text, and expected is left empty.
    const char *error;
};

// Inputs of a call with count inputs: zeros, enough for any count check.
std::vector<Matrix> zeros(int count) { return std::vector<Matrix>(count, scalar(0.0)); }

// The order of entries is the order of lines in the results file, so a new entry belongs at the
// same place for both builds. Each recorded series uses a seed of its own, which keeps the inputs
// of one call from repeating each other.
std::vector<Case> cases()
{
    // Computed here rather than written as decimals. sameBits then holds the modules to the very
    // bits that this program's std::exp returns, not to a tolerance.
    const double e05 = std::exp(0.5), e025 = std::exp(0.25);
    // The condVarFilter numbers follow h[t] = 0.25 + 0.5 y[t-1]^2 + 0.25 h[t-1] from h[0] = 2:
    // h[1] = 0.25 + 0.5 + 0.5 = 1.25 and h[2] = 0.25 + 2 + 0.3125 = 2.5625. With m=3 the first
    // three values stay 2, so h[3] = 0.25 + 4.5 + 0.5 = 5.25. The last input, 4, is shorter than
    // the five rows, hence the trailing 0. In the shockFilter example u = (0, 2 - 0, 3 - 0.5 * 2)
    // = (0, 2, 2), and the second output is 4 + 4 = 8.
    std::vector<Case> k = {
        // Worked examples.
        {"condVarFilter", "example m=1", 1,
         {column({1, 2, 3, 4, 5}), column({0.25, 0.5, 0.25}), scalar(2), scalar(1), scalar(1), scalar(1), scalar(4)},
         {column({2, 1.25, 2.5625, 5.390625, 0})}, nullptr},
        {"condVarFilter", "example m=3", 1,
         {column({1, 2, 3, 4, 5}), column({0.25, 0.5, 0.25}), scalar(2), scalar(1), scalar(1), scalar(3), scalar(4)},
         {column({2, 2, 2, 5.25, 0})}, nullptr},
        {"condVarFilterDeriv", "example p=1 q=1", 3,
         {scalar(0.5), scalar(1), scalar(1), column({1, 2, 3}), column({4, 5, 6}), scalar(1), scalar(3), scalar(2)},
         {column({1, 1.5, 1.75}), column({4, 3, 5.5}), column({4, 6, 8})}, nullptr},
        {"logVarFilter", "example p=1", 1,
         {column({2, 0}), column({0, 0.5}), scalar(2), scalar(1), scalar(0), scalar(0), scalar(1), scalar(2)},
         {column({4, e05})}, nullptr},
        {"logVarFilterShift", "example p=1", 1,
         {column({2, 0}), column({0, 0.5}), scalar(2), scalar(1), scalar(0), scalar(0), scalar(1), scalar(2),
          column({0, 0})},
         {column({4, e025})}, nullptr},
        {"twoSeriesVarFilter", "example p=o=q=1", 1,
         {column({1, 2, 3}), column({4, 5, 6}), column({1, 0.5, 0.25, 0.5}), scalar(2), scalar(1), scalar(1),
          scalar(1), scalar(1), scalar(3)},
         {column({2, 3.5, 5})}, nullptr},
        {"powerVarFilter", "example d=v=2", 1,
         {scalar(3), scalar(4), column({0, 1, 1, 0}), scalar(2), scalar(2), scalar(0), scalar(1), scalar(1),
          scalar(1), scalar(1), scalar(2), scalar(7)},
         {column({7, 5})}, nullptr},
        {"powerVarFilter", "no output requested", 0,
         {scalar(3), scalar(4), column({0, 1, 1, 0}), scalar(2), scalar(2), scalar(0), scalar(1), scalar(1),
          scalar(1), scalar(1), scalar(2), scalar(7)},
         {column({7, 5})}, nullptr},
        {"vectorVarFilter", "example K=1", 1,
         {column({1, 2, 3, 4}), scalar(1), scalar(0.5), scalar(0.25), scalar(1), scalar(1), scalar(0), scalar(1),
          scalar(0), scalar(2)},
         {column({2, 2, 2.5, 3.125})}, nullptr},
        {"vectorVarFilter", "example K=2 N=3", 1,
         {shaped(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), column({1, 2}), column({0.5, 0.25, 0, 1}),
          column({0.5, 0, 0, 0.5}), scalar(1), scalar(2), scalar(0), scalar(1), scalar(0), column({1, 2})},
         {shaped(3, 3, {1, 3, 4.75, 2, 7, 10.5, 0, 0, 0})}, nullptr},
        {"shockFilter", "example q=1", 2, {column({1, 2, 3}), scalar(0.5), scalar(1), scalar(3)},
         {column({0, 2, 2}), scalar(8)}, nullptr},
        {"shockFilter", "example q=1, one output", 1, {column({1, 2, 3}), scalar(0.5), scalar(1), scalar(3)},
         {column({0, 2, 2})}, nullptr},
        {"lagFilter", "example p=1", 1, {column({1, 1, 1, 1}), scalar(0.5), scalar(1), scalar(0)},
         {column({1, 1.5, 1.75, 1.875})}, nullptr},
        {"lagFilter", "example two columns", 1,
         {shaped(3, 2, {1, 1, 1, 2, 2, 2}), shaped(1, 2, {0.5, -1}), scalar(1), scalar(0)},
         {shaped(3, 2, {1, 1.5, 1.75, 2, 0, 2})}, nullptr},
        {"lowerTriStack", "example 3x3", 1, {shaped(3, 3, {1, 4, 7, 2, 5, 8, 3, 6, 9})},
         {column({1, 4, 7, 5, 8, 9})}, nullptr},
        {"lowerTriUnstack", "example 6 elements", 1, {column({1, 4, 7, 5, 8, 9})},
         {shaped(3, 3, {1, 4, 7, 0, 5, 8, 0, 0, 9})}, nullptr},
        {"lowerTriUnstack", "example 4 elements", 1, {column({1, 2, 3, 4})}, {shaped(2, 2, {1, 2, 0, 3})},
         nullptr},

        // Longer series: recorded for the comparison of the two builds.
        {"condVarFilter", "series p=2 q=2", 1,
         {seriesShaped(8, 8, 1, -1), column({0.1, 0.2, 0.1, 0.3, 0.2}), scalar(1.3), scalar(2), scalar(2),
          scalar(2), scalar(64)}, {}, nullptr},
        {"condVarFilterDeriv", "series p=2 q=2", 3,
         {column({0.375, 0.25}), scalar(2), scalar(2), series(64, 2, -1), series(64, 3, 0.5), scalar(2),
          scalar(64), scalar(-1.25)}, {}, nullptr},
        {"logVarFilter", "series p=2 o=1 q=1", 1,
         {series(64, 4, -1), column({-0.1, 0.2, -0.1, 0.15, 0.7}), scalar(0.9), scalar(2), scalar(1), scalar(1),
          scalar(2), scalar(64)}, {}, nullptr},
        {"logVarFilterShift", "series p=1 o=2 q=1", 1,
         {series(64, 5, -1), column({-0.1, 0.2, 0.1, 0.05, 0.6}), scalar(0.9), scalar(1), scalar(2), scalar(1),
          scalar(2), scalar(64), series(64, 6, -1)}, {}, nullptr},
        {"twoSeriesVarFilter", "series p=2 o=1 q=2", 1,
         {series(64, 7, -1), series(64, 8, -1), column({0.1, 0.3, -0.2, 0.25, 0.4, 0.2}), scalar(0.5), scalar(2),
          scalar(1), scalar(2), scalar(2), scalar(64)}, {}, nullptr},
        {"powerVarFilter", "series d=1.5 v=0.8", 1,
         {series(64, 9, 0.5), series(64, 10, 0.5), column({0.1, 0.2, 0.1, 0.2, 0.3}), scalar(1.5), scalar(0.8),
          scalar(0), scalar(2), scalar(1), scalar(1), scalar(2), scalar(64), scalar(1.1)}, {}, nullptr},
        {"vectorVarFilter", "series K=3 L=2", 1,
         {seriesShaped(32, 4, 11, -1), column({0.1, 0.2, 0.3}), series(18, 12, -1), series(18, 13, -0.75),
          scalar(2), scalar(3), scalar(0), scalar(2), scalar(0), column({1, 0.5, 0.25})}, {}, nullptr},
        {"shockFilter", "series q=3", 2, {seriesShaped(16, 4, 14, -1), column({0.4, -0.3, 0.2}), scalar(3),
          scalar(64)}, {}, nullptr},
        {"lagFilter", "series p=2 three columns", 1,
         {seriesShaped(20, 3, 15, -1), shaped(2, 3, {0.5, -0.25, 0.3, 0.2, -0.6, 0.1}), scalar(2), scalar(0)},
         {}, nullptr},
        {"lowerTriStack", "series 7x7", 1, {seriesShaped(7, 7, 16, -1)}, {}, nullptr},
        {"lowerTriUnstack", "series 30 elements", 1, {series(30, 17, -1)}, {}, nullptr},

        // Count and shape refusals.
        {"condVarFilter", "6 inputs", 1, zeros(6), {}, "Seven inputs required."},
        {"condVarFilter", "6 inputs, 2 outputs", 2, zeros(6), {}, "Seven inputs required."},
        {"condVarFilter", "no output", 0, zeros(7), {}, "One output required."},
        {"condVarFilterDeriv", "9 inputs", 3, zeros(9), {}, "Eight inputs required."},
        {"condVarFilterDeriv", "2 outputs", 2, zeros(8), {}, "Three outputs required."},
        {"logVarFilter", "7 inputs", 1, zeros(7), {}, "Eight inputs required."},
        {"logVarFilter", "2 outputs", 2, zeros(8), {}, "One output required."},
        {"logVarFilterShift", "8 inputs", 1, zeros(8), {}, "Nine inputs required."},
        {"logVarFilterShift", "2 outputs", 2, zeros(9), {}, "One output required."},
        {"twoSeriesVarFilter", "8 inputs", 1, zeros(8), {}, "Nine inputs required."},
        {"twoSeriesVarFilter", "no output", 0, zeros(9), {}, "One output required."},
        {"powerVarFilter", "11 inputs", 1, zeros(11), {}, "At least twelve inputs required."},
        {"vectorVarFilter", "11 inputs", 1, zeros(11), {}, "Ten inputs required."},
        {"vectorVarFilter", "2 outputs", 2, zeros(10), {}, "One output required."},
        // Two blocks of 46342 x 46342 coefficients: a count past 2^32, exact in the x86
        // build too.
        {"vectorVarFilter", "A short of blocks past 2^32", 1,
         {shaped(3, 46342, std::vector<double>(3 * 46342)), column(std::vector<double>(46342)), scalar(1),
          scalar(1), scalar(2), scalar(46342), scalar(0), scalar(2), scalar(0), column(std::vector<double>(46342))},
         {}, "A holds 1 element, fewer than the 4295161928 that the recursion reads."},
        {"shockFilter", "5 inputs", 1, zeros(5), {}, "Four inputs required."},
        {"shockFilter", "3 outputs", 3, zeros(4), {}, "One or Two outputs required."},
        {"lagFilter", "3 inputs", 1, zeros(3), {}, "Four inputs required."},
        {"lagFilter", "2 outputs", 2, zeros(4), {}, "One output required."},
        {"lowerTriStack", "2 inputs", 1, zeros(2), {}, "One inputs required."},
        {"lowerTriStack", "no output", 0, zeros(1), {}, "One output required."},
        {"lowerTriStack", "2x3 input", 1, {shaped(2, 3, {1, 2, 3, 4, 5, 6})}, {}, "Square Matrix required."},
        {"lowerTriUnstack", "2 inputs", 1, zeros(2), {}, "One inputs required."},
        {"lowerTriUnstack", "1x3 input", 1, {shaped(1, 3, {1, 2, 3})}, {}, "Column vector required."},
    };
#if !defined(_WIN64)
    // premiumVarFilter has an x86 build only. With back-cast -1 and y = (1, 2, 3, 7):
    // h = (1, 0.25 + 0.5 + 0.25, ...) = (1, 1, 1, 0), u = (0, 2 - 1, 3 - 1 - 0.5, 0), S = 1 + 2.25.
    const std::vector<Matrix> premium = {column({1, 2, 3, 7}), scalar(5), scalar(-1), scalar(0.5), scalar(0.25),
                                         scalar(1), scalar(0.5), scalar(0.25), scalar(1), scalar(1), scalar(1),
                                         scalar(1), scalar(3)};
    const std::vector<Case> x86 = {
        {"premiumVarFilter", "example", 3, premium,
         {column({0, 1, 1.5, 0}), column({1, 1, 1, 0}), scalar(3.25)}, nullptr},
        {"premiumVarFilter", "example, one output", 1, premium, {column({0, 1, 1.5, 0})}, nullptr},
        {"premiumVarFilter", "series r=2 p=2 q=1", 3,
         {seriesShaped(16, 4, 18, -1), scalar(0), scalar(0.8), column({0.3, -0.2}), scalar(0.1), scalar(0.2),
          column({0.2, 0.1}), scalar(0.5), scalar(2), scalar(2), scalar(2), scalar(1), scalar(64)}, {}, nullptr},
        {"premiumVarFilter", "12 inputs", 1, zeros(12), {}, "Thirteen inputs required."},
        {"premiumVarFilter", "4 outputs", 4, zeros(13), {}, "One, Two, or Three outputs required."},
    };
    // Appended at the end, so the x86 results file has five extra lines after those shared with
    // the x86-64 build, and the shared lines keep their positions.
    k.insert(k.end(), x86.begin(), x86.end());
#endif
    return k;
}

// The caller owns the returned matrix and must release it with mxDestroyArray. The values are
// copied, so a module that writes to its input cannot alter the table entry, which lets runCase
// compare the two afterwards.
mxArray *toHost(const Matrix &a)
{
    mxArray *h = mxCreateDoubleMatrix(a.rows, a.cols, mxREAL);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!a.values.empty()) std::memcpy(mxGetPr(h), a.values.data(), a.values.size() * sizeof(double));
    return h;
}

// Copies the elements into a plain Matrix and creates no host matrix, so it leaves the live count
// that runCase compares untouched. The result stays valid after h is destroyed.
Matrix fromHost(const mxArray *h)
{
    const double *pr = mxGetPr(h);
    const int rows = static_cast<int>(mxGetM(h)), cols = static_cast<int>(mxGetN(h));
    // The cast comes before the multiplication, so that the element count is formed in size_t and
    // not in int.
    return shaped(rows, cols, std::vector<double>(pr, pr + static_cast<std::size_t>(rows) * cols));
}

// Stricter than == on doubles: 0.0 and -0.0 differ, while two NaNs with the same bits match. The
// shape counts as well, so a 1x3 result does not pass for a 3x1 one. Sizes are compared first,
// which keeps memcmp inside both vectors.
bool sameBits(const Matrix &a, const Matrix &b)
{
    return a.rows == b.rows && a.cols == b.cols && a.values.size() == b.values.size() &&
           (a.values.empty() || std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0);
}

// The 64 bits of v as 16 hex digits.
std::string bits(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    char text[17];
    // Takes the lowest four bits each time and fills the text from its right end, so the highest
    // digit comes first: 1.0 gives 3ff0000000000000 and -0.0 gives 8000000000000000. Unlike a
    // rounded decimal, this text differs whenever the bits do.
    for (int i = 15; i >= 0; --i, u >>= 4) text[i] = "0123456789abcdef"[u & 15];
    text[16] = '\0';
    return text;
}

// State shared by all cases. main opens and closes the results file; the struct itself does not
// own it.
struct Run {
    std::FILE *results;
    int failures = 0;

    // Counts failed checks, not failed cases: one call with a wrong output and a changed input
    // adds two. It returns normally, so the caller goes on with its remaining checks and its
    // cleanup.
    void fail(const Case &k, const std::string &what)
    {
        std::printf("FAIL %s (%s): %s\n", k.module, k.label, what.c_str());
        ++failures;
    }
};

// Calls one case and checks and records its outcome.
void runCase(Run &run, svModule *module, const Case &k)
{
    std::vector<mxArray *> prhs;
    for (const Matrix &a : k.inputs) prhs.push_back(toHost(a));
    // The MEX convention lets a function store plhs[0] even when nlhs is 0, so there is room for
    // one output in any case. The powerVarFilter case without a requested output relies on this
    // and still compares slot 0.
    const int slots = k.nlhs > 0 ? k.nlhs : 1;
    // Slots start as null, which is how an output that the module never stored is recognised
    // below.
    std::vector<mxArray *> plhs(slots, nullptr);
    // Taken after the inputs were created and before the call. Any matrix the call leaves behind,
    // other than its outputs, then shows up as a difference.
    const int live = svMxLiveArrays();
    // A nonzero return means that the module refused the call. The real nlhs is passed here, not
    // slots, because the modules check the requested count themselves.
    const bool failed = svCallModule(module, k.nlhs, plhs.data(), static_cast<int>(prhs.size()),
                                     const_cast<const mxArray **>(prhs.data())) != 0;

    std::fprintf(run.results, "%s | %s |", k.module, k.label);
    if (failed) {
        // Copied into a string at once, so that the text recorded, compared and printed is the
        // same whatever the host does with its own buffer later.
        const std::string message = svHostLastError();
        std::fprintf(run.results, " error %s\n", message.c_str());
        // An unexpected refusal and a refusal with the wrong text are reported separately. The
        // comparison is exact, down to the full stop.
        if (k.error == nullptr) run.fail(k, "refused: " + message);
        else if (message != k.error) run.fail(k, "message \"" + message + "\", expected \"" + k.error + "\"");
    } else {
        if (k.error != nullptr) run.fail(k, std::string("not refused, expected \"") + k.error + "\"");
        // Every slot is written to the results before it is judged, so the file holds the actual
        // bits even when a check fails.
        for (int i = 0; i < slots; ++i) {
            if (plhs[i] == nullptr) { // every module stores each output it was asked for
                std::fprintf(run.results, " out%d none", i);
                run.fail(k, "output " + std::to_string(i) + " not stored");
                continue;
            }
            const Matrix out = fromHost(plhs[i]);
            std::fprintf(run.results, " out%d %dx%d", i, out.rows, out.cols);
            for (double v : out.values) std::fprintf(run.results, " %s", bits(v).c_str());
            if (i < static_cast<int>(k.expected.size()) && !sameBits(out, k.expected[i]))
                run.fail(k, "output " + std::to_string(i) + " differs from the expected values");
        }
        std::fprintf(run.results, "\n");
    }
    // Runs after a refusal too, and must come before the live count: outputs that still exist
    // would be reported as matrices left alive. The inputs are destroyed only after that count,
    // since they were already part of live.
    svDestroyOutputs(slots, plhs.data());
    if (svMxLiveArrays() != live) run.fail(k, "matrices left alive");
    for (std::size_t i = 0; i < prhs.size(); ++i) {
        // A module receives its inputs as const but gets at the data through plain pointers, so an
        // accidental write shows only in this comparison with the table entry.
        if (!sameBits(fromHost(prhs[i]), k.inputs[i])) run.fail(k, "input " + std::to_string(i) + " changed");
        mxDestroyArray(prhs[i]);
    }
}

// Working set of this process, in MiB.
double workingSetMiB()
{
    PROCESS_MEMORY_COUNTERS counters;
    // A failed query yields 0.0 instead of an error, so the result is a measurement only when the
    // call succeeds.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0.0;
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// vectorVarFilter on the blocks of largeVectorCase.h, through the host; false on a wrong
// result or a call that wrote gigabytes, true when it ran right or had to be skipped.
bool runLargeVectorCase(const std::string &folder)
{
    namespace lv = largeVectorCase;
    // Read before the first block is created, so that growth covers the host's matrices as well as
    // the work of the module.
    const double before = workingSetMiB();
    mxArray *A = mxCreateDoubleMatrix(static_cast<mwSize>(lv::series), static_cast<mwSize>(lv::series), mxREAL);
    // A is requested first, so a refusal can return here with nothing to release. A skipped case
    // returns true and does not count as a failure.
    if (A == nullptr) {
        std::printf("vectorVarFilter on 17.2 GB blocks: skipped, the host refused a %d x %d matrix\n",
                    static_cast<int>(lv::series), static_cast<int>(lv::series));
        return true;
    }
    mxArray *x = mxCreateDoubleMatrix(static_cast<mwSize>(lv::rows), static_cast<mwSize>(lv::series), mxREAL);
    mxArray *c = mxCreateDoubleMatrix(static_cast<mwSize>(lv::series), 1, mxREAL);
    mxArray *s0 = mxCreateDoubleMatrix(static_cast<mwSize>(lv::series), 1, mxREAL);
    lv::fill(mxGetPr(x), mxGetPr(c), mxGetPr(s0), mxGetPr(A));
    std::vector<mxArray *> scalars;
    // The values land in scalars[0] to scalars[3] in this order. Inputs five to nine of the call
    // become 1, the number of series, 0, 1 and 0, the same pattern as in the K=2 example of the
    // table.
    for (double v : {1.0, static_cast<double>(lv::series), 1.0, 0.0}) {
        scalars.push_back(mxCreateDoubleMatrix(1, 1, mxREAL));
        mxGetPr(scalars.back())[0] = v;
    }
    // A is passed twice and scalars[3] twice, so a single huge block serves both coefficient
    // inputs. Cleanup must therefore destroy each matrix once and not walk through prhs.
    const mxArray *prhs[] = {x, c, A, A, scalars[0], scalars[1], scalars[3], scalars[2], scalars[3], s0};
    mxArray *plhs[1] = {nullptr};
    // Becomes true only through a successful call with matching output. Every path from here on
    // runs to the shared cleanup at the end instead of returning early.
    bool ok = false;
    const std::string path = folder + "/vectorVarFilter" + moduleSuffix;
    // Starts as an empty string, so printing it is defined even if no text is stored.
    char error[512] = "";
    svModule *module = svOpenModule(path.c_str(), error, sizeof error);
    if (module == nullptr) {
        std::printf("FAIL vectorVarFilter on 17.2 GB blocks: cannot open %s: %s\n", path.c_str(), error);
    } else if (svCallModule(module, 1, plhs, 10, prhs) != 0) {
        std::printf("FAIL vectorVarFilter on 17.2 GB blocks: refused: %s\n", svHostLastError());
    } else {
        const std::vector<double> want = lv::expected();
        // The shape is tested first, and the && chain skips memcmp when it differs, so the
        // comparison does not run past a smaller output.
        ok = mxGetM(plhs[0]) == lv::rows && mxGetN(plhs[0]) == lv::series &&
             std::memcmp(mxGetPr(plhs[0]), want.data(), want.size() * sizeof(double)) == 0;
        // Measured while the matrices still exist, since releasing them would hide the growth. The
        // difference is signed, as the system may also trim the working set in between.
        const double grown = workingSetMiB() - before;
        if (!ok) std::printf("FAIL vectorVarFilter on 17.2 GB blocks: output differs from the expected values\n");
        // A block of 17.2 GB is about 16400 MiB, so 256 MiB leaves room for the small matrices and
        // the module while a walk over even a small part of a block's pages stands out.
        if (grown > 256.0) {
            std::printf("FAIL vectorVarFilter on 17.2 GB blocks: working set grew by %.0f MiB\n", grown);
            ok = false;
        }
        if (ok) std::printf("vectorVarFilter on 17.2 GB blocks: as expected (working set grew by %.0f MiB)\n", grown);
    }
    // Null after a failed open. The output was compared before this point, and its host matrix is
    // released after the module is closed.
    if (module != nullptr) svCloseModule(module);
    svDestroyOutputs(1, plhs);
    for (mxArray *a : scalars) mxDestroyArray(a);
    for (mxArray *a : {x, c, s0, A}) mxDestroyArray(a);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <module folder> <results file>\n", argv[0]);
        // Exit code 2 means that nothing was run, as distinct from 1, which means that at least
        // one check failed.
        return 2;
    }
    Run run;
    run.results = std::fopen(argv[2], "w");
    if (run.results == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 2;
    }
    const std::vector<Case> table = cases();
    for (const Case &k : table) {
        // The module is opened and closed around each case, so every entry names its own file and
        // none depends on a module left open by the entry before it.
        const std::string path = std::string(argv[1]) + "/" + k.module + moduleSuffix;
        char error[512] = "";
        svModule *module = svOpenModule(path.c_str(), error, sizeof error);
        if (module == nullptr) {
            // A module that does not open counts as one failure for each of its cases and leaves
            // no line in the results file.
            run.fail(k, std::string("cannot open ") + path + ": " + error);
            continue;
        }
        runCase(run, module, k);
        svCloseModule(module);
    }
    // Closed before the large case, which writes nothing to it, so the recorded lines are already
    // flushed when the huge blocks are requested.
    std::fclose(run.results);
    // The function prints its own FAIL line, so only the count is raised here. The total printed
    // below covers the table alone: the large case can add a failure but not a call.
    if (!runLargeVectorCase(argv[1])) ++run.failures;
    std::printf("%d calls, %d failures\n", static_cast<int>(table.size()), run.failures);
    return run.failures == 0 ? 0 : 1;
}
