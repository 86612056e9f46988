// Host checks: matrices, calls through the loader, errors, console capture, versions.
#include "hostSuite.h"

#include <cmath>
#include <cstring>

#include "svHost.h"

// Exercises the host's matrix functions and module calls, and records each broken expectation as
// text in the HostReport it is given, so one check can report several failures. Both runners reach
// the checks through the table at the end of the file. A check that calls a module opens the
// probe, builds its inputs as matrices, makes the call, compares the results, frees what it holds
// and closes the module. The checks share this folder and the host's live-array count, last error
// and captured text, so leak tests compare with a count taken beforehand, and messages are read
// before another call is made.
std::string hostModuleDir = ".";

namespace {

// Path of test module name in hostModuleDir, with this platform's suffix.
std::string modulePath(const char *name) { return hostModuleDir + "/" + name + SV_MODULE_SUFFIX; }

// Opens test module name, recording a failure when it does not open.
svModule *openProbe(HostReport &r, const char *name) {
  char error[512];
  svModule *m = svOpenModule(modulePath(name).c_str(), error, sizeof error);
  r.expect(m != nullptr, std::string("cannot open ") + name + ": " + error);
  // Null is returned after the failure is recorded, so callers only have to skip their work and
  // need not report it again.
  return m;
}

// A 1-by-1 real matrix holding v.
mxArray *scalar(double v) {
  mxArray *a = mxCreateDoubleMatrix(1, 1, mxREAL);
  mxGetPr(a)[0] = v;
  // The caller owns the matrix and must destroy it; until then it counts as live, which the leak
  // tests have to allow for.
  return a;
}

// Dense matrices: shape, flags, zero fill, column-major access, scalar, no leak.
void denseCreation(HostReport &r) {
  struct Case { int m, n; mxComplexity c; bool windowsName; };
  // The 0x4 and 4x0 shapes keep one dimension nonzero, so a host that collapsed every empty matrix
  // to 0x0 would fail the shape test. windowsName selects the _700 constructor, which must behave
  // the same.
  const Case cases[] = {{0, 0, mxREAL, false}, {1, 1, mxREAL, false}, {3, 2, mxREAL, true},
                        {2, 3, mxCOMPLEX, false}, {0, 4, mxCOMPLEX, true}, {4, 0, mxREAL, false}};
  // Comparing with the count at entry, not with zero, keeps matrices left by an earlier check from
  // failing this one.
  int base = svMxLiveArrays();
  for (const Case &k : cases) {
    std::string at = "dense " + std::to_string(k.m) + "x" + std::to_string(k.n) +
                     (k.c == mxCOMPLEX ? " complex" : " real") + ": ";
    mxArray *a = k.windowsName ? mxCreateDoubleMatrix_700(k.m, k.n, k.c)
                               : mxCreateDoubleMatrix(k.m, k.n, k.c);
    r.expect(a != nullptr, at + "not created");
    if (a == nullptr) continue;
    r.expect(mxGetM(a) == static_cast<size_t>(k.m) && mxGetN(a) == static_cast<size_t>(k.n), at + "shape");
    r.expect(mxIsDouble(a) && !mxIsSparse(a), at + "flags");
    r.expect((mxIsComplex(a) != 0) == (k.c == mxCOMPLEX), at + "mxIsComplex");
    r.expect((mxGetPi(a) != nullptr) == (k.c == mxCOMPLEX), at + "mxGetPi");
    // The data pointer must be non-null even for the empty shapes, while the sparse index arrays
    // must be absent from a dense matrix.
    r.expect(mxGetPr(a) != nullptr && mxGetIr(a) == nullptr && mxGetJc(a) == nullptr, at + "pointers");
    r.expect(mxGetScalar(a) == 0.0, at + "scalar of zeros");
    double *pr = mxGetPr(a), *pi = mxGetPi(a);
    bool zero = true;
    // The imaginary part is read only when it exists. For empty shapes m * n is 0, so nothing is
    // read.
    for (int i = 0; i < k.m * k.n; ++i) zero = zero && pr[i] == 0.0 && (!pi || pi[i] == 0.0);
    r.expect(zero, at + "zero fill");
    for (int j = 0; j < k.n; ++j)
      for (int i = 0; i < k.m; ++i) pr[i + j * k.m] = 100.0 * i + j;  // a(i,j), column-major
    if (k.m * k.n > 0) {
      // For the 3x2 case this is pr[5], written with i = 2 and j = 1, so it must hold 201.
      r.expect(pr[k.m * k.n - 1] == 100.0 * (k.m - 1) + (k.n - 1), at + "last element");
      // The loop above stored 0 at a(0,0), the same as the zero fill, so a distinct value is
      // needed to show that mxGetScalar reads the element.
      pr[0] = -2.5;
      r.expect(mxGetScalar(a) == -2.5, at + "mxGetScalar");
    }
    mxDestroyArray(a);
  }
  r.expect(svMxLiveArrays() == base, "dense: live arrays not back to start");
}

// Sparse matrices: empty with zeroed storage of the capacity asked for.
void sparseCreation(HostReport &r) {
  struct Case { int m, n, nzmax; };
  // The list includes capacity 0 with a nonempty shape and a capacity that fills all 25 places of
  // a 5x5 matrix.
  const Case cases[] = {{3, 4, 5}, {0, 0, 0}, {2, 1, 0}, {5, 5, 25}, {1, 3, 1}};
  int base = svMxLiveArrays();
  for (const Case &k : cases) {
    std::string at = "sparse " + std::to_string(k.m) + "x" + std::to_string(k.n) + " nzmax " +
                     std::to_string(k.nzmax) + ": ";
    mxArray *a = mxCreateSparse(k.m, k.n, k.nzmax, mxREAL);
    r.expect(a != nullptr, at + "not created");
    if (a == nullptr) continue;
    r.expect(mxGetM(a) == static_cast<size_t>(k.m) && mxGetN(a) == static_cast<size_t>(k.n), at + "shape");
    r.expect(mxIsSparse(a) && mxIsDouble(a) && !mxIsComplex(a) && mxGetPi(a) == nullptr, at + "flags");
    double *pr = mxGetPr(a);
    mwIndex *ir = mxGetIr(a), *jc = mxGetJc(a);
    // All three arrays are required even when nzmax is 0, as in the 2x1 case.
    r.expect(pr != nullptr && ir != nullptr && jc != nullptr, at + "storage");
    bool zero = true;
    // jc has one entry more than there are columns, hence <=; a 0x0 matrix still has jc[0].
    for (int j = 0; j <= k.n; ++j) zero = zero && jc[j] == 0;
    for (int e = 0; e < k.nzmax; ++e) zero = zero && pr[e] == 0.0 && ir[e] == 0;
    r.expect(zero, at + "zeroed storage");
    r.expect(mxGetScalar(a) == 0.0, at + "scalar of no elements");
    if (k.nzmax > 0 && k.m > 0 && k.n > 0) {
      pr[0] = 4.25;  // one element at (m-1, 0)
      ir[0] = k.m - 1;
      // Every later column pointer must be raised to 1 so that column 0 owns the entry and the
      // rest are empty. For 3x4, jc becomes 0 1 1 1 1 and ir[0] is 2.
      for (int j = 1; j <= k.n; ++j) jc[j] = 1;
      r.expect(mxGetScalar(a) == 4.25, at + "scalar of the first element");
    }
    mxDestroyArray(a);
  }
  r.expect(svMxLiveArrays() == base, "sparse: live arrays not back to start");
}

// Constructors refuse negative sizes with NULL outside a call.
void negativeSizesOutsideCall(HostReport &r) {
  int base = svMxLiveArrays();
  r.expect(mxCreateDoubleMatrix(-1, 2, mxREAL) == nullptr, "mxCreateDoubleMatrix(-1, 2)");
  r.expect(mxCreateDoubleMatrix_700(2, -3, mxCOMPLEX) == nullptr, "mxCreateDoubleMatrix_700(2, -3)");
  // The shape is valid here, so only the negative capacity can cause the refusal.
  r.expect(mxCreateSparse(2, 2, -1, mxREAL) == nullptr, "mxCreateSparse(2, 2, -1)");
  r.expect(mxCreateSparse(-2, 2, 1, mxREAL) == nullptr, "mxCreateSparse(-2, 2, 1)");
  r.expect(svMxLiveArrays() == base, "negative sizes: live arrays changed");
}

// A returning call hands back every output slot; the caller then owns and frees them.
void callReturnsOutputs(HostReport &r) {
  svModule *m = openProbe(r, "hostProbe");
  if (m == nullptr) return;
  // With nlhs 0 the module still gets one slot, so the cases expect 1, 1 and 3 outputs.
  const int nlhsCases[] = {0, 1, 3};
  for (int nlhs : nlhsCases) {
    std::string at = "call nlhs " + std::to_string(nlhs) + ": ";
    int base = svMxLiveArrays();
    mxArray *mode = scalar(0);
    const mxArray *prhs[] = {mode};
    mxArray *plhs[3] = {nullptr, nullptr, nullptr};
    int slots = nlhs > 0 ? nlhs : 1;
    r.expect(svCallModule(m, nlhs, plhs, 1, prhs) == 0, at + "failed: " + svHostLastError());
    // The extra 1 is the mode matrix, still held by this check. With nlhs 3 the count must be base
    // + 4.
    r.expect(svMxLiveArrays() == base + 1 + slots, at + "outputs not counted live");
    for (int k = 0; k < slots; ++k) {
      bool ok = plhs[k] != nullptr && mxGetM(plhs[k]) == 2 && mxGetN(plhs[k]) == 3;
      // Testing ok in the loop condition stops the reads after a missing output, a wrong shape or
      // a first mismatch. Element 3 of the second output must be 13.
      for (int i = 0; ok && i < 6; ++i) ok = mxGetPr(plhs[k])[i] == 10.0 * k + i;
      r.expect(ok, at + "output " + std::to_string(k + 1));
    }
    svDestroyOutputs(slots, plhs);
    mxDestroyArray(mode);
    r.expect(svMxLiveArrays() == base, at + "live arrays not back to start");
  }
  svCloseModule(m);
}

// An error ends the call at mexErrMsgTxt, returns its message, and leaves no outputs.
void errorUnwindsWithoutLeaks(HostReport &r) {
  svModule *m = openProbe(r, "hostProbe");
  if (m == nullptr) return;
  struct Case { int mode, nlhs; const char *message; const char *printed; };
  const Case cases[] = {
      {1, 0, "hostProbe: failed after creating outputs", "before error\n"},
      {1, 2, "hostProbe: failed after creating outputs", "before error\n"},
      {5, 1, "hostProbe: failed holding matrices of its own", ""},
      {7, 1, "hostProbe: unknown mode", ""},
      {-1, 1, "hostProbe: mode required", ""},  // called with no inputs
  };
  for (const Case &k : cases) {
    std::string at = "error mode " + std::to_string(k.mode) + " nlhs " + std::to_string(k.nlhs) + ": ";
    int base = svMxLiveArrays();
    mxArray *mode = scalar(k.mode);
    const mxArray *prhs[] = {mode};
    mxArray *plhs[2] = {nullptr, nullptr};
    svHostCaptureBegin();
    // A negative mode passes an input count of 0, which makes the probe fail before it looks at
    // any input.
    int failed = svCallModule(m, k.nlhs, plhs, k.mode < 0 ? 0 : 1, prhs);
    svHostCaptureEnd();
    r.expect(failed == 1, at + "call did not fail");
    r.expect(std::strcmp(svHostLastError(), k.message) == 0, at + "message \"" + svHostLastError() + "\"");
    // An exact match also shows that mode 1 did not go on to print its line after the error.
    r.expect(std::strcmp(svHostCapturedText(), k.printed) == 0,
             at + "printed \"" + svHostCapturedText() + "\"");
    r.expect(plhs[0] == nullptr && plhs[1] == nullptr, at + "output slots not emptied");
    mxDestroyArray(mode);
    // In mode 5 the probe leaves a dense matrix, a sparse matrix and an output behind, so reaching
    // base again means the host freed all three.
    r.expect(svMxLiveArrays() == base, at + "matrices of the call left alive");
  }
  // The host is sound after failed calls: a following call returns normally.
  mxArray *mode = scalar(0);
  const mxArray *prhs[] = {mode};
  mxArray *plhs[1] = {nullptr};
  r.expect(svCallModule(m, 1, plhs, 1, prhs) == 0 && plhs[0] != nullptr, "call after errors failed");
  svDestroyOutputs(1, plhs);
  mxDestroyArray(mode);
  svCloseModule(m);
}

// A constructor asked for a negative size inside a call ends the call like an error.
void constructorFailureEndsCall(HostReport &r) {
  svModule *m = openProbe(r, "hostProbe");
  if (m == nullptr) return;
  int base = svMxLiveArrays();
  mxArray *mode = scalar(4);
  const mxArray *prhs[] = {mode};
  mxArray *plhs[1] = {nullptr};
  svHostCaptureBegin();
  int failed = svCallModule(m, 1, plhs, 1, prhs);
  svHostCaptureEnd();
  // The text is copied so that the comparisons below do not depend on the host's own buffer.
  std::string message = svHostLastError();
  const std::string tail = ": negative dimension";
  r.expect(failed == 1, "negative size in a call: did not fail");
  // Only the ending is fixed, and some text must come before it. The size test comes first because
  // the subtraction would wrap around for a shorter message.
  r.expect(message.size() > tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0,
           "negative size in a call: message \"" + message + "\"");
  // The probe prints right after the failing constructor, so empty text shows that control never
  // came back to it.
  r.expect(std::strcmp(svHostCapturedText(), "") == 0, "negative size in a call: ran on");
  mxDestroyArray(mode);
  // The probe had already stored an output when the constructor failed, so the slot must be
  // emptied and that matrix freed.
  r.expect(plhs[0] == nullptr && svMxLiveArrays() == base, "negative size in a call: outputs leaked");
  svCloseModule(m);
}

// Printed text follows the standard formatting rules and is captured with the warnings.
void printedTextCaptured(HostReport &r) {
  svModule *m = openProbe(r, "hostProbe");
  if (m == nullptr) return;
  mxArray *mode = scalar(2);
  const mxArray *prhs[] = {mode};
  mxArray *plhs[1] = {nullptr};
  svHostCaptureBegin();
  int failed = svCallModule(m, 1, plhs, 1, prhs);
  svHostCaptureEnd();
  r.expect(failed == 0, std::string("print call failed: ") + svHostLastError());
  // 12345.0 under %5.1e gives 1.2e+04, which is seven characters, so the width of 5 adds no
  // padding.
  const char *expected = "3 apples, 1.500 kg\n1e-05|x|1.2e+04|%\n";
  r.expect(std::strcmp(svHostCapturedText(), expected) == 0,
           std::string("printed \"") + svHostCapturedText() + "\"");
  // "% d" would be a conversion if the warning were used as a format, so an exact match shows that
  // it was not.
  r.expect(svHostCapturedWarningCount() == 1 && std::strcmp(svHostCapturedWarning(0), "50% done") == 0,
           "warning not captured as plain text");
  // The first line has 19 characters including the newline, and the probe returns that count as
  // its output.
  r.expect(plhs[0] != nullptr && mxGetScalar(plhs[0]) == std::strlen("3 apples, 1.500 kg\n"),
           "mexPrintf count");
  svDestroyOutputs(1, plhs);
  mxDestroyArray(mode);
  svCloseModule(m);
}

// Accessors give the module the same view of matrices the caller made.
void accessorsAcrossModule(HostReport &r) {
  svModule *m = openProbe(r, "hostProbe");
  if (m == nullptr) return;
  struct Case { const char *what; int kind; double expected[6]; };
  // The expected numbers follow the order in which the probe's describe fills its output, with the
  // scalar last.
  const Case cases[] = {
      {"dense 2x3", 0, {2, 3, 1, 0, 0, 7.5}},
      {"complex 1x2", 1, {1, 2, 1, 0, 1, -1.0}},
      {"sparse 4x3", 2, {4, 3, 1, 1, 0, -2.0}},
      {"empty 0x0", 3, {0, 0, 1, 0, 0, 0.0}},
  };
  for (const Case &k : cases) {
    mxArray *in = nullptr;
    if (k.kind == 0) {
      in = mxCreateDoubleMatrix(2, 3, mxREAL);
      mxGetPr(in)[0] = 7.5;
    } else if (k.kind == 1) {
      in = mxCreateDoubleMatrix(1, 2, mxCOMPLEX);
      mxGetPr(in)[0] = -1.0;
      // The nonzero imaginary part must not show up in the result, as the expected scalar is the
      // real part, -1.
      mxGetPi(in)[0] = 3.0;
    } else if (k.kind == 2) {
      in = mxCreateSparse(4, 3, 2, mxREAL);
      double v[] = {-2.0, 5.0};
      // Column 0 is empty because jc[0] equals jc[1]. The expected scalar is therefore the first
      // stored value, -2, and not the zero at (0,0).
      mwIndex ir[] = {3, 0}, jc[] = {0, 0, 1, 2};  // (3,1) = -2, (0,2) = 5
      std::memcpy(mxGetPr(in), v, sizeof v);
      std::memcpy(mxGetIr(in), ir, sizeof ir);
      std::memcpy(mxGetJc(in), jc, sizeof jc);
    } else {
      in = mxCreateDoubleMatrix(0, 0, mxREAL);
    }
    mxArray *mode = scalar(3);
    const mxArray *prhs[] = {mode, in};
    mxArray *plhs[1] = {nullptr};
    int failed = svCallModule(m, 1, plhs, 2, prhs);
    // The width is tested before the elements so that the loop never reads past a shorter output.
    bool ok = failed == 0 && plhs[0] != nullptr && mxGetN(plhs[0]) == 6;
    for (int i = 0; ok && i < 6; ++i) ok = mxGetPr(plhs[0])[i] == k.expected[i];
    r.expect(ok, std::string("module view of ") + k.what);
    svDestroyOutputs(1, plhs);
    mxDestroyArray(mode);
    mxDestroyArray(in);
  }
  svCloseModule(m);
}

// mexVersion is answered when the module exports it (Linux modules only).
void versionQuery(HostReport &r) {
  struct Case { const char *module; const char *expected; };
#ifdef _WIN32
  const Case cases[] = {{"hostProbe", nullptr}, {"hostProbeBare", nullptr}};
#else
  const Case cases[] = {{"hostProbe", "MATLAB R14 native"}, {"hostProbeBare", nullptr}};
#endif
  for (const Case &k : cases) {
    svModule *m = openProbe(r, k.module);
    if (m == nullptr) continue;
    const char *v = svModuleVersion(m);
    // When no version is expected the answer must be null; an empty string would fail.
    bool ok = k.expected == nullptr ? v == nullptr : v != nullptr && std::strcmp(v, k.expected) == 0;
    r.expect(ok, std::string("mexVersion of ") + k.module + ": " + (v ? v : "(none)"));
    // The version text comes from the module, so it is compared and reported before the module is
    // closed.
    svCloseModule(m);
  }
}

// A module file that does not exist gives NULL and a reason.
void openMissingModule(HostReport &r) {
  // Starting with an empty string means the later test passes only if svOpenModule wrote a reason.
  char error[512] = "";
  svModule *m = svOpenModule(modulePath("noSuchModule").c_str(), error, sizeof error);
  r.expect(m == nullptr, "missing module opened");
  r.expect(error[0] != '\0', "missing module: no reason given");
  svCloseModule(m);
}

}  // namespace

// The GoogleTest run uses these names as test name suffixes, so they must be unique and contain
// only letters, digits and underscores.
const HostCheck hostChecks[] = {
    {"denseCreation", denseCreation},
    {"sparseCreation", sparseCreation},
    {"negativeSizesOutsideCall", negativeSizesOutsideCall},
    {"callReturnsOutputs", callReturnsOutputs},
    {"errorUnwindsWithoutLeaks", errorUnwindsWithoutLeaks},
    {"constructorFailureEndsCall", constructorFailureEndsCall},
    {"printedTextCaptured", printedTextCaptured},
    {"accessorsAcrossModule", accessorsAcrossModule},
    {"versionQuery", versionQuery},
    {"openMissingModule", openMissingModule},
};
// The count follows the table, so a new check needs only a new entry above.
const int hostCheckCount = sizeof hostChecks / sizeof hostChecks[0];
