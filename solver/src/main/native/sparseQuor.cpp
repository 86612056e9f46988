// Solver entry: checks the call, then runs the autoregression (auxiliary initial
// conditions) and the augmentation of Q by the invariant space of the large roots.
#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "sparseVellInternal.h"

// 1 when every stored column index of H (hrows rows, valid triple) is at most hcols.
static int columnsWithin(int hrows, int hcols, int *hmatj, int *hmati) {
    int count = hmati[hrows] - hmati[0];
    for (int k = 0; k < count; k++)
        if (hmatj[k] > hcols) return 0;
    return 1;
}

// Largest hrows for which hrows*hrows+1, the room of the QR factors, fits an int.
static const int maxRowsForFactors = 46340;

// Q, roots and counts of the model H (hrows x hcols); see sparseVell.h.
void sparseQuor(int *maxNumberOfHElements, int discreteTime, int hrows, int hcols, int leads,
                double *hmat, int *hmatj, int *hmati,
                double *newHmat, int *newHmatj, int *newHmati,
                int *auxiliaryInitialConditions, int *rowsInQ,
                double *qmat, int *qmatj, int *qmati,
                int *essential, double *rootr, double *rooti, int *returnCode,
                double ZERO_TOLERANCE, double ZERO_TOL1, int USEARPACK, int TESTBLANCHARDKAHN,
                void *aPointerToVoid) {
    static int maxHElementsEncountered = 0;
    ::ZERO_TOLERANCE = ZERO_TOLERANCE;
    ::ZERO_TOL1 = ZERO_TOL1;
    ::USEARPACK = USEARPACK;
    ::TESTBLANCHARDKAHN = TESTBLANCHARDKAHN;
    int capacity = *maxNumberOfHElements;
    qr_sec = 0.0;
    assert_sec = 0.0;
    alloc_sec = 0.0;
    tmpcpusec = 0.0;
    qr_count = 0;
    assert_count = 0;
    alloc_count = 0;
    time_rightMostAllZeroQ = 0.0;
    count_rightMostAllZeroQ = 0;
    time_augmentQ = 0.0;
    time_autoregression = 0.0;

    checkAssertion(*maxNumberOfHElements > 0, 286, 2781, returnCode);
    // hrows*hrows+1 sizes the factors of the lead block's QR: it must fit an int
    checkAssertion(hrows >= 1 && hrows <= maxRowsForFactors, 287, 2792, returnCode);
    checkAssertion(hcols > 0 && hcols >= hrows && hrows != 0 && hcols % hrows == 0, 288, 2800,
                   returnCode);
    checkAssertion(leads > 0, 289, 2809, returnCode);
    // a column beyond hcols would make the products write past their hcols-sized work
    checkAssertion(validCSRMatrix(hrows, hmat, hmatj, hmati) &&
                       columnsWithin(hrows, hcols, hmatj, hmati),
                   290, 2818, returnCode);
    checkAssertion(hrows >= 0 && hmati[hrows] - hmati[0] <= *maxNumberOfHElements, 291, 2826,
                   returnCode);
    checkAssertion(*auxiliaryInitialConditions >= 0, 292, 2838, returnCode);
    checkAssertion(*rowsInQ >= *auxiliaryInitialConditions, 293, 2848, returnCode);
    checkAssertion(*rowsInQ == 0 || validCSRMatrix(*rowsInQ, qmat, qmatj, qmati), 294, 2857,
                   returnCode);
    if (*returnCode != 0) return;

    // Work storage is sized from the capacity and the dimensions; a caller's capacity
    // beyond the memory at hand must not end the process from inside the library.
    try {
    int rsize = hrows * hrows + 1;
    std::vector<double> annihilator(rsize, 0.0), rmat(rsize, 0.0);
    std::vector<int> annihilatorj(rsize, 0), annihilatori(hrows + 1, 1);
    std::vector<int> rmatj(rsize, 0), rmati(hrows + 1, 1);
    std::vector<int> prow(hrows, 0), pcol(hrows, 0);
    qmati[0] = 1;
    double time0 = cpuSeconds();
    *returnCode = 0;

    *auxiliaryInitialConditions =
        autoRegression(maxNumberOfHElements, returnCode, hrows, hcols, hmat, hmatj, hmati, qmat,
                       qmatj, qmati, newHmat, newHmatj, newHmati, annihilator.data(),
                       annihilatorj.data(), annihilatori.data(), rmat.data(), rmatj.data(),
                       rmati.data(), prow.data(), pcol.data(), aPointerToVoid);
    if (*returnCode != 0) return;
    maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);
    *maxNumberOfHElements = capacity;
    time_autoregression = cpuSeconds() - time0;
    printf("autoregression:  cpu step time = %g\n", time_autoregression);

    int constraintsNeeded = leads * hrows;
    time0 = cpuSeconds();
    *rowsInQ = augmentQmatWithInvariantSpaceVectors(
        maxNumberOfHElements, returnCode, discreteTime, hrows, hcols, hmat, hmatj, hmati,
        annihilator.data(), annihilatorj.data(), annihilatori.data(), rmat.data(), rmatj.data(),
        rmati.data(), prow.data(), pcol.data(), *auxiliaryInitialConditions, constraintsNeeded,
        qmat, qmatj, qmati, essential, rootr, rooti, aPointerToVoid);
    if (*returnCode != 0) return;
    maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);
    *maxNumberOfHElements = capacity;
    time_augmentQ = cpuSeconds() - time0;
    printf("augmentQmat:  cpu step time = %g\n", time_augmentQ);

    *maxNumberOfHElements = maxHElementsEncountered;
    } catch (const std::exception &) { // bad_alloc, or a size beyond what a vector can hold
        printf("sparseQuor:  not enough memory for the work storage\n");
        *returnCode = 2007;
    }
}
