// Host boundary of the gateway: the host's column-compressed index arrays (mwIndex,
// 32-bit in our host, 64-bit in Octave) against the solver's int index arrays.
// Nothing else in the gateway touches mwIndex. Every copy that narrows checks it.
#ifndef SPARSEQUORGATEWAY_HOST_INDEX_H
#define SPARSEQUORGATEWAY_HOST_INDEX_H

#include "mex.h"

#include <climits>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace hostIndex {

// True when the host's index type is the solver's int: the solver then works in the
// outputs' own index storage, and the copies below between the two are no-ops.
constexpr bool sharesSolverIndex = std::is_same_v<mwIndex, int>;

// True when v fits a non-negative int.
template <class Index>
bool fitsInt(Index v) {
    if constexpr (std::is_signed_v<Index>)
        if (v < 0) return false;
    return static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(INT_MAX);
}

// The solver's view of the count entries of the host index array host: that storage
// itself when the host indexes with int, else buffer, zero-filled to count entries
// (what the host's zero-filled storage holds). Ownership stays with the host or buffer.
template <class Index>
int *solverIndices(Index *host, std::vector<int> &buffer, std::size_t count) {
    if constexpr (std::is_same_v<Index, int>) {
        (void)buffer;
        (void)count;
        return host;
    } else {
        buffer.assign(count < 1 ? 1 : count, 0);
        return buffer.data();
    }
}

// Stored elements of the sparse host matrix a with columns columns: its last column
// start; -1 when that does not fit an int.
inline long long sparseElementCount(const mxArray *a, std::size_t columns) {
    mwIndex last = mxGetJc(a)[columns];
    return fitsInt(last) ? static_cast<long long>(last) : -1;
}

// Copies the columns + 1 column starts of the sparse host matrix a into columnStarts
// and its values and row indices (as many as its last column start gives) into
// values and rowIndices, all still counted from 0; a itself is not written.
// false when an index does not fit an int (nothing is copied beyond it).
inline bool readSparse(const mxArray *a, std::size_t columns, double *values, int *rowIndices,
                       int *columnStarts) {
    const mwIndex *jc = mxGetJc(a);
    const mwIndex *ir = mxGetIr(a);
    const double *pr = mxGetPr(a);
    for (std::size_t c = 0; c <= columns; c++) {
        if (!fitsInt(jc[c])) return false;
        columnStarts[c] = static_cast<int>(jc[c]);
    }
    for (int k = 0; k < columnStarts[columns]; k++) {
        if (!fitsInt(ir[k])) return false;
        values[k] = pr[k];
        rowIndices[k] = static_cast<int>(ir[k]);
    }
    return true;
}

// Stores the solver's count row indices and starts column starts, already counted
// from 0, into the index arrays of the sparse host matrix a; nothing to do when the
// solver worked in a's own storage. false when a value does not fit mwIndex.
inline bool writeSparseIndices(const int *rowIndices, std::size_t count, const int *columnStarts,
                               std::size_t starts, mxArray *a) {
    if constexpr (sharesSolverIndex) {
        (void)rowIndices;
        (void)count;
        (void)columnStarts;
        (void)starts;
        (void)a;
        return true;
    } else {
        mwIndex *ir = mxGetIr(a);
        mwIndex *jc = mxGetJc(a);
        for (std::size_t k = 0; k < count; k++) {
            if (std::is_unsigned_v<mwIndex> && rowIndices[k] < 0) return false;
            ir[k] = static_cast<mwIndex>(rowIndices[k]);
        }
        for (std::size_t c = 0; c < starts; c++) {
            if (std::is_unsigned_v<mwIndex> && columnStarts[c] < 0) return false;
            jc[c] = static_cast<mwIndex>(columnStarts[c]);
        }
        return true;
    }
}

}  // namespace hostIndex

#endif
