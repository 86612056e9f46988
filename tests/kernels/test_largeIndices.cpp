// Kernel modules on arrays whose index products pass 2^31, through the host. The large
// inputs are zero-filled host matrices of many gigabytes whose pages are never written:
// the host creates them with calloc, which leaves fresh pages mapped to the system's
// shared zero page until they are written, so reading them costs address space, not
// memory. Each case checks that the process's resident memory stays small, which also
// shows that the host's constructor did not write the zeros itself.
//
// The cases are skipped, with the reason, where such an allocation is refused (a 32-bit
// process, a host short of address space) and under tools that fill or shadow every
// allocated byte (valgrind writes the zeros of calloc; AddressSanitizer writes one shadow
// byte per eight on release): there a case would write gigabytes.
#include "kernelCall.h"
#include "largeVectorCase.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <valgrind/valgrind.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SV_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SV_TEST_ADDRESS_SANITIZER 1
#endif

namespace {

using largeVectorCase::residentMiB;

// Why large cases cannot run in this process, or "" when they can.
std::string largeCasesUnavailable() {
  if (sizeof(void *) < 8) return "a 32-bit process cannot address the arrays";
  if (RUNNING_ON_VALGRIND) return "valgrind writes every byte that calloc returns";
#if defined(SV_TEST_ADDRESS_SANITIZER)
  return "AddressSanitizer writes the shadow of every released byte";
#else
  return "";
#endif
}

// Resident memory may grow by this much in a case: the few pages written, page tables.
constexpr double residentAllowanceMiB = 256.0;

struct Destroy {
  void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using HostMatrix = std::unique_ptr<mxArray, Destroy>;

// A zero-filled rows x cols host matrix, made outside any call (null when the host
// refuses it). Its pages are advised as transparent huge pages, so that a read maps the
// huge zero page: a read of gigabytes then takes a few thousand faults, not millions.
HostMatrix zeroMatrix(size_t rows, size_t cols) {
  HostMatrix a(mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL));
  if (a == nullptr) return a;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mxGetPr(a.get()));
  const uintptr_t end = begin + rows * cols * sizeof(double);
  const uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
  if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
  return a;
}

// Calls module with one output; the output, or null after a refusal (reported).
HostMatrix callForOutput(const char *module, const std::vector<const mxArray *> &inputs) {
  const std::string path = std::string(SV_KERNEL_MODULE_DIR) + "/" + module + ".mexa64";
  char error[512] = "";
  svModule *m = svOpenModule(path.c_str(), error, sizeof error);
  if (m == nullptr) {
    ADD_FAILURE() << "cannot open " << path << ": " << error;
    return nullptr;
  }
  mxArray *plhs[1] = {nullptr};
  if (svCallModule(m, 1, plhs, static_cast<int>(inputs.size()), const_cast<const mxArray **>(inputs.data())) != 0)
    ADD_FAILURE() << module << " refused: " << svHostLastError();
  svCloseModule(m);
  return HostMatrix(plhs[0]);
}

HostMatrix scalarMatrix(double v) {
  HostMatrix a(mxCreateDoubleMatrix(1, 1, mxREAL));
  mxGetPr(a.get())[0] = v;
  return a;
}

// vectorVarFilter on blocks of 17.2 GB whose row offsets pass 2^31 (largeVectorCase.h).
TEST(LargeIndices, VectorVarFilterBlocksPast32Bits) {
  const std::string unavailable = largeCasesUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  using namespace largeVectorCase;
  const double residentBefore = residentMiB();
  HostMatrix A = zeroMatrix(series, series);
  if (A == nullptr) GTEST_SKIP() << "the host refused a " << series << " x " << series << " matrix (17.2 GB)";
  EXPECT_LT(residentMiB() - residentBefore, residentAllowanceMiB) << "the zero-filled matrix was written";

  HostMatrix x = zeroMatrix(rows, series), c = zeroMatrix(series, 1), s0 = zeroMatrix(series, 1);
  fill(mxGetPr(x.get()), mxGetPr(c.get()), mxGetPr(s0.get()), mxGetPr(A.get()));
  HostMatrix m = scalarMatrix(1), K = scalarMatrix(static_cast<double>(series)), L = scalarMatrix(1),
             unused = scalarMatrix(0);
  HostMatrix s = callForOutput("vectorVarFilter", {x.get(), c.get(), A.get(), A.get(), m.get(), K.get(),
                                                   unused.get(), L.get(), unused.get(), s0.get()});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(mxGetM(s.get()), rows);
  ASSERT_EQ(mxGetN(s.get()), series);
  const std::vector<double> want = expected();
  const double *out = mxGetPr(s.get());
  size_t wrong = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (out[i] != want[i] && wrong++ < 8)
      ADD_FAILURE() << "s(" << i % rows << ", " << i / rows << ") = " << out[i] << ", expected " << want[i];
  EXPECT_EQ(wrong, 0u);
  EXPECT_LT(residentMiB() - residentBefore, residentAllowanceMiB) << "the call wrote gigabytes";
}

} // namespace
