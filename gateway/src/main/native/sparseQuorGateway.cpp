// Host entry of sparseQuorGateway: checks the call, copies H (passed transposed, dense
// or sparse) into a one-based CSR triple in the ninth output, solves it with sparseQuor
// and hands Q, the roots, the transformed and final H and the counts back to the host.
//
// Call form (H' is H transposed, hcols x hrows, dense double or sparse double):
//   [Q', roots, newH', maxNumberOfHElements, auxiliaryInitialConditions, rowsInQ,
//    essential, returnCode, finalH'] = sparseQuorGateway(H', leads, maxNumberOfHElements,
//        discreteTime, hcols, hrows, auxiliaryInitialConditions, rowsInQ)
// Q' and newH' are spsize x spsize, roots 1 x hcols complex, finalH' hcols x hrows;
// spsize = min(hrows hcols, 100000), so with hcols above 100000 a call whose Q has more
// than spsize rows, or whose Q or transformed H reaches beyond spsize columns, ends with
// an error (refused before the solve when the leads hrows rows of a solved Q cannot
// fit). A sparse H' must hold the column-compressed form that hosts build (column
// starts from 0, never falling; row indices within 0 .. hcols - 1): another is refused,
// by its first broken column start or element, before any output exists. Every sparse
// output stores each column's rows rising, once. Only the outputs the host asks for are
// handed over; the rest are released.
#include "mex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hostIndex.h"
#include "sparseVell.h"

namespace {

constexpr int outputCount = 9;
constexpr int spsizeLimit = 100000;

// The eight inputs read as integers, and the sizes worked out from them.
struct GatewayArguments {
    int leads, maxNumberOfHElements, discreteTime, hcols, hrows;
    int auxiliaryInitialConditions, rowsInQ;
    int nzmax;   // element capacity of outputs 0, 2 and 8
    int spsize;  // rows and columns of outputs 0 and 2
};

// The text of a refusal, in room of its own: it lives in mexFunction's frame and has
// nothing to destroy, since the host may end the call without unwinding it.
struct Message {
    char text[320];
};

// Writes the formatted text into m; false, so that a refusal reads `return say(...)`.
bool say(Message *m, const char *format, ...) {
    va_list values;
    va_start(values, format);
    std::vsnprintf(m->text, sizeof m->text, format, values);
    va_end(values);
    return false;
}

// mxGetScalar truncated toward zero to an int; NaN reads as 0 and values outside
// the int range as its nearest end.
int scalarArgument(const mxArray *a) {
    double v = std::trunc(mxGetScalar(a));
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// A size input (hcols, hrows): mxGetScalar truncated toward zero into *v; false, with
// the refusal in m, when that is not a 32-bit integer.
bool sizeArgument(const mxArray *a, const char *name, int *v, Message *m) {
    const double read = mxGetScalar(a), truncated = std::trunc(read);
    if (!(truncated >= static_cast<double>(INT_MIN) && truncated <= static_cast<double>(INT_MAX)))
        return say(m, "Input %s is %.15g, not a 32-bit integer.", name, read);
    *v = static_cast<int>(truncated);
    return true;
}

// Checks the counts, every input and the contract the solver's buffers need; fills
// args. false, with the message to raise in m, when the call may not go on.
bool accepted(int nlhs, int nrhs, const mxArray *prhs[], GatewayArguments *args, Message *m) {
    static const char *const scalarMessages[8] = {
        nullptr,
        "Input leads must be a scalar.",
        "Input maxNumberOfHElements must be a scalar.",
        "Input discreteTime must be a scalar.",
        "Input hcols must be a scalar.",
        "Input hrows must be a scalar.",
        "Input auxillaryInitialCondidions must be scalar.",
        "Input rowInQ must be scalar."};

    if (nrhs < 2 || nrhs > 8) return say(m, "%s", "Two to Eight inputs required to sparseQuorGateway.");
    if (nlhs < 1 || nlhs > 9) return say(m, "%s", "One to Nine outputs required from sparceQuorGateway.");

    if (!mxIsDouble(prhs[0]) && !mxIsSparse(prhs[0]))
        return say(m, "%s", "Input fullmatin must be a double or sparse matrix.");
    for (int k = 1; k < nrhs; k++)  // the product in 64 bits: a 32-bit one can wrap to 1
        if (!mxIsDouble(prhs[k]) || mxIsComplex(prhs[k]) ||
            static_cast<unsigned long long>(mxGetN(prhs[k])) * mxGetM(prhs[k]) != 1)
            return say(m, "%s", scalarMessages[k]);
    if (nrhs < 8) return say(m, "Eight inputs required to sparseQuorGateway, %d given.", nrhs);

    args->leads = scalarArgument(prhs[1]);
    args->maxNumberOfHElements = scalarArgument(prhs[2]);
    args->discreteTime = scalarArgument(prhs[3]);
    if (!sizeArgument(prhs[4], "hcols", &args->hcols, m)) return false;
    if (!sizeArgument(prhs[5], "hrows", &args->hrows, m)) return false;
    args->auxiliaryInitialConditions = scalarArgument(prhs[6]);
    args->rowsInQ = scalarArgument(prhs[7]);

    // The sizes of the outputs follow from hrows x hcols, which must be a positive int.
    if (args->hcols < 1) return say(m, "Input hcols is %d; hrows and hcols must be positive.", args->hcols);
    if (args->hrows < 1) return say(m, "Input hrows is %d; hrows and hcols must be positive.", args->hrows);
    long long product = static_cast<long long>(args->hrows) * args->hcols;
    if (product > INT_MAX)
        return say(m, "Input hrows times hcols is %lld (%d*%d), more than 2147483647.", product, args->hrows,
                   args->hcols);
    // The transformed H needs hrows + 1 column starts in an spsize x spsize output.
    if (args->hrows > spsizeLimit) return say(m, "Input hrows is %d, more than 100000.", args->hrows);

    const int scaled = static_cast<int>(std::ceil(static_cast<double>(product) * 0.7));
    const bool raisedToHrows = scaled < args->hrows;
    args->nzmax = raisedToHrows ? args->hrows : scaled;
    args->spsize = product > spsizeLimit ? spsizeLimit : static_cast<int>(product);

    // H' fills the hcols x hrows ninth output; a sparse one must be a column-compressed
    // matrix of that shape (a host that does not validate its matrices may pass another)
    // and fit its nzmax slots.
    const mxArray *h = prhs[0];
    if (mxGetM(h) != static_cast<std::size_t>(args->hcols) || mxGetN(h) != static_cast<std::size_t>(args->hrows))
        return say(m, "Input fullmatin is %llu by %llu, not hcols by hrows (%d by %d).",
                   static_cast<unsigned long long>(mxGetM(h)), static_cast<unsigned long long>(mxGetN(h)),
                   args->hcols, args->hrows);
    if (mxIsSparse(h)) {
        const std::size_t columns = static_cast<std::size_t>(args->hrows);
        char broken[200];
        if (!hostIndex::columnStartsRise(h, columns, broken, sizeof broken))
            return say(m, "Input fullmatin is not a valid sparse matrix: %s.", broken);
        unsigned long long stored = hostIndex::sparseElementCount(h, columns);
        if (stored > static_cast<unsigned long long>(args->nzmax))
            return say(m, "Input fullmatin has %llu stored elements, more than nzmax = %d (%s).", stored,
                       args->nzmax, raisedToHrows ? "hrows" : "0.7*hrows*hcols");
        if (!hostIndex::rowIndicesWithin(h, static_cast<std::size_t>(args->hcols), columns, broken, sizeof broken))
            return say(m, "Input fullmatin is not a valid sparse matrix: %s.", broken);
    }
    // The solver reads rowsInQ + 1 row starts of Q, which has spsize + 1 of them.
    if (args->rowsInQ < 0 || args->rowsInQ > args->spsize)
        return say(m, "Input rowInQ is %d, outside 0 .. spsize = %d.", args->rowsInQ, args->spsize);
    // A solve gives Q leads*hrows rows. Where Q may get more rows than output 0 has
    // columns (more state columns than spsize), a solved Q beyond them could never be
    // handed over: the call is refused before the work.
    const long long solvedRows = static_cast<long long>(args->leads) * args->hrows;
    if (args->hcols - args->hrows > args->spsize && solvedRows > args->spsize)
        return say(m, "Input leads times hrows is %lld, the rows of a solved Q, more than spsize = %d, "
                      "the columns of output 0.", solvedRows, args->spsize);
    return true;
}

// Compresses the dense hcols x hrows input column by column into the zero-based
// triple of H (hmat, hmatj, hmati); stores at most nzmax elements and warns once
// when more are due. Imaginary parts only decide which elements are stored.
void compressDense(const mxArray *in, int nzmax, double *hmat, int *hmatj, int *hmati) {
    const int m = static_cast<int>(mxGetM(in)), n = static_cast<int>(mxGetN(in));
    const double *pr = mxGetPr(in);
    const double *pi = mxGetPi(in);
    const bool cmplx = pi != nullptr;
    bool isfull = false;
    int k = 0;
    for (int j = 0; j < n && !isfull; j++) {
        hmati[j] = k;
        for (int i = 0; i < m; i++) {
            std::size_t at = static_cast<std::size_t>(j) * m + i;
            if (pr[at] != 0.0 || (cmplx && pi[at] != 0.0)) {
                if (k >= nzmax) {
                    mexWarnMsgTxt("Truncating output, more than 50%% of input is non-zero data.");
                    isfull = true;
                    for (int c = j + 1; c < n; c++) hmati[c] = k;  // later columns empty
                    break;
                }
                hmat[k] = pr[at];
                hmatj[k] = i;
                k++;
            }
        }
    }
    hmati[n] = k;
}

// v <- v + 1 for the count entries of v (from 0-based to 1-based).
void raiseIndices(int *v, int count) {
    for (int x = 0; x < count; x++) v[x] += 1;
}

// v <- v - 1 for the count entries of v (from 1-based to 0-based); with keepZero an
// entry holding 0 (a row start the solver never wrote) stays 0.
void lowerIndices(int *v, int count, bool keepZero) {
    for (int x = 0; x < count; x++)
        if (!keepZero || v[x] != 0) v[x] -= 1;
}

// Puts every column of the sparse host matrix a into the form the host requires: its
// row indices rising, each at most once. The solver's products leave a row's columns in
// the order they arise, and a shift of H cut short by the capacity can leave a row
// holding one column twice; elements that share a row are summed, as the solver reads
// them. The slots freed at the end are cleared like the others beyond the elements.
void canonicalColumns(mxArray *a) {
    const std::size_t n = mxGetN(a);
    mwIndex *jc = mxGetJc(a);
    mwIndex *ir = mxGetIr(a);
    double *pr = mxGetPr(a);
    const mwIndex end = jc[n];
    std::vector<std::pair<mwIndex, double>> column;
    mwIndex next = 0;  // where the next element of the canonical form goes
    for (std::size_t j = 0; j < n; j++) {
        const mwIndex first = jc[j], last = jc[j + 1];
        column.clear();
        for (mwIndex k = first; k < last; k++) column.emplace_back(ir[k], pr[k]);
        std::stable_sort(column.begin(), column.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        jc[j] = next;
        for (const auto &e : column) {
            if (next > jc[j] && ir[next - 1] == e.first) {
                pr[next - 1] += e.second;
                continue;
            }
            ir[next] = e.first;
            pr[next] = e.second;
            next++;
        }
    }
    jc[n] = next;
    for (mwIndex k = next; k < end; k++) {
        ir[k] = 0;
        pr[k] = 0.0;
    }
}

// Largest column (from 1) among the first count column indices (from 0) of v.
int widestColumn(const int *v, int count) {
    int widest = 0;
    for (int x = 0; x < count; x++) widest = std::max(widest, v[x] + 1);
    return widest;
}

// Reads H' into output 8, calls sparseQuor once and converts the results into the
// outputs out[0..8]. All index arrays the solver sees live here or in the outputs.
// false, with the message to raise in m, when the results cannot be handed over.
bool solveThroughOutputs(const GatewayArguments &a, const mxArray *fullmatin, mxArray *const out[outputCount],
                         Message *m) {
    const int nzmax = a.nzmax, spsize = a.spsize, hrows = a.hrows;
    // Row starts the solver may write into Q: one per row of a Q passed in or of the Q
    // it records (at most one row per state column), and one more. Output 0 has
    // spsize + 1 of them, which with hcols above 100000 may be fewer.
    const std::size_t qStarts = static_cast<std::size_t>(std::max(a.hcols - hrows, a.rowsInQ)) + 1;
    const std::size_t spsizeStarts = static_cast<std::size_t>(spsize) + 1;

    // The solver's index arrays: the outputs' storage, or buffers of ours when the
    // host's index type is not int or an output has too few column starts.
    std::vector<int> qmatjBuf, qmatiBuf, newHmatjBuf, newHmatiBuf, hmatjBuf, hmatiBuf;
    double *qmat = mxGetPr(out[0]);
    int *qmatj = hostIndex::solverIndices(mxGetIr(out[0]), nzmax, qmatjBuf, nzmax);
    int *qmati = hostIndex::solverIndices(mxGetJc(out[0]), spsizeStarts, qmatiBuf,
                                          std::max(qStarts, spsizeStarts));
    double *rootr = mxGetPr(out[1]);  // hcols slots; the solver writes at most hcols - hrows
    double *rooti = mxGetPi(out[1]);
    double *newHmat = mxGetPr(out[2]);
    int *newHmatj = hostIndex::solverIndices(mxGetIr(out[2]), nzmax, newHmatjBuf, nzmax);
    int *newHmati = hostIndex::solverIndices(mxGetJc(out[2]), spsizeStarts, newHmatiBuf, spsizeStarts);
    double *hmat = mxGetPr(out[8]);
    int *hmatj = hostIndex::solverIndices(mxGetIr(out[8]), nzmax, hmatjBuf, nzmax);
    int *hmati = hostIndex::solverIndices(mxGetJc(out[8]), hrows + 1, hmatiBuf, hrows + 1);

    if (mxIsSparse(fullmatin)) {
        mexPrintf("Parsing input sparse matrix\n");
        hostIndex::readSparse(fullmatin, hrows, hmat, hmatj, hmati);  // structure checked on entry
    } else {
        mexPrintf("Parsing input full matrix\n");
        mexPrintf("%7s%3i%9s%3i\n", " m = ", static_cast<int>(mxGetM(fullmatin)), " n = ",
                  static_cast<int>(mxGetN(fullmatin)));
        mexPrintf("%9s%3i%9s%3i\n", " hrows = ", a.hrows, " hcols = ", a.hcols);
        compressDense(fullmatin, nzmax, hmat, hmatj, hmati);
    }

    /* convert H from 0-based to 1-based: every column slot, and the row starts */
    raiseIndices(hmatj, nzmax);
    raiseIndices(hmati, hrows + 1);

    mexPrintf("In sparseQuor gateway Before sparseQuor call\n");
    int returnCode = 0, essential = 0;
    int maxNumberOfHElements = std::min(a.maxNumberOfHElements, nzmax);  // never more than the slots
    int auxiliaryInitialConditions = a.auxiliaryInitialConditions, rowsInQ = a.rowsInQ;
    const int discreteTime = a.discreteTime;
    sparseQuor(&maxNumberOfHElements, discreteTime, a.hrows, a.hcols, a.leads,
               hmat, hmatj, hmati, newHmat, newHmatj, newHmati,
               &auxiliaryInitialConditions, &rowsInQ, qmat, qmatj, qmati,
               &essential, rootr, rooti, &returnCode,
               1e-10, 1e-10, discreteTime, 1, nullptr);  // Q, roots, newH from H
    mexPrintf("In sparseQuor gateway After sparseQuor call\n");

    mxGetPr(out[3])[0] = maxNumberOfHElements;
    mxGetPr(out[4])[0] = auxiliaryInitialConditions;
    mxGetPr(out[5])[0] = rowsInQ;
    mxGetPr(out[6])[0] = essential;
    mxGetPr(out[7])[0] = returnCode;

    // Rows of Q that the solver reports; a failed step may leave -1 there. Q' has a
    // column for each of at most spsize of them.
    const int r = std::max(rowsInQ, 0);
    if (r > spsize)
        return say(m, "Q has %d rows, more than spsize = %d, the columns of output 0.", r, spsize);

    /* convert Q, newH and H from 1-based to 0-based */
    lowerIndices(qmatj, nzmax, false);
    lowerIndices(newHmatj, nzmax, false);
    lowerIndices(hmatj, nzmax, false);
    lowerIndices(qmati, r + 1, true);
    lowerIndices(newHmati, hrows + 1, true);
    lowerIndices(hmati, hrows + 1, true);

    // Clear the slots of Q and newH beyond their elements, and close their later columns.
    for (int x = std::max(qmati[r], 0); x < nzmax; x++) {
        qmat[x] = 0.0;
        qmatj[x] = 0;
    }
    for (int x = std::max(newHmati[hrows], 0); x < nzmax; x++) {
        newHmat[x] = 0.0;
        newHmatj[x] = 0;
    }
    for (int x = r + 1; x <= spsize; x++) qmati[x] = qmati[r];
    for (int x = hrows + 1; x <= spsize; x++) newHmati[x] = newHmati[hrows];

    // Q' and newH' are spsize x spsize: with hcols above spsizeLimit a column of Q or of
    // the transformed H may lie beyond their rows.
    if (a.hcols > spsize) {
        const int qWidest = widestColumn(qmatj, qmati[spsize]);
        if (qWidest > spsize)
            return say(m, "Q reaches column %d, beyond spsize = %d, the rows of output 0.", qWidest, spsize);
        const int newHWidest = widestColumn(newHmatj, newHmati[spsize]);
        if (newHWidest > spsize)
            return say(m, "The transformed H reaches column %d, beyond spsize = %d, the rows of output 2.",
                       newHWidest, spsize);
    }

    int misfit = 0;
    if (!hostIndex::storeIndices(qmatj, nzmax, mxGetIr(out[0]), &misfit) ||
        !hostIndex::storeIndices(qmati, spsizeStarts, mxGetJc(out[0]), &misfit) ||
        !hostIndex::storeIndices(newHmatj, nzmax, mxGetIr(out[2]), &misfit) ||
        !hostIndex::storeIndices(newHmati, spsizeStarts, mxGetJc(out[2]), &misfit) ||
        !hostIndex::storeIndices(hmatj, nzmax, mxGetIr(out[8]), &misfit) ||
        !hostIndex::storeIndices(hmati, hrows + 1, mxGetJc(out[8]), &misfit))
        return say(m, "sparseQuorGateway: the index %d does not fit the host's index type.", misfit);
    for (int k : {0, 2, 8}) canonicalColumns(out[k]);
    return true;
}

// solveThroughOutputs, with a failed allocation of the index buffers turned into a
// message, so that no exception reaches the host.
bool solveGuarded(const GatewayArguments &a, const mxArray *fullmatin, mxArray *const out[outputCount],
                  Message *m) {
    try {
        return solveThroughOutputs(a, fullmatin, out, m);
    } catch (const std::exception &) {
        return say(m, "%s", "sparseQuorGateway: not enough memory for the index buffers.");
    }
}

// Destroys the outputs the host does not hold in plhs (all of them when nlhs is 0).
void releaseUnrequested(int nlhs, mxArray *out[outputCount]) {
    for (int i = std::max(nlhs, 0); i < outputCount; i++) {
        mxDestroyArray(out[i]);
        out[i] = nullptr;
    }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    GatewayArguments args{};
    Message message;
    if (!accepted(nlhs, nrhs, prhs, &args, &message)) {
        mexErrMsgTxt(message.text);
        return;
    }

    mxArray *out[outputCount];
    out[0] = mxCreateSparse(args.spsize, args.spsize, args.nzmax, mxREAL);
    out[1] = mxCreateDoubleMatrix(1, args.hcols, mxCOMPLEX);
    out[2] = mxCreateSparse(args.spsize, args.spsize, args.nzmax, mxREAL);
    for (int i = 3; i <= 7; i++) out[i] = mxCreateDoubleMatrix(1, 1, mxREAL);
    out[8] = mxCreateSparse(args.hcols, args.hrows, args.nzmax, mxREAL);
    for (int i = 0; i < outputCount && i < nlhs; i++) plhs[i] = out[i];

    bool solved = false;
    if (!mxIsDouble(prhs[0]))
        say(&message, "%s", "prhs[0] is not a full or sparse matrix.\n");
    else
        solved = solveGuarded(args, prhs[0], out, &message);
    if (!solved) {
        // The call fails: none of the outputs reaches the host.
        for (int i = 0; i < outputCount && i < nlhs; i++) plhs[i] = nullptr;
        releaseUnrequested(0, out);
        mexErrMsgTxt(message.text);
        return;
    }
    releaseUnrequested(nlhs, out);
}

extern "C" const char *mexVersion(void) { return "MATLAB R14 native"; }
