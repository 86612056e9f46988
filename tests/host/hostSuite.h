// Host checks shared by the GoogleTest suite and the plain cross-build program.
#ifndef SV_TESTS_HOST_SUITE_H
#define SV_TESTS_HOST_SUITE_H

#include <string>
#include <vector>

// Failures found by one check, each a line of text.
struct HostReport {
  std::vector<std::string> failures;
  void expect(bool ok, const std::string &what) {
    if (!ok) failures.push_back(what);
  }
};

// One named check of the host.
struct HostCheck {
  const char *name;
  void (*run)(HostReport &report);
};

// Folder holding the test modules (set before the checks run).
extern std::string hostModuleDir;

// Every check, in order, and their number.
extern const HostCheck hostChecks[];
extern const int hostCheckCount;

#endif
