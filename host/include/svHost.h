/* Host side of our own host: loads a module, calls its entry with matrices,
 * takes back the outputs, and reads what the call printed, warned or raised.
 *
 * A call that ends through mexErrMsgTxt (or a failed constructor) returns to
 * the loader with the message kept; every matrix it made and had not destroyed
 * is destroyed, the outputs it had stored in plhs among them. Outputs of a
 * successful call belong to the caller, who destroys them (svDestroyOutputs).
 * One call runs at a time; nested calls are allowed. */
#ifndef SV_HOST_SVHOST_H
#define SV_HOST_SVHOST_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The signature of a module entry. */
typedef void (*svMexEntry)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* ---- call frame (libmx): the place an ended call returns to ---- */

/* Calls entry once; 0 when it returned, 1 when it ended through svHostAbortCall
 * (then the matrices it made are destroyed and plhs[0..max(nlhs, 1)-1] are NULL).
 * plhs must have room for max(nlhs, 1) outputs. */
SV_MX_API int svHostInvoke(svMexEntry entry, int nlhs, mxArray *plhs[], int nrhs,
                           const mxArray *prhs[]);
/* Ends the innermost running call with text as its error; outside any call it
 * prints text on stderr and aborts the process. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
SV_MX_API void svHostAbortCall(const char *text);
/* Message of the last call that ended with an error ("" before any). */
SV_MX_API const char *svHostLastError(void);
/* Number of matrices created and not yet destroyed (for leak tests). */
SV_MX_API int svMxLiveArrays(void);

/* ---- console (libmex): pass through, or capture for tests ---- */

/* Starts capturing: mexPrintf text and warnings are kept, not shown; clears both. */
SV_MEX_API void svHostCaptureBegin(void);
/* Stops capturing; text goes to stdout and warnings to stderr again. */
SV_MEX_API void svHostCaptureEnd(void);
/* All mexPrintf text since svHostCaptureBegin. */
SV_MEX_API const char *svHostCapturedText(void);
/* Number of warnings since svHostCaptureBegin, and the i-th of them (from 0). */
SV_MEX_API int svHostCapturedWarningCount(void);
SV_MEX_API const char *svHostCapturedWarning(int i);

/* ---- loader (svHost, static) ---- */

typedef struct svModule svModule;

/* Opens the module file at path and finds its entry (mexFunction, or
 * _mexFunction in x86 Windows builds); NULL on failure, with the reason in
 * error (errorSize bytes, may be 0). */
svModule *svOpenModule(const char *path, char *error, size_t errorSize);
/* The module's answer to mexVersion, NULL when it exports none. */
const char *svModuleVersion(const svModule *module);
/* Calls the module's entry: plhs (room for max(nlhs, 1)) receives the outputs.
 * Returns 0 on success; 1 when the call ended with an error, whose message
 * svHostLastError gives, and then every slot of plhs is NULL. */
int svCallModule(svModule *module, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
/* Destroys the outputs in plhs[0..count-1] and sets the slots to NULL. */
void svDestroyOutputs(int count, mxArray *plhs[]);
/* Unloads the module. */
void svCloseModule(svModule *module);

#ifdef __cplusplus
}
#endif

#endif
