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
// Sizes come from the host as size_t (and mwSize may be 64-bit); the kernels index
// with 32-bit ints, so every value that reaches a kernel is checked to fit first.
#ifndef SV_KERNELS_KERNEL_ENTRY_H
#define SV_KERNELS_KERNEL_ENTRY_H

#include "mex.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kernelEntry {

// Refusal with a message "<name><text>", e.g. refuse("p", " must not exceed presampleLength.").
inline bool refuse(const char *name, const char *text)
{
    char message[256];
    std::snprintf(message, sizeof message, "%s%s", name, text);
    mexErrMsgTxt(message);
    return false;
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
// outside the 32-bit range, has no such integer and is refused with a message naming it.
inline bool readIntegerInput(const mxArray *input, const char *name, int *value)
{
    const double x = mxGetScalar(input);
    if (!std::isfinite(x)) return refuse(name, " must be finite.");
    const double truncated = std::trunc(x);
    if (truncated < static_cast<double>(INT_MIN) || truncated > static_cast<double>(INT_MAX))
        return refuse(name, " lies outside the 32-bit integer range.");
    *value = static_cast<int>(truncated);
    return true;
}

// a * b, or SIZE_MAX when the product does not fit.
inline std::size_t saturatedProduct(std::size_t a, std::size_t b)
{
    if (a != 0 && b > SIZE_MAX / a) return SIZE_MAX;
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

// Number of elements of a, rows times columns, saturated at SIZE_MAX should the
// product overflow (an array that large holds every element any test asks for).
inline std::size_t elementCount(const mxArray *a)
{
    return saturatedProduct(mxGetM(a), mxGetN(a));
}

// A host dimension that a kernel receives as an int.
inline bool requireIntSize(std::size_t size, const char *name, int *value)
{
    if (size > static_cast<std::size_t>(INT_MAX)) return refuse(name, " exceeds the 32-bit integer range.");
    *value = static_cast<int>(size);
    return true;
}

// Number of entries a block of the given order uses: an order of 0 or below is empty.
inline std::size_t blockLength(int order)
{
    return order > 0 ? static_cast<std::size_t>(order) : 0;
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
    return refuse(name, " must not be negative.");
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
    return refuse(orderName, " must not exceed presampleLength.");
}

// Contract: an index bound (presampleLength, seriesEnd) is at most the element count
// of an array it indexes. valueName names the bound, arrayName the array.
inline bool requireWithinElements(int value, const char *valueName, std::size_t elements,
                                  const char *arrayName)
{
    if (value <= 0 || static_cast<std::size_t>(value) <= elements) return true;
    char message[256];
    std::snprintf(message, sizeof message, "%s must not exceed the number of elements of %s.",
                  valueName, arrayName);
    mexErrMsgTxt(message);
    return false;
}

// Contract: input a, read through mxGetPr as doubles, holds the needed elements (what
// the recursion reads of it; 0 when it reads nothing, and then a is not examined).
// Only a full double matrix holds as many doubles as it has elements: the values of a
// sparse matrix, or the data of another class, are fewer or narrower.
inline bool requireElements(const mxArray *a, std::size_t needed, const char *name)
{
    if (needed == 0) return true;
    if (!mxIsDouble(a) || mxIsSparse(a)) return refuse(name, " must be a full double matrix.");
    if (elementCount(a) >= needed) return true;
    return refuse(name, " holds fewer elements than the recursion reads.");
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
inline std::size_t coefficientCount(const LagBlock (&blocks)[N])
{
    std::size_t count = 1;
    for (const LagBlock &block : blocks) count += blockLength(block.order);
    return count;
}

// Contract of a series run over an output of the given element count: presampleLength
// at least 0, and presampleLength and seriesEnd each at most that count.
inline bool requireSeriesBounds(int presampleLength, int seriesEnd, std::size_t elements,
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
inline bool requireRecursionContract(int presampleLength, int seriesEnd, std::size_t elements,
                                     const char *outputName, const LagBlock (&blocks)[N])
{
    if (!requireSeriesBounds(presampleLength, seriesEnd, elements, outputName)) return false;
    return seriesEnd <= presampleLength || requireOrdersWithinPresample(blocks, presampleLength);
}

// Elements a series needs when it is read at lags only, for steps up to seriesEnd-1:
// indices through seriesEnd-2. Callers use it only when some step is computed.
inline std::size_t laggedSeriesLength(int seriesEnd)
{
    return seriesEnd > 1 ? static_cast<std::size_t>(seriesEnd) - 1 : 0;
}

// Elements a series needs when it is also read at the current step: indices
// through seriesEnd-1.
inline std::size_t currentSeriesLength(int seriesEnd)
{
    return seriesEnd > 0 ? static_cast<std::size_t>(seriesEnd) : 0;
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
