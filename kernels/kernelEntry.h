// Entry helpers shared by the kernel modules: count checks, integer inputs, element
// counts, checks of the caller's contract and zero-filled outputs.
//
// The host may end a call inside mexErrMsgTxt without unwinding C++ objects, so
// nothing here owns storage: a message is formatted into a local char array and
// handed to mexErrMsgTxt, which copies it. Every check returns true when the call
// may go on and false after it has reported a refusal, so an entry reads
//     if (!requireCount(nrhs, 7, "Seven inputs required.")) return;
// and never runs on should a host's mexErrMsgTxt return.
//
// Sizes come from the host as size_t (and mwSize may be 64-bit); the kernels take
// 32-bit ints, so every value that reaches a kernel is checked to fit first, and the
// kernels form every index product and offset from them in ptrdiff_t. Element counts
// are 64-bit here on every build, and each refusal of a size names the numbers that
// broke the rule.
#ifndef SV_KERNELS_KERNEL_ENTRY_H
#define SV_KERNELS_KERNEL_ENTRY_H

#include "mex.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kernelEntry {

// Element counts: 64-bit on every build, so that a count past what a 32-bit size_t
// holds (a sparse matrix of 65536 x 65536 elements, L*K*K coefficients) is still exact,
// in the checks and in the messages that name it.
using Count = std::uint64_t;

// Refusal with a message formatted from format and the values after it, e.g.
// refuse("%s (%d) must not be negative.", "p", -1); a message is at most 255 characters.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline bool refuse(const char *format, ...)
{
    char message[256];
    va_list values;
    va_start(values, format);
    std::vsnprintf(message, sizeof message, format, values);
    va_end(values);
    mexErrMsgTxt(message);
    return false;
}

// "1 element", "3 elements": a count and the noun that follows it, for the messages.
struct Elements {
    char text[40];
};
inline Elements elements(Count count)
{
    Elements e;
    std::snprintf(e.text, sizeof e.text, "%" PRIu64 " element%s", count, count == 1 ? "" : "s");
    return e;
}

// Count check: count must equal required, else the module's fixed message.
inline bool requireCount(int count, int required, const char *message)
{
    if (count == required) return true;
    mexErrMsgTxt(message);
    return false;
}

// Count check for a range of counts: low <= count <= high, else the fixed message.
inline bool requireCountBetween(int count, int low, int high, const char *message)
{
    if (count >= low && count <= high) return true;
    mexErrMsgTxt(message);
    return false;
}

// Integer input: the first element, truncated toward zero to a 32-bit signed int
// (2.9 gives 2, -2.9 gives -2). A value that is not finite, or whose truncation lies
// outside the 32-bit range, has no such integer and is refused with a message naming it
// and its value.
inline bool readIntegerInput(const mxArray *input, const char *name, int *value)
{
    const double x = mxGetScalar(input);
    if (!std::isfinite(x)) return refuse("%s must be finite (it is %g).", name, x);
    const double truncated = std::trunc(x);
    if (truncated < static_cast<double>(INT_MIN) || truncated > static_cast<double>(INT_MAX))
        return refuse("%s (%.15g) lies outside the 32-bit integer range.", name, x);
    *value = static_cast<int>(truncated);
    return true;
}

// a * b, or the largest Count when the product does not fit.
inline Count saturatedProduct(Count a, Count b)
{
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

// The integer inputs of a recursion with three lag blocks, five in a row from
// inputs[0]: the orders p, o and q, then presampleLength and seriesEnd, read in turn.
inline bool readThreeBlockIntegers(const mxArray *const inputs[], int *p, int *o, int *q,
                                   int *presampleLength, int *seriesEnd)
{
    return readIntegerInput(inputs[0], "p", p) && readIntegerInput(inputs[1], "o", o) &&
           readIntegerInput(inputs[2], "q", q) &&
           readIntegerInput(inputs[3], "presampleLength", presampleLength) &&
           readIntegerInput(inputs[4], "seriesEnd", seriesEnd);
}

// Number of elements of a, rows times columns (exact: each is a size_t).
inline Count elementCount(const mxArray *a)
{
    return saturatedProduct(mxGetM(a), mxGetN(a));
}

// A host dimension that a kernel receives as an int; name says which dimension of what.
inline bool requireIntSize(std::size_t size, const char *name, int *value)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        return refuse("%s (%" PRIu64 ") exceeds the 32-bit integer range.", name, static_cast<Count>(size));
    *value = static_cast<int>(size);
    return true;
}

// Number of entries a block of the given order uses: an order of 0 or below is empty.
inline Count blockLength(int order)
{
    return order > 0 ? static_cast<Count>(order) : 0;
}

// The order a kernel runs a block with. The coefficients of a later block start after
// those of the earlier ones (c[1 + p + i] in a recursion with blocks p, then o), so an
// empty block must reach the kernel as 0: a negative order there would move every
// later block's coefficients before the start of the coefficient vector.
inline int blockOrder(int order)
{
    return order > 0 ? order : 0;
}

// An integer input that must not be negative (a pre-sample length, a column count).
inline bool requireNotNegative(int value, const char *name)
{
    if (value >= 0) return true;
    return refuse("%s (%d) must not be negative.", name, value);
}

// Contract: presampleLength is at least 0.
inline bool requirePresampleNotNegative(int presampleLength)
{
    return requireNotNegative(presampleLength, "presampleLength");
}

// Contract: an order is at most presampleLength, so no lag reaches before element 0.
inline bool requireOrderWithinPresample(int order, const char *orderName, int presampleLength)
{
    if (order <= presampleLength) return true;
    return refuse("%s (%d) must not exceed presampleLength (%d).", orderName, order, presampleLength);
}

// Contract: an index bound (presampleLength, seriesEnd) is at most the element count
// of an array it indexes. valueName names the bound, arrayName the array.
inline bool requireWithinElements(int value, const char *valueName, Count elementsOfArray,
                                  const char *arrayName)
{
    if (value <= 0 || static_cast<Count>(value) <= elementsOfArray) return true;
    return refuse("%s (%d) must not exceed the %s of %s.", valueName, value,
                  elements(elementsOfArray).text, arrayName);
}

// Contract: input a, read through mxGetPr as doubles, holds the needed elements (what
// the recursion reads of it; 0 when it reads nothing, and then a is not examined).
// Only a full double matrix holds as many doubles as it has elements: the values of a
// sparse matrix, or the data of another class, are fewer or narrower. reader names what
// reads a in the messages.
inline bool requireElements(const mxArray *a, Count needed, const char *name,
                            const char *reader = "the recursion")
{
    if (needed == 0) return true;
    if (mxIsSparse(a))
        return refuse("%s must be a full double matrix: %s reads %s of it, and it is sparse.", name,
                      reader, elements(needed).text);
    if (!mxIsDouble(a))
        return refuse("%s must be a full double matrix: %s reads %s of it as doubles.", name, reader,
                      elements(needed).text);
    const Count held = elementCount(a);
    if (held >= needed) return true;
    return refuse("%s holds %s, fewer than the %" PRIu64 " that %s reads.", name, elements(held).text,
                  needed, reader);
}

// Contract: the back-cast input holds the one element the pre-sample reads, which it
// reads only when presampleLength is above 0.
inline bool requireBackcast(const mxArray *backcast, int presampleLength)
{
    return requireElements(backcast, presampleLength > 0 ? 1 : 0, "The back-cast input");
}

// One block of lags in a recursion: its order (0 or below leaves it empty) and the
// name a refusal gives it.
struct LagBlock {
    int order;
    const char *name;
};

// Contract: the order of each block, in turn, is at most presampleLength.
template <std::size_t N>
inline bool requireOrdersWithinPresample(const LagBlock (&blocks)[N], int presampleLength)
{
    for (const LagBlock &block : blocks)
        if (!requireOrderWithinPresample(block.order, block.name, presampleLength)) return false;
    return true;
}

// Coefficients a recursion reads at a step: a constant, then one per lag of each block.
template <std::size_t N>
inline Count coefficientCount(const LagBlock (&blocks)[N])
{
    Count count = 1;
    for (const LagBlock &block : blocks) count += blockLength(block.order);
    return count;
}

// Contract of a series run over an output of the given element count: presampleLength
// at least 0, and presampleLength and seriesEnd each at most that count.
inline bool requireSeriesBounds(int presampleLength, int seriesEnd, Count elements,
                                const char *outputName)
{
    return requirePresampleNotNegative(presampleLength) &&
           requireWithinElements(presampleLength, "presampleLength", elements, outputName) &&
           requireWithinElements(seriesEnd, "seriesEnd", elements, outputName);
}

// Contract of a lag recursion run from presampleLength up to seriesEnd over an output
// of the given element count: the series bounds, then, when some step is computed,
// every block's order within presampleLength.
template <std::size_t N>
inline bool requireRecursionContract(int presampleLength, int seriesEnd, Count elements,
                                     const char *outputName, const LagBlock (&blocks)[N])
{
    if (!requireSeriesBounds(presampleLength, seriesEnd, elements, outputName)) return false;
    return seriesEnd <= presampleLength || requireOrdersWithinPresample(blocks, presampleLength);
}

// Elements a series needs when it is read at lags only, for steps up to seriesEnd-1:
// indices through seriesEnd-2. Callers use it only when some step is computed.
inline Count laggedSeriesLength(int seriesEnd)
{
    return seriesEnd > 1 ? static_cast<Count>(seriesEnd) - 1 : 0;
}

// Elements a series needs when it is also read at the current step: indices
// through seriesEnd-1.
inline Count currentSeriesLength(int seriesEnd)
{
    return seriesEnd > 0 ? static_cast<Count>(seriesEnd) : 0;
}

// Zero-filled real output of rows x columns (mxCreateDoubleMatrix_700 in the Windows
// builds, through the host header). Dimensions come from host arrays or from checked
// non-negative ints, so they fit mwSize.
inline mxArray *createZeroOutput(std::size_t rows, std::size_t columns)
{
    return mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxREAL);
}

} // namespace kernelEntry

#endif
