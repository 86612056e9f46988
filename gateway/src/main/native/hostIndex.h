// Host boundary of the gateway: the host's column-compressed index arrays (mwIndex,
// 32-bit in our host, 64-bit in Octave) against the solver's int index arrays.
// Nothing else in the gateway touches mwIndex. Every narrowing is checked: the copy of
// a sparse input by the structure checks that precede it, the copy back by its own.
#ifndef SPARSEQUORGATEWAY_HOST_INDEX_H
#define SPARSEQUORGATEWAY_HOST_INDEX_H

#include "mex.h"

#include <cstddef>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace hostIndex {

// The solver's view of a host index array of hostCount entries, in which the solver
// may write count entries: that storage itself when the host indexes with int and it
// has room for them, else buffer, zero-filled to count entries (what the host's
// zero-filled storage holds). Ownership stays with the host or buffer.
template <class Index>
int *solverIndices(Index *host, std::size_t hostCount, std::vector<int> &buffer, std::size_t count) {
    if constexpr (std::is_same_v<Index, int>)
        if (count <= hostCount) return host;
    buffer.assign(count < 1 ? 1 : count, 0);
    return buffer.data();
}

// Stored elements of the sparse host matrix a with columns columns: its last column start.
inline unsigned long long sparseElementCount(const mxArray *a, std::size_t columns) {
    return static_cast<unsigned long long>(mxGetJc(a)[columns]);
}

// The host index v as text: signed where the host's index type is, so that a negative
// index reads as negative and not as its unsigned image.
template <class Index>
void indexText(Index v, char *text, std::size_t size) {
    if constexpr (std::is_signed_v<Index>)
        std::snprintf(text, size, "%lld", static_cast<long long>(v));
    else
        std::snprintf(text, size, "%llu", static_cast<unsigned long long>(v));
}

// True when the host index v lies in 0 .. last.
template <class Index>
bool indexWithin(Index v, unsigned long long last) {
    if constexpr (std::is_signed_v<Index>)
        if (v < 0) return false;
    return static_cast<unsigned long long>(v) <= last;
}

// false, with what is wrong written into text (size bytes), when the columns + 1 column
// starts of the sparse host matrix a do not begin at 0 or fall somewhere: the first
// such start is named, with its value.
inline bool columnStartsRise(const mxArray *a, std::size_t columns, char *text, std::size_t size) {
    const mwIndex *jc = mxGetJc(a);
    char value[32], before[32];
    indexText(jc[0], value, sizeof value);
    if (jc[0] != 0) {
        std::snprintf(text, size, "column start 0 is %s, not 0", value);
        return false;
    }
    for (std::size_t c = 1; c <= columns; c++)
        if (jc[c] < jc[c - 1]) {
            indexText(jc[c], value, sizeof value);
            indexText(jc[c - 1], before, sizeof before);
            std::snprintf(text, size, "column start %zu is %s, below column start %zu (%s)", c, value, c - 1,
                          before);
            return false;
        }
    return true;
}

// false, with what is wrong written into text (size bytes), when a stored element of the
// sparse host matrix a (rows x columns, its column starts rising from 0) has a row index
// outside 0 .. rows - 1: the first such element is named, with its column and index.
inline bool rowIndicesWithin(const mxArray *a, std::size_t rows, std::size_t columns, char *text,
                             std::size_t size) {
    const mwIndex *jc = mxGetJc(a);
    const mwIndex *ir = mxGetIr(a);
    for (std::size_t c = 0; c < columns; c++)
        for (mwIndex k = jc[c]; k < jc[c + 1]; k++)
            if (rows == 0 || !indexWithin(ir[k], static_cast<unsigned long long>(rows) - 1)) {
                char value[32];
                indexText(ir[k], value, sizeof value);
                std::snprintf(text, size, "element %llu (column %zu) has row index %s, outside 0 .. %lld",
                              static_cast<unsigned long long>(k), c, value, static_cast<long long>(rows) - 1);
                return false;
            }
    return true;
}

// Copies the columns + 1 column starts of the sparse host matrix a into columnStarts
// and its values and row indices (as many as its last column start gives) into
// values and rowIndices, all still counted from 0; a itself is not written. The
// caller has checked the structure (columnStartsRise, rowIndicesWithin) and that the
// last column start is an int: every index then lies in an int's range.
inline void readSparse(const mxArray *a, std::size_t columns, double *values, int *rowIndices,
                       int *columnStarts) {
    const mwIndex *jc = mxGetJc(a);
    const mwIndex *ir = mxGetIr(a);
    const double *pr = mxGetPr(a);
    for (std::size_t c = 0; c <= columns; c++) columnStarts[c] = static_cast<int>(jc[c]);
    for (int k = 0; k < columnStarts[columns]; k++) {
        values[k] = pr[k];
        rowIndices[k] = static_cast<int>(ir[k]);
    }
}

// Stores count solver indices, already counted from 0, into the host index array
// host; nothing to do when the solver worked in that storage itself. false when an
// index does not fit mwIndex, which goes to *misfit.
template <class Index>
bool storeIndices(const int *solver, std::size_t count, Index *host, int *misfit) {
    if (static_cast<const void *>(solver) == static_cast<const void *>(host)) return true;
    for (std::size_t k = 0; k < count; k++) {
        if (std::is_unsigned_v<Index> && solver[k] < 0) {
            *misfit = solver[k];
            return false;
        }
        host[k] = static_cast<Index>(solver[k]);
    }
    return true;
}

}  // namespace hostIndex

#endif
