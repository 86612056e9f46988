// Host matrices: dense column-major doubles (real, or real and imaginary) and
// column-compressed sparse matrices with zero-based 32-bit indices.
#include "svHost.h"

#include <cstdint>
#include <cstdlib>

bool svHostInCall();
int svHostCallDepth();

// A host matrix. Dense: pr (and pi) hold m*n values. Sparse: pr (and pi) and ir
// hold nzmax elements, jc holds n+1 column starts, jc[n] the element count.
struct mxArray_tag {
  mwSize m, n;
  int sparse;
  mwSize nzmax;
  double *pr;
  double *pi;
  mwIndex *ir;
  mwIndex *jc;
  // Calls running when the matrix was made (0: none), and its neighbours in the list
  // of matrices made inside running calls.
  int callDepth;
  mxArray_tag *previousMade, *nextMade;
};

namespace {

int liveArrays = 0;

// Matrices made while a call runs, newest first: what a call that ends with an error
// leaves behind, which the host destroys as it ends the call.
mxArray *madeInCalls = nullptr;

// Counts a new matrix and, inside a call, records it as made there.
void track(mxArray *a) {
  ++liveArrays;
  a->callDepth = svHostCallDepth();
  if (a->callDepth == 0) return;
  a->previousMade = nullptr;
  a->nextMade = madeInCalls;
  if (madeInCalls != nullptr) madeInCalls->previousMade = a;
  madeInCalls = a;
}

// Takes a out of the list of matrices made inside calls.
void untrack(mxArray *a) {
  if (a->callDepth == 0) return;
  if (a->previousMade != nullptr) a->previousMade->nextMade = a->nextMade;
  else madeInCalls = a->nextMade;
  if (a->nextMade != nullptr) a->nextMade->previousMade = a->previousMade;
  a->callDepth = 0;
}

// Zero-filled room for count elements of size bytes (at least one); NULL on overflow or failure.
void *zeroedRoom(size_t count, size_t size) {
  if (count == 0) count = 1;
  if (count > SIZE_MAX / size) return nullptr;
  return std::calloc(count, size);
}

// Frees the storage of a and a itself.
void freeArray(mxArray *a) {
  std::free(a->pr);
  std::free(a->pi);
  std::free(a->ir);
  std::free(a->jc);
  std::free(a);
}

// Reports a failed constructor: ends the running call, or gives NULL outside one.
mxArray *constructorFailed(const char *text) {
  if (svHostInCall()) svHostAbortCall(text);
  return nullptr;
}

// Dense m-by-n matrix of zeros; real, or complex when c is mxCOMPLEX.
mxArray *createDense(mwSize m, mwSize n, mxComplexity c, const char *negativeText,
                     const char *memoryText) {
  if (m < 0 || n < 0) return constructorFailed(negativeText);
  size_t count = static_cast<size_t>(m);
  if (n != 0 && count > SIZE_MAX / static_cast<size_t>(n)) return constructorFailed(memoryText);
  count *= static_cast<size_t>(n);
  mxArray *a = static_cast<mxArray *>(std::calloc(1, sizeof(mxArray)));
  if (a == nullptr) return constructorFailed(memoryText);
  a->m = m;
  a->n = n;
  a->pr = static_cast<double *>(zeroedRoom(count, sizeof(double)));
  if (c == mxCOMPLEX) a->pi = static_cast<double *>(zeroedRoom(count, sizeof(double)));
  if (a->pr == nullptr || (c == mxCOMPLEX && a->pi == nullptr)) {
    freeArray(a);
    return constructorFailed(memoryText);
  }
  track(a);
  return a;
}

}  // namespace

// First element as a double: the first value of a dense matrix, the first stored
// element of a sparse one; 0.0 when there is none.
extern "C" double mxGetScalar(const mxArray *a) {
  if (a == nullptr) return 0.0;
  size_t count = a->sparse ? static_cast<size_t>(a->jc[a->n])
                           : static_cast<size_t>(a->m) * static_cast<size_t>(a->n);
  return count > 0 ? a->pr[0] : 0.0;
}

// Real values.
extern "C" double *mxGetPr(const mxArray *a) { return a ? a->pr : nullptr; }

// Imaginary values; NULL for a real matrix.
extern "C" double *mxGetPi(const mxArray *a) { return a ? a->pi : nullptr; }

// Row indices of a sparse matrix (from 0); NULL for a dense one.
extern "C" mwIndex *mxGetIr(const mxArray *a) { return a ? a->ir : nullptr; }

// Column starts of a sparse matrix (n+1 of them, from 0); NULL for a dense one.
extern "C" mwIndex *mxGetJc(const mxArray *a) { return a ? a->jc : nullptr; }

// Number of rows.
extern "C" size_t mxGetM(const mxArray *a) { return a ? static_cast<size_t>(a->m) : 0; }

// Number of columns.
extern "C" size_t mxGetN(const mxArray *a) { return a ? static_cast<size_t>(a->n) : 0; }

// True for every matrix of this host (all hold doubles).
extern "C" int mxIsDouble(const mxArray *a) { return a != nullptr; }

// True for a sparse matrix.
extern "C" int mxIsSparse(const mxArray *a) { return a != nullptr && a->sparse; }

// True when the matrix has imaginary parts.
extern "C" int mxIsComplex(const mxArray *a) { return a != nullptr && a->pi != nullptr; }

// Dense m-by-n matrix of zeros (Linux name).
extern "C" mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  return createDense(m, n, c, "mxCreateDoubleMatrix: negative dimension",
                     "mxCreateDoubleMatrix: out of memory");
}

// Dense m-by-n matrix of zeros (Windows name).
extern "C" mxArray *mxCreateDoubleMatrix_700(mwSize m, mwSize n, mxComplexity c) {
  return createDense(m, n, c, "mxCreateDoubleMatrix_700: negative dimension",
                     "mxCreateDoubleMatrix_700: out of memory");
}

// Empty m-by-n sparse matrix with room for nzmax elements; values, row indices and
// column starts all 0.
extern "C" mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
  if (m < 0 || n < 0 || nzmax < 0) return constructorFailed("mxCreateSparse: negative dimension");
  mxArray *a = static_cast<mxArray *>(std::calloc(1, sizeof(mxArray)));
  if (a == nullptr) return constructorFailed("mxCreateSparse: out of memory");
  a->m = m;
  a->n = n;
  a->sparse = 1;
  a->nzmax = nzmax;
  a->pr = static_cast<double *>(zeroedRoom(static_cast<size_t>(nzmax), sizeof(double)));
  if (c == mxCOMPLEX) a->pi = static_cast<double *>(zeroedRoom(static_cast<size_t>(nzmax), sizeof(double)));
  a->ir = static_cast<mwIndex *>(zeroedRoom(static_cast<size_t>(nzmax), sizeof(mwIndex)));
  a->jc = static_cast<mwIndex *>(zeroedRoom(static_cast<size_t>(n) + 1, sizeof(mwIndex)));
  if (a->pr == nullptr || (c == mxCOMPLEX && a->pi == nullptr) || a->ir == nullptr || a->jc == nullptr) {
    freeArray(a);
    return constructorFailed("mxCreateSparse: out of memory");
  }
  track(a);
  return a;
}

// Frees a matrix and its storage; NULL is ignored.
extern "C" void mxDestroyArray(mxArray *a) {
  if (a == nullptr) return;
  untrack(a);
  freeArray(a);
  --liveArrays;
}

// The call at depth (counted from 1) has ended. When it ended with an error, every
// matrix it or a call inside it made and did not destroy is destroyed, its outputs
// among them; otherwise they pass to the call around it, or to no call.
void svMxCallEnded(int depth, bool failed) {
  mxArray *a = madeInCalls;
  while (a != nullptr) {
    mxArray *next = a->nextMade;
    if (a->callDepth >= depth) {
      if (failed) {
        mxDestroyArray(a);
      } else if (depth == 1) {
        untrack(a);
      } else {
        a->callDepth = depth - 1;
      }
    }
    a = next;
  }
}

// Matrices created and not yet destroyed.
extern "C" int svMxLiveArrays(void) { return liveArrays; }
