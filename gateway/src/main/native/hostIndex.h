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

// True when v fits a non-negative int.
template <class Index>
bool fitsInt(Index v) {
    if constexpr (std::is_signed_v<Index>)
        if (v < 0) return false;
    return static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(INT_MAX);
}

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

// Copies the columns + 1 column starts of the sparse host matrix a into columnStarts
// and its values and row indices (as many as its last column start gives) into
// values and rowIndices, all still counted from 0; a itself is not written.
// false when an index does not fit an int, which goes to *beyond (nothing is copied
// past it).
inline bool readSparse(const mxArray *a, std::size_t columns, double *values, int *rowIndices,
                       int *columnStarts, unsigned long long *beyond) {
    const mwIndex *jc = mxGetJc(a);
    const mwIndex *ir = mxGetIr(a);
    const double *pr = mxGetPr(a);
    for (std::size_t c = 0; c <= columns; c++) {
        if (!fitsInt(jc[c])) {
            *beyond = static_cast<unsigned long long>(jc[c]);
            return false;
        }
        columnStarts[c] = static_cast<int>(jc[c]);
    }
    for (int k = 0; k < columnStarts[columns]; k++) {
        if (!fitsInt(ir[k])) {
            *beyond = static_cast<unsigned long long>(ir[k]);
            return false;
        }
        values[k] = pr[k];
        rowIndices[k] = static_cast<int>(ir[k]);
    }
    return true;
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
