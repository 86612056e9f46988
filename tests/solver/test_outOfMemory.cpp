// A step of sparseQuor that cannot get its work storage gives up as after a failed
// check, with the failure table's outputs: step 1 leaves no auxiliary rows, step 2 no
// Q. This program replaces the global operator new, so that one allocation of a chosen
// size, made inside the solver, fails as an exhausted heap would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modelUtil.h"
#include "refusedAllocation.h"
#include "sparseVell.h"
#include "testUtil.h"

using refusedAllocation::failSize;
using refusedAllocation::refused;

using namespace modelutil;

TEST(SparseQuorOutOfMemory, StepsGiveUpWithTheirOutputs) {
    // B = 0.5 I + 0.2 S, M = I + 0.1 S', N = -3 I + 0.1 S of order 60 (S the upper shift):
    // the Arnoldi path's vectors are refused, and the Schur form's work is (2n+1)n+1
    // doubles for n = 120, an allocation no other part of the solve makes.
    const int r = 60, n = 2 * r, capacity = 40 * r * r + 1000;
    Dense b(r * r, 0.0), m(r * r, 0.0), nn(r * r, 0.0);
    for (int i = 0; i < r; i++) {
        b[i * r + i] = 0.5;
        m[i * r + i] = 1.0;
        nn[i * r + i] = -3.0;
        if (i + 1 < r) {
            b[i * r + i + 1] = 0.2;
            m[(i + 1) * r + i] = 0.1;
            nn[i * r + i + 1] = 0.1;
        }
    }
    Model md = oneLeadModel(r, b, m, nn);
    const size_t schurWork = ((size_t)(2 * n + 1) * n + 1) * sizeof(double);
    struct Case {
        const char *name;
        int useArpack;
        size_t failing;  // bytes
        int code, aux, rowsInQ;
    } cases[] = {
        {"Schur work, Schur path", 0, schurWork, 2004, 0, -1},
        {"Schur work, after the Arnoldi vectors are refused", 1, schurWork, 2004, 0, -1},
        // the first capacity-sized array after the call starts is step 1's
        {"step 1's work", 0, (size_t)capacity * sizeof(double), 2007, -1, 7},
        {"nothing refused", 1, 0, 0, 0, r},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Solve s;
        s.hTriple = testutil::csrFromDense(r, 3 * r, md.h, capacity);
        s.newH = testutil::emptyCsr(r, capacity);
        s.qTriple = testutil::emptyCsr(3 * r, capacity);
        std::vector<double> rootr(3 * r, 0.0), rooti(3 * r, 0.0);
        s.maxElements = capacity;
        s.rowsInQ = 7;  // what the caller passed, if the call leaves it
        refused = 0;
        testutil::beginCapture();
        failSize = tc.failing;
        sparseQuor(&s.maxElements, 1, r, 3 * r, 1, s.hTriple.mat(), s.hTriple.matj(),
                   s.hTriple.mati(), s.newH.mat(), s.newH.matj(), s.newH.mati(), &s.aux,
                   &s.rowsInQ, s.qTriple.mat(), s.qTriple.matj(), s.qTriple.mati(), &s.essential,
                   rootr.data(), rooti.data(), &s.returnCode, 1e-10, 1e-10, tc.useArpack, 1,
                   nullptr);
        failSize = 0;
        s.printed = testutil::endCapture();
        EXPECT_EQ(refused, tc.failing != 0 ? 1 : 0);
        EXPECT_EQ(s.returnCode, tc.code) << s.printed;
        EXPECT_EQ(s.aux, tc.aux);
        EXPECT_EQ(s.rowsInQ, tc.rowsInQ);
        EXPECT_EQ(s.printed.find("not enough memory for the work storage") != std::string::npos,
                  tc.code != 0);
        if (tc.code != 0) {
            EXPECT_EQ(s.maxElements, capacity);
            EXPECT_EQ(s.printed.find("augmentQmat:  cpu step time"), std::string::npos);
        }
    }
}
