// Call frames of the host: where a module call that ends through an error returns to.
#include "svHost.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

// On Windows the builtin jump restores registers without SEH unwinding through
// the module's frames; elsewhere the standard jump does the same.
#if defined(_WIN32)
typedef void *JumpBuffer[5];
#define SV_SETJMP(b) __builtin_setjmp(b)
#define SV_LONGJMP(b) __builtin_longjmp(b, 1)
#else
typedef std::jmp_buf JumpBuffer;
#define SV_SETJMP(b) setjmp(b)
#define SV_LONGJMP(b) std::longjmp(b, 1)
#endif

namespace {

// One running call: its return point, the call it runs inside and how many calls
// run, itself included.
struct CallFrame {
  JumpBuffer returnPoint;
  CallFrame *outer;
  int depth;
};

CallFrame *innermostCall = nullptr;
std::string lastCallError;

}  // namespace

void svMxCallEnded(int depth, bool failed);

// True while a module call runs (constructors end the call on failure then).
bool svHostInCall() { return innermostCall != nullptr; }

// Number of module calls running, nested ones included.
int svHostCallDepth() { return innermostCall != nullptr ? innermostCall->depth : 0; }

// Calls entry inside a new frame; 1 when the call was ended by svHostAbortCall.
extern "C" int svHostInvoke(svMexEntry entry, int nlhs, mxArray *plhs[], int nrhs,
                            const mxArray *prhs[]) {
  CallFrame frame;
  frame.outer = innermostCall;
  frame.depth = svHostCallDepth() + 1;
  innermostCall = &frame;
  if (SV_SETJMP(frame.returnPoint) == 0) {
    entry(nlhs, plhs, nrhs, prhs);
    innermostCall = frame.outer;
    svMxCallEnded(frame.depth, false);
    return 0;
  }
  innermostCall = frame.outer;  // back here from svHostAbortCall
  svMxCallEnded(frame.depth, true);
  const int slots = nlhs > 0 ? nlhs : 1;
  for (int i = 0; i < slots; ++i) plhs[i] = nullptr;  // destroyed with the rest of the call's matrices
  return 1;
}

// Keeps text as the call's error and jumps back to the innermost call frame.
extern "C" void svHostAbortCall(const char *text) {
  if (text == nullptr) text = "";
  if (innermostCall == nullptr) {
    std::fprintf(stderr, "Error outside a module call: %s\n", text);
    std::abort();
  }
  lastCallError.assign(text);
  SV_LONGJMP(innermostCall->returnPoint);
}

// Message of the last call that ended with an error.
extern "C" const char *svHostLastError(void) { return lastCallError.c_str(); }
