// Test module for the host: the first input selects what the call does.
//   0: fills max(nlhs,1) 2-by-3 outputs, output k holding 10k + i at position i
//   1: stores max(nlhs,1) outputs, prints a line, then ends with an error
//   2: prints two formatted lines and warns; output 1 is mexPrintf's first count
//   3: describes input 2 as [rows cols isDouble isSparse isComplex scalar]
//   4: stores one output, then asks the constructor for a negative size
//   5: makes a dense and a sparse matrix of its own, stores one output, then ends
//      with an error without destroying them
#include "mex.h"

// Fills output k of plhs with 10k + i at position i, for every slot the host gave.
static void fillOutputs(int nlhs, mxArray *plhs[]) {
  int slots = nlhs > 0 ? nlhs : 1;
  for (int k = 0; k < slots; ++k) {
    plhs[k] = mxCreateDoubleMatrix(2, 3, mxREAL);
    double *v = mxGetPr(plhs[k]);
    for (int i = 0; i < 6; ++i) v[i] = 10.0 * k + i;
  }
}

// Writes the description of a into a new 1-by-6 output.
static mxArray *describe(const mxArray *a) {
  mxArray *d = mxCreateDoubleMatrix(1, 6, mxREAL);
  double *v = mxGetPr(d);
  v[0] = static_cast<double>(mxGetM(a));
  v[1] = static_cast<double>(mxGetN(a));
  v[2] = mxIsDouble(a);
  v[3] = mxIsSparse(a);
  v[4] = mxIsComplex(a);
  v[5] = mxGetScalar(a);
  return d;
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1) mexErrMsgTxt("hostProbe: mode required");
  int mode = static_cast<int>(mxGetScalar(prhs[0]));
  if (mode == 0) {
    fillOutputs(nlhs, plhs);
  } else if (mode == 1) {
    fillOutputs(nlhs, plhs);
    mexPrintf("before error\n");
    mexErrMsgTxt("hostProbe: failed after creating outputs");
    mexPrintf("unreachable\n");
  } else if (mode == 2) {
    int count = mexPrintf("%d apples, %.3f kg\n", 3, 1.5);
    mexPrintf("%g|%s|%5.1e|%%\n", 1e-5, "x", 12345.0);
    mexWarnMsgTxt("50% done");
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(plhs[0])[0] = count;
  } else if (mode == 3) {
    if (nrhs < 2) mexErrMsgTxt("hostProbe: input 2 required");
    plhs[0] = describe(prhs[1]);
  } else if (mode == 4) {
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxCreateDoubleMatrix(-1, 2, mxREAL);
    mexPrintf("unreachable\n");
  } else if (mode == 5) {
    mxArray *work = mxCreateDoubleMatrix(3, 3, mxREAL);
    mxArray *pattern = mxCreateSparse(4, 4, 2, mxCOMPLEX);
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(work)[0] = mxGetPr(pattern)[0] = 1.0;
    mexErrMsgTxt("hostProbe: failed holding matrices of its own");
  } else {
    mexErrMsgTxt("hostProbe: unknown mode");
  }
}

#ifdef SV_PROBE_VERSION
extern "C" const char *mexVersion(void) { return "MATLAB R14 native"; }
#endif
