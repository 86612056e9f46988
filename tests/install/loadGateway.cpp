// A host of our own making (Linux x86-64 or x86) that loads the sparseQuorGateway module
// file it is given and solves the scalar model through it: the module's version query,
// its console lines (through the host's libmex), the result code, the counts, the roots
// and B = -Q_R^-1 Q_L from the Q it hands back.
// Usage: loadGateway <module file>. Exits with 0 when everything agrees with the model.
#include <cstdio>
#include <cstring>

#include "scalarModel.h"
#include "svHost.h"

namespace {

mxArray *scalar(double v)
{
    mxArray *a = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(a) = v;
    return a;
}

// Row entry of column 0 of the sparse matrix a (Q transposed) at row index row, 0 if none.
double columnZeroAt(const mxArray *a, int row)
{
    const mwIndex *jc = mxGetJc(a), *ir = mxGetIr(a);
    for (mwIndex p = jc[0]; p < jc[1]; ++p)
        if (ir[p] == row) return mxGetPr(a)[p];
    return 0.0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <module file>\n", argv[0]);
        return 2;
    }
    char error[512] = "";
    svModule *module = svOpenModule(argv[1], error, sizeof error);
    if (!module) {
        std::printf("FAIL cannot open %s: %s\n", argv[1], error);
        return 1;
    }
    const char *version = svModuleVersion(module);
    bool ok = version && std::strcmp(version, "MATLAB R14 native") == 0;
    std::printf("mexVersion: %s\n", version ? version : "(none)");

    // H transposed (hcols x hrows), leads, maxNumberOfHElements, discreteTime, hcols,
    // hrows, auxiliaryInitialConditions, rowsInQ.
    mxArray *h = mxCreateDoubleMatrix(scalarModelCols, scalarModelRows, mxREAL);
    std::memcpy(mxGetPr(h), scalarModelH, sizeof scalarModelH);
    const mxArray *prhs[8] = {h, scalar(scalarModelLeads), scalar(100), scalar(1),
                              scalar(scalarModelCols), scalar(scalarModelRows), scalar(0), scalar(0)};
    mxArray *plhs[9] = {};
    svHostCaptureBegin();
    const int ended = svCallModule(module, 9, plhs, 8, prhs);
    svHostCaptureEnd();
    const char *console = svHostCapturedText();
    std::printf("console:\n%s", console);
    ok = ok && std::strstr(console, "In sparseQuor gateway After sparseQuor call\n") != nullptr;
    if (ended != 0) {
        std::printf("FAIL the call ended with: %s\n", svHostLastError());
        ok = false;
    } else {
        const int rowsInQ = static_cast<int>(mxGetScalar(plhs[5]));
        const int essential = static_cast<int>(mxGetScalar(plhs[6]));
        const int returnCode = static_cast<int>(mxGetScalar(plhs[7]));
        std::printf("returnCode=%d rowsInQ=%d essential=%d\n", returnCode, rowsInQ, essential);
        ok = ok && returnCode == 0 && mxGetScalar(plhs[4]) == 0 && rowsInQ == 1 && essential == 2;
        ok = ok && scalarModelRootsAgree(mxGetPr(plhs[1]), mxGetPi(plhs[1]));
        const double b = -columnZeroAt(plhs[0], 0) / columnZeroAt(plhs[0], 1);
        ok = ok && scalarModelAgrees("B", b, scalarModelB);
        std::printf("B = %g\n", b);
        svDestroyOutputs(9, plhs);
    }
    for (const mxArray *in : prhs) mxDestroyArray(const_cast<mxArray *>(in));
    svCloseModule(module);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
