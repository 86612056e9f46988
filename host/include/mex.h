/* Host extension interface of our own host: matrices (libmx) and console,
 * warnings and errors (libmex), as the modules use them.
 *
 * A dense matrix holds column-major doubles (real, or real and imaginary).
 * A sparse matrix is column-compressed: values, zero-based row indices
 * (mxGetIr) and column starts (mxGetJc, columns+1 of them, the first 0).
 * Sizes and indices are 32-bit signed in this host. */
#ifndef SV_HOST_MEX_H
#define SV_HOST_MEX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(SV_HOST_BUILDING_LIBMX)
#define SV_MX_API __declspec(dllexport)
#elif defined(_WIN32)
#define SV_MX_API __declspec(dllimport)
#else
#define SV_MX_API __attribute__((visibility("default")))
#endif

#if defined(_WIN32) && defined(SV_HOST_BUILDING_LIBMEX)
#define SV_MEX_API __declspec(dllexport)
#elif defined(_WIN32)
#define SV_MEX_API __declspec(dllimport)
#else
#define SV_MEX_API __attribute__((visibility("default")))
#endif

typedef struct mxArray_tag mxArray;
typedef int mwSize;
typedef int mwIndex;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* ---- libmx ---- */
SV_MX_API double mxGetScalar(const mxArray *a);     /* first element, 0.0 when empty */
SV_MX_API double *mxGetPr(const mxArray *a);        /* real values */
SV_MX_API double *mxGetPi(const mxArray *a);        /* imaginary values, NULL when real */
SV_MX_API mwIndex *mxGetIr(const mxArray *a);       /* sparse: row indices, from 0 */
SV_MX_API mwIndex *mxGetJc(const mxArray *a);       /* sparse: column starts, from 0 */
SV_MX_API size_t mxGetM(const mxArray *a);          /* rows */
SV_MX_API size_t mxGetN(const mxArray *a);          /* columns */
SV_MX_API int mxIsDouble(const mxArray *a);
SV_MX_API int mxIsSparse(const mxArray *a);
SV_MX_API int mxIsComplex(const mxArray *a);
SV_MX_API mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);      /* zero-filled */
SV_MX_API mxArray *mxCreateDoubleMatrix_700(mwSize m, mwSize n, mxComplexity c);  /* the same */
SV_MX_API mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c); /* empty, zeroed */
SV_MX_API void mxDestroyArray(mxArray *a);

/* ---- libmex ---- */
SV_MEX_API int mexPrintf(const char *format, ...);  /* formatted text on the console */
SV_MEX_API void mexWarnMsgTxt(const char *text);    /* plain text; returns */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
SV_MEX_API void mexErrMsgTxt(const char *text);     /* plain text; ends the call */

/* Windows modules built for this host call the constructor under its versioned name. */
#if defined(_WIN32) && !defined(SV_HOST_BUILDING_LIBMX)
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#endif

/* Linux modules export their entry by visibility; Windows modules by a .def file
 * that names only the entry (_mexFunction on x86, mexFunction on x86-64). */
#ifdef _WIN32
#define SV_MODULE_API
#else
#define SV_MODULE_API __attribute__((visibility("default")))
#endif

/* The entry every module defines: nlhs outputs requested, plhs with room for
 * nlhs of them (one when nlhs is 0), nrhs inputs in prhs, read only. */
SV_MODULE_API void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* Optional version query of a Linux module; the host asks for it when exported. */
SV_MODULE_API const char *mexVersion(void);

#ifdef __cplusplus
}
#endif

#endif
