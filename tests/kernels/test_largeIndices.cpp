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

// Resident memory of this process, in MiB.
double residentMiB() {
  long pages = 0, resident = 0;
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0.0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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

// vectorVarFilter with K = 46342 series and one lag: each K x K block holds K*K =
// 2147580964 coefficients (17.2 GB), and the block rows of the last two series start
// past 2^31 (46340 * 46342 = 2147488280). One row is computed from a pre-sample row;
// A is passed as B too. A few coefficients are non-zero, among them those of the last
// series, so every term that reaches the output comes from a known element:
//   s(1, k) = c[k] + sum_l x(0, l) A[k*K + l] + sum_l s0[l] A[k*K + l].
TEST(LargeIndices, VectorVarFilterBlocksPast32Bits) {
  const std::string unavailable = largeCasesUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const size_t K = 46342;
  const double residentBefore = residentMiB();
  HostMatrix A = zeroMatrix(K, K);
  if (A == nullptr) GTEST_SKIP() << "the host refused a " << K << " x " << K << " matrix (17.2 GB)";
  EXPECT_LT(residentMiB() - residentBefore, residentAllowanceMiB) << "the zero-filled matrix was written";

  struct Coefficient {
    size_t k, l;
    double value;
  };
  const Coefficient coefficients[] = {
      {0, 0, 0.5}, {1, K - 1, 0.25}, {46339, 7, 2.0}, {46340, 3, 0.75}, {K - 1, 0, 1.5}, {K - 1, K - 1, -0.5}};
  for (const Coefficient &a : coefficients) mxGetPr(A.get())[a.k * K + a.l] = a.value;

  HostMatrix x = zeroMatrix(2, K), c = zeroMatrix(K, 1), s0 = zeroMatrix(K, 1);
  for (size_t l = 0; l < K; ++l) {
    mxGetPr(x.get())[2 * l] = static_cast<double>(l % 7 + 1);
    mxGetPr(c.get())[l] = static_cast<double>(l % 5) * 0.5;
    mxGetPr(s0.get())[l] = static_cast<double>(l % 3 + 1);
  }
  HostMatrix m = scalarMatrix(1), series = scalarMatrix(static_cast<double>(K)), L = scalarMatrix(1),
             unused = scalarMatrix(0);
  HostMatrix s = callForOutput("vectorVarFilter", {x.get(), c.get(), A.get(), A.get(), m.get(), series.get(),
                                                   unused.get(), L.get(), unused.get(), s0.get()});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(mxGetM(s.get()), 2u);
  ASSERT_EQ(mxGetN(s.get()), K);

  std::vector<double> expected(2 * K);
  for (size_t k = 0; k < K; ++k) {
    expected[2 * k] = static_cast<double>(k % 3 + 1);
    expected[2 * k + 1] = static_cast<double>(k % 5) * 0.5;
  }
  for (const Coefficient &a : coefficients) // the driving term, added first
    expected[2 * a.k + 1] += static_cast<double>(a.l % 7 + 1) * a.value;
  for (const Coefficient &a : coefficients) // then the own-lag term
    expected[2 * a.k + 1] += static_cast<double>(a.l % 3 + 1) * a.value;
  const double *out = mxGetPr(s.get());
  size_t wrong = 0;
  for (size_t i = 0; i < 2 * K; ++i)
    if (out[i] != expected[i] && wrong++ < 8)
      ADD_FAILURE() << "s(" << i % 2 << ", " << i / 2 << ") = " << out[i] << ", expected " << expected[i];
  EXPECT_EQ(wrong, 0u);
  EXPECT_LT(residentMiB() - residentBefore, residentAllowanceMiB) << "the call wrote gigabytes";
}

} // namespace
