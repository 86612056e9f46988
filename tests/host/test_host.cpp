// GoogleTest run of the host checks, one test per check.
#include <gtest/gtest.h>

#include "hostSuite.h"

// Names a check in test output.
void PrintTo(const HostCheck &check, std::ostream *os) { *os << check.name; }

class HostCheckTest : public ::testing::TestWithParam<HostCheck> {};

TEST_P(HostCheckTest, Passes) {
  hostModuleDir = SV_TEST_MODULE_DIR;
  HostReport report;
  GetParam().run(report);
  for (const std::string &f : report.failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Host, HostCheckTest, ::testing::ValuesIn(hostChecks, hostChecks + hostCheckCount),
                         [](const ::testing::TestParamInfo<HostCheck> &info) { return std::string(info.param.name); });
