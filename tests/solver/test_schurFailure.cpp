// A real Schur form that LAPACK could not compute or reorder (dgeesx's info > 0) must
// not come back as a solution. The test program defines dgeesx_ itself, so the solver's
// call lands here: it runs the library's routine, then reports a failed reordering.
#include <dlfcn.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testUtil.h"
#include "fortran.h"
#include "sparseVell.h"

namespace {

using testutil::Csr;

using DgeesxFn = decltype(&dgeesx_);  // the LAPACK routine this program stands in for

int failWith = 0;  // info to report after the real routine, 0: leave it

}  // namespace

extern "C" void dgeesx_(const char *jobvs, const char *sort, int (*select)(double *, double *),
                        const char *sense, const int *n, double *a, const int *lda, int *sdim,
                        double *wr, double *wi, double *vs, const int *ldvs, double *rconde,
                        double *rcondv, double *work, const int *lwork, int *iwork,
                        const int *liwork, int *bwork, int *info, size_t jobvs_len,
                        size_t sort_len, size_t sense_len) {
    static DgeesxFn real = (DgeesxFn)dlsym(RTLD_NEXT, "dgeesx_");
    real(jobvs, sort, select, sense, n, a, lda, sdim, wr, wi, vs, ldvs, rconde, rcondv, work,
         lwork, iwork, liwork, bwork, info, jobvs_len, sort_len, sense_len);
    if (failWith != 0 && *lwork != -1) *info = failWith;
}

TEST(SchurFailure, NonZeroInfoIsAFailedPostcondition) {
    struct Case {
        const char *name;
        int info;  // what dgeesx reports
        int returnCode;
    };
    const Case cases[] = {
        {"computed and reordered", 0, 0},
        {"reordering failed", 2 + 1, 2004},  // n + 1 for n = 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int cap = 20, aux = 0, rowsInQ = 0, essential = 0, returnCode = 0;
        Csr h = testutil::csrFromDense(1, 3, {1.0, -2.5, 1.0}, 20);
        Csr newH = testutil::emptyCsr(1, 20), q = testutil::emptyCsr(4, 20);
        std::vector<double> rootr(8, 0.0), rooti(8, 0.0);
        failWith = c.info;
        testutil::beginCapture();
        sparseQuor(&cap, 1, 1, 3, 1, h.mat(), h.matj(), h.mati(), newH.mat(), newH.matj(),
                   newH.mati(), &aux, &rowsInQ, q.mat(), q.matj(), q.mati(), &essential,
                   rootr.data(), rooti.data(), &returnCode, 1e-10, 1e-10, 0, 1, nullptr);
        std::vector<std::string> lines = testutil::splitLines(testutil::endCapture());
        failWith = 0;
        EXPECT_EQ(returnCode, c.returnCode);
        // the step finishes as for its final checks: Q holds its row, the count is true
        EXPECT_EQ(rowsInQ, 1);
        EXPECT_EQ(essential, 2);
        bool reported = false;
        for (const std::string &l : lines) reported |= (l == "sparseVell:1321: failed assertion");
        EXPECT_EQ(reported, c.info != 0);
        bool infoLine = false;
        std::string want = "done dgees: info = " + std::to_string(c.info) + ", sdim= 1, nroot = 2";
        for (const std::string &l : lines) infoLine |= (l == want);
        EXPECT_TRUE(infoLine);
    }
}
