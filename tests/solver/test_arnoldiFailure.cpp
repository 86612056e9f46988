// A failed Arnoldi iteration hands the step to the Schur form; only when that cannot
// get its work storage either does the step give up, at the iteration's own site. This
// program replaces the global operator new, so that one allocation of a chosen size
// fails as an exhausted heap would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modelUtil.h"
#include "refusedAllocation.h"
#include "sparseVell.h"
#include "testUtil.h"

using refusedAllocation::failSize;

using namespace modelutil;

TEST(ArnoldiFailure, SchurFormWithoutStorageGivesUpAtTheIterationsSite) {
    // The two-lag model (n = 6): its iteration stops at its limit from nearly every start,
    // and the Schur form's work, (2n + 1) n + 1 doubles, is an allocation no other part of
    // the solve makes.
    Dense b;
    const Model md = twoLagModel(&b);
    const int n = 6, capacity = 2000;
    const size_t schurWork = ((size_t)(2 * n + 1) * n + 1) * sizeof(double);
    struct Case {
        const char *name;
        size_t failing;  // bytes
        int code, rowsInQ;
    } cases[] = {{"Schur work refused", schurWork, 2004, -1}, {"nothing refused", 0, 0, 2}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Solve s;
        for (int call = 0; call < 5; call++) {  // until a call whose iteration failed
            s = Solve();
            s.hTriple = testutil::csrFromDense(2, 8, md.h, capacity);
            s.newH = testutil::emptyCsr(2, capacity);
            s.qTriple = testutil::emptyCsr(8, capacity);
            std::vector<double> rootr(8, 0.0), rooti(8, 0.0);
            s.maxElements = capacity;
            testutil::beginCapture();
            failSize = tc.failing;
            sparseQuor(&s.maxElements, 1, 2, 8, 1, s.hTriple.mat(), s.hTriple.matj(),
                       s.hTriple.mati(), s.newH.mat(), s.newH.matj(), s.newH.mati(), &s.aux,
                       &s.rowsInQ, s.qTriple.mat(), s.qTriple.matj(), s.qTriple.mati(),
                       &s.essential, rootr.data(), rooti.data(), &s.returnCode, 1e-10, 1e-10, 1,
                       1, nullptr);
            failSize = 0;
            s.printed = testutil::endCapture();
            if (s.printed.find("error return from dnaupd, ierr=1\n") != std::string::npos) break;
        }
        ASSERT_NE(s.printed.find("error return from dnaupd, ierr=1\n"
                                 "unable to use ARPACK, switching to DGEESX\n"),
                  std::string::npos)
            << s.printed;
        EXPECT_EQ(s.returnCode, tc.code) << s.printed;
        EXPECT_EQ(s.rowsInQ, tc.rowsInQ);
        EXPECT_EQ(s.essential, n);
        bool site = s.printed.find("unable to compute eigenvalues using ARPACK\n"
                                   "violation number=2004\n") != std::string::npos;
        EXPECT_EQ(site, tc.code != 0);
        EXPECT_EQ(s.printed.find("using dgees\n") != std::string::npos, tc.code == 0);
        if (tc.code != 0) EXPECT_EQ(s.maxElements, capacity);
    }
}
