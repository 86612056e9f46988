// Solver entry: checks the call, then runs the autoregression (auxiliary initial
// conditions) and the augmentation of Q by the invariant space of the large roots.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "sparseVellInternal.h"

// 1 when the row starts of a triple of rows rows begin at 1 or later and never fall,
// and its elements lie within the first capacity positions: the positions its rows
// occupy are then storage the caller holds.
static int rowsWithinRoom(int rows, const int *mati, int capacity) {
    if (mati[0] < 1) return 0;
    for (int r = 0; r < rows; r++)
        if (mati[r + 1] < mati[r]) return 0;
    return mati[rows] - 1 <= capacity;
}

// 1 when every column index H (hrows rows, rows within its room) stores lies in 1..hcols.
static int columnsWithin(int hrows, int hcols, int *hmatj, int *hmati) {
    for (int p = hmati[0]; p < hmati[hrows]; p++)
        if (hmatj[p - 1] < 1 || hmatj[p - 1] > hcols) return 0;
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
    // leads*hrows, the rows Q needs, and the few roots beyond them the invariant space
    // may compute must fit an int
    checkAssertion(leads > 0 && (hrows < 1 || leads <= (INT_MAX - 3) / hrows), 289, 2809, returnCode);
    // H's elements are read only when their count fits the capacity (site 291 reports it
    // otherwise); then its rows must occupy positions within it, and a column outside
    // 1..hcols would make the products write outside their hcols-sized work
    const int hFits = hrows >= 0 && (long long)hmati[hrows] - hmati[0] <= capacity;
    checkAssertion(hrows >= 0 && (!hFits || (rowsWithinRoom(hrows, hmati, capacity) &&
                                             validCSRMatrix(hrows, hmat, hmatj, hmati) &&
                                             columnsWithin(hrows, hcols, hmatj, hmati))),
                   290, 2818, returnCode);
    checkAssertion(hFits, 291, 2826, returnCode);
    checkAssertion(*auxiliaryInitialConditions >= 0, 292, 2838, returnCode);
    checkAssertion(*rowsInQ >= *auxiliaryInitialConditions, 293, 2848, returnCode);
    // a Q passed in must lie within the capacity like H
    checkAssertion(*rowsInQ == 0 || (*rowsInQ > 0 && rowsWithinRoom(*rowsInQ, qmati, capacity) &&
                                     validCSRMatrix(*rowsInQ, qmat, qmatj, qmati)),
                   294, 2857, returnCode);
    if (*returnCode != 0) return;

    // Work storage is sized from the capacity and the dimensions; a caller's capacity
    // beyond the memory at hand must not end the process from inside the library.
    int step = 0;  // the step running: 1 autoregression, 2 invariant space
    int scaled = 0;  // 1: the steps run on the equilibrated H
    std::vector<int> rowExp, varExp;  // its powers of two per equation and per variable
    // What the steps left for the equilibrated H, back in the caller's units: H and the
    // transformed H by 2^-rowExp on rows and 2^-varExp on columns, the first qrows rows
    // of Q (none after step 1 gives up: its count is not returned then) by 2^-varExp on
    // columns. Q's rows are constraints and keep the scale of their equations
    // (B = -Q_R^-1 Q_L does not depend on it).
    auto restore = [&](int qrows) {
        if (!scaled) return;
        scaleTriple(hrows, hrows, hcols, capacity, hmat, hmatj, hmati, rowExp.data(),
                    varExp.data(), -1);
        scaleTriple(hrows, hrows, hcols, capacity, newHmat, newHmatj, newHmati, rowExp.data(),
                    varExp.data(), -1);
        scaleTriple(qrows, hrows, hcols, capacity, qmat, qmatj, qmati, nullptr, varExp.data(),
                    -1);
    };
    try {
    // Equilibrate: the drop and rank tests of the steps compare magnitudes with fixed
    // tolerances, which only mean the same thing whatever the model's units when every
    // equation and every variable has its largest magnitude near 1. Powers of two keep
    // the scaling exact; a model already near that is solved as it stands.
    rowExp.assign(hrows, 0);
    varExp.assign(hrows, 0);
    scaled = chooseEquilibration(hrows, hcols, hmat, hmatj, hmati, rowExp.data(), varExp.data());
    if (scaled) {
        scaleTriple(hrows, hrows, hcols, capacity, hmat, hmatj, hmati, rowExp.data(),
                    varExp.data(), 1);  // H = Dr H Dc
        // the transformed H is empty until step 1 writes it, so that it can be read back
        // whatever that step reached
        std::fill(newHmati, newHmati + hrows + 1, 1);
    }
    int rsize = hrows * hrows + 1;
    std::vector<double> annihilator(rsize, 0.0), rmat(rsize, 0.0);
    std::vector<int> annihilatorj(rsize, 0), annihilatori(hrows + 1, 1);
    std::vector<int> rmatj(rsize, 0), rmati(hrows + 1, 1);
    std::vector<int> prow(hrows, 0), pcol(hrows, 0);
    qmati[0] = 1;
    double time0 = cpuSeconds();
    *returnCode = 0;

    step = 1;
    *auxiliaryInitialConditions =
        autoRegression(maxNumberOfHElements, returnCode, hrows, hcols, hmat, hmatj, hmati, qmat,
                       qmatj, qmati, newHmat, newHmatj, newHmati, annihilator.data(),
                       annihilatorj.data(), annihilatori.data(), rmat.data(), rmatj.data(),
                       rmati.data(), prow.data(), pcol.data(), aPointerToVoid);
    if (*returnCode != 0) {
        restore(0);
        return;
    }
    maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);
    *maxNumberOfHElements = capacity;
    time_autoregression = cpuSeconds() - time0;
    printf("autoregression:  cpu step time = %g\n", time_autoregression);

    int constraintsNeeded = leads * hrows;
    time0 = cpuSeconds();
    step = 2;
    *rowsInQ = augmentQmatWithInvariantSpaceVectors(
        maxNumberOfHElements, returnCode, discreteTime, hrows, hcols, hmat, hmatj, hmati,
        annihilator.data(), annihilatorj.data(), annihilatori.data(), rmat.data(), rmatj.data(),
        rmati.data(), prow.data(), pcol.data(), *auxiliaryInitialConditions, constraintsNeeded,
        qmat, qmatj, qmati, essential, rootr, rooti, aPointerToVoid);
    if (*returnCode != 0) {
        // Q holds its auxiliary rows when the step gave up, all its rows when only its
        // final checks failed
        restore(*rowsInQ >= 0 ? *rowsInQ : *auxiliaryInitialConditions);
        return;
    }
    maxHElementsEncountered = std::max(maxHElementsEncountered, *maxNumberOfHElements);
    *maxNumberOfHElements = capacity;
    time_augmentQ = cpuSeconds() - time0;
    printf("augmentQmat:  cpu step time = %g\n", time_augmentQ);

    *maxNumberOfHElements = maxHElementsEncountered;
    restore(*rowsInQ);
    } catch (const std::exception &) { // bad_alloc, or a size beyond what a vector can hold
        printf("sparseQuor:  not enough memory for the work storage\n");
        // a step that cannot get its storage gives up as after a failed check: step 1
        // with no auxiliary rows, step 2 (whose Schur form then cannot run) with no Q;
        // the capacity is put back over any mark a finished sub-step left there
        *returnCode = step == 2 ? 2004 : 2007;
        if (step == 1) *auxiliaryInitialConditions = -1;
        if (step == 2) *rowsInQ = -1;
        *maxNumberOfHElements = capacity;
        restore(step == 2 ? *auxiliaryInitialConditions : 0);
    }
}
