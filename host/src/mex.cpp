// Console, warnings and errors of the host: text passes through to the process's
// streams, or is kept for tests while capturing; errors end the running call.
#include "svHost.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool capturing = false;
std::string capturedText;
std::vector<std::string> capturedWarnings;

}  // namespace

// Formats by the standard formatted-output rules and writes the text to stdout,
// or keeps it while capturing; returns the number of characters.
extern "C" int mexPrintf(const char *format, ...) {
  if (format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return length;
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  if (capturing) {
    capturedText.append(text.data(), static_cast<size_t>(length));
  } else {
    std::fwrite(text.data(), 1, static_cast<size_t>(length), stdout);
    std::fflush(stdout);
  }
  return length;
}

// Shows text as a warning ("Warning: text" on stderr), or keeps it while capturing.
extern "C" void mexWarnMsgTxt(const char *text) {
  if (text == nullptr) text = "";
  if (capturing) {
    capturedWarnings.emplace_back(text);
    return;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s\n", text);
  std::fflush(stderr);
}

// Ends the running call with text as its error.
extern "C" void mexErrMsgTxt(const char *text) { svHostAbortCall(text); }

// Starts capturing console text and warnings, with both cleared.
extern "C" void svHostCaptureBegin(void) {
  capturing = true;
  capturedText.clear();
  capturedWarnings.clear();
}

// Lets console text and warnings pass through again.
extern "C" void svHostCaptureEnd(void) { capturing = false; }

// Console text kept since capturing began.
extern "C" const char *svHostCapturedText(void) { return capturedText.c_str(); }

// Number of warnings kept since capturing began.
extern "C" int svHostCapturedWarningCount(void) { return static_cast<int>(capturedWarnings.size()); }

// The i-th warning kept (from 0); "" outside the range.
extern "C" const char *svHostCapturedWarning(int i) {
  if (i < 0 || i >= static_cast<int>(capturedWarnings.size())) return "";
  return capturedWarnings[static_cast<size_t>(i)].c_str();
}
