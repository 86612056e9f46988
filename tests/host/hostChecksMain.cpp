// Plain host-check program for the cross builds: runs every check, prints each
// outcome and exits 0 only when all pass. Argument: folder of the test modules.
#include <cstdio>

#include "hostSuite.h"

int main(int argc, char **argv) {
  if (argc > 1) hostModuleDir = argv[1];
  int failed = 0;
  for (int i = 0; i < hostCheckCount; ++i) {
    HostReport report;
    hostChecks[i].run(report);
    std::printf("%s %s\n", report.failures.empty() ? "PASS" : "FAIL", hostChecks[i].name);
    for (const std::string &f : report.failures) std::printf("    %s\n", f.c_str());
    if (!report.failures.empty()) ++failed;
  }
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
