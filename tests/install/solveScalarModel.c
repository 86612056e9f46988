/* A native caller of the installed solver library, compiled against the installed
 * sparseVell.h alone: solves the scalar model with sparseQuor, reads the settings the
 * call stored from the library's own variables, and computes B from Q with
 * obtainSparseReducedForm. Exits with 0 when everything agrees with the model. */
#include <stddef.h>

#include "scalarModel.h"
#include "sparseVell.h"

enum { capacity = 64 };

int main(void)
{
    int maxNumberOfHElements = capacity;
    double hmat[capacity] = {0};
    int hmatj[capacity] = {0};
    int hmati[scalarModelRows + 1] = {1, 4};
    double newHmat[capacity] = {0};
    int newHmatj[capacity] = {0}, newHmati[scalarModelRows + 1] = {0};
    double qmat[capacity] = {0};
    int qmatj[capacity] = {0}, qmati[scalarModelCols] = {1, 1, 1};
    int auxiliaryInitialConditions = 0, rowsInQ = 0, essential = 0, returnCode = 0;
    double rootr[scalarModelCols - scalarModelRows] = {0}, rooti[scalarModelCols - scalarModelRows] = {0};
    double bmat[capacity] = {0};
    int bmatj[capacity] = {0}, bmati[2] = {0};
    int ok = 1, k;

    for (k = 0; k < scalarModelCols; k++) {
        hmat[k] = scalarModelH[k];
        hmatj[k] = k + 1;
    }
    sparseQuor(&maxNumberOfHElements, 1, scalarModelRows, scalarModelCols, scalarModelLeads,
               hmat, hmatj, hmati, newHmat, newHmatj, newHmati,
               &auxiliaryInitialConditions, &rowsInQ, qmat, qmatj, qmati,
               &essential, rootr, rooti, &returnCode, 1e-10, 1e-10, 0, 1, NULL);
    printf("returnCode=%d auxiliaryInitialConditions=%d rowsInQ=%d essential=%d\n", returnCode,
           auxiliaryInitialConditions, rowsInQ, essential);
    ok = returnCode == 0 && auxiliaryInitialConditions == 0 && rowsInQ == 1 && essential == 2;
    ok = ok && scalarModelRootsAgree(rootr, rooti);
    /* the call's settings, read back from the library's exported variables */
    ok = ok && scalarModelAgrees("ZERO_TOLERANCE", ZERO_TOLERANCE, 1e-10) && USEARPACK == 0 &&
         TESTBLANCHARDKAHN == 1;

    maxNumberOfHElements = capacity;
    obtainSparseReducedForm(&maxNumberOfHElements, rowsInQ, scalarModelCols - scalarModelRows,
                            qmat, qmatj, qmati, bmat, bmatj, bmati);
    ok = ok && bmati[0] == 1 && bmati[1] == 2 && bmatj[0] == 1 &&
         scalarModelAgrees("B", bmat[0], scalarModelB);
    printf("%s B = %g\n", ok ? "PASS" : "FAIL", bmat[0]);
    return ok ? 0 : 1;
}
