// sparseQuor (sparseVell.h) called directly with inputs made from the fuzzer's bytes:
// the CSR triple of H (mostly valid, from a small model with lags and leads or random;
// else with row starts that fall, do not begin at 1 or run past the capacity, columns 0
// or beyond hcols, more elements than the capacity), a Q passed in, the capacity (small
// to ample), hrows, hcols and leads consistent or not, discreteTime, the tolerances
// (small positive or odd) and both switches.
//
// Every buffer has exactly the size the caller contract in sparseVell.h gives it, each
// its own allocation, so that AddressSanitizer sees any access beyond. After the call:
// the result code is 0 or 2000..2010; a failed precondition (2001) leaves every output
// as passed; on code 0 the counts fit the model and Q, the transformed H and the final
// H are triples within their room and the model's columns.
//
// A solve goes on to the reduced form of its Q (obtainSparseReducedForm, then
// applySparseReducedForm on a drawn state) and, when Q has a row per lead equation, to
// the residual check of B in the model's H (satisfiesLinearSystemQ), each with a
// capacity drawn around the one that a first call with ample room reported: the exits
// for a capacity too small are reached as well as the successes. A call that ends for
// want of room leaves the capacity and its outputs as passed; one that writes B leaves
// a triple within the room it was given.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzzHost.h"
#include "sparseVell.h"

namespace {

using fuzzhost::require;

// Largest capacity drawn: the solver sizes several work arrays from it.
constexpr int largestCapacity = 200000;

struct Draw {
  FuzzedDataProvider &in;

  bool chance(int outOf) { return in.ConsumeIntegralInRange<int>(1, outOf) == 1; }
  int between(int low, int high) { return in.ConsumeIntegralInRange<int>(low, high); }
  double within(double low, double high) { return in.ConsumeFloatingPointInRange<double>(low, high); }

  double element() {
    if (chance(24)) return fuzzhost::value(in);
    if (chance(4)) return between(-3, 3);
    return within(-2.0, 2.0);
  }

  // A tolerance: mostly small and positive, else 0, negative, large, NaN or infinite.
  double tolerance() {
    static const double usual[] = {1e-10, 1e-12, 1e-8, 1e-6, 1e-14};
    static const double odd[] = {0.0, -1e-10, 1.0, 10.0, 0.5, 1e300, DBL_MIN, -1.0, NAN, INFINITY, -INFINITY};
    if (chance(6)) return in.PickValueInArray(odd);
    return in.PickValueInArray(usual);
  }
};

// One call's arguments, each buffer of the contracted size.
struct Arguments {
  int capacity = 0, discreteTime = 1, hrows = 0, hcols = 0, leads = 0;
  int aux = 0, rowsInQ = 0, essential = 0, returnCode = 0;
  double tol = 1e-10, tol1 = 1e-10;
  int useArpack = 0, testBK = 1;
  std::vector<double> hmat, newHmat, qmat, rootr, rooti;
  std::vector<int> hmatj, hmati, newHmatj, newHmati, qmatj, qmati;
};

// Row starts Q needs: those of a Q passed in, and those of the Q the solver returns,
// which holds at most one row per state column.
size_t qStarts(const Arguments &a) {
  return static_cast<size_t>(std::max({a.rowsInQ, a.hcols - a.hrows, 0})) + 1;
}

// A triple of the row-major rows x cols matrix dense, every non-zero stored from
// position 1, optionally each row's columns in reverse order.
void tripleOf(int rows, int cols, const std::vector<double> &dense, bool reversed, std::vector<double> &a,
              std::vector<int> &j, std::vector<int> &starts) {
  a.clear();
  j.clear();
  starts.assign(1, 1);
  for (int r = 0; r < rows; ++r) {
    const size_t first = a.size();
    for (int c = 0; c < cols; ++c)
      if (dense[static_cast<size_t>(r) * cols + c] != 0.0) {
        a.push_back(dense[static_cast<size_t>(r) * cols + c]);
        j.push_back(c + 1);
      }
    if (reversed) {
      std::reverse(a.begin() + first, a.end());
      std::reverse(j.begin() + first, j.end());
    }
    starts.push_back(static_cast<int>(a.size()) + 1);
  }
}

// Draws a call: the model's sizes, H, the capacity, the settings, and a Q passed in.
void drawArguments(Draw &d, Arguments &a) {
  const int rows = d.between(1, 12), lags = d.between(0, 3), leadBlocks = d.between(0, 3);
  const int cols = rows * (lags + 1 + leadBlocks);
  a.hrows = rows;
  a.hcols = cols;
  a.leads = leadBlocks;
  switch (d.between(0, 23)) {  // sizes that do not fit the model
    case 0: a.hrows = d.between(-2, 0); break;
    case 1: a.hcols = d.between(-2, cols + 3); break;
    case 2: a.leads = d.between(-1, 5); break;
    case 3: a.leads = d.chance(2) ? INT_MAX : (INT_MAX - 3) / std::max(rows, 1) + d.between(-1, 1); break;
    case 4: a.hcols = rows; break;
    default: break;
  }

  // H as a dense matrix of the model's shape, then its triple.
  std::vector<double> dense;
  if (d.chance(4)) {
    dense.assign(static_cast<size_t>(rows) * cols, 0.0);
    for (double &v : dense)
      if (d.chance(3)) v = d.element();
  } else {
    dense = fuzzhost::leadLagModel(d.in, rows, lags, leadBlocks, [&d](FuzzedDataProvider &) { return d.element(); });
  }
  std::vector<double> h;
  std::vector<int> hj, hi;
  tripleOf(rows, cols, dense, d.chance(4), h, hj, hi);
  const int count = static_cast<int>(h.size());

  switch (d.between(0, 7)) {
    case 0: a.capacity = count; break;
    case 1: a.capacity = count + d.between(-2, 3); break;
    case 2: a.capacity = d.between(-1, 30); break;
    case 3: a.capacity = d.between(count, largestCapacity); break;
    default: a.capacity = std::min(largestCapacity, 4 * rows * cols + 40);
  }

  // Spoil the triple now and then: the rows of the call's hrows are what the solver
  // reads, the starts array has exactly hrows + 1 of them.
  const int callRows = std::max(a.hrows, -1);
  std::vector<int> starts(hi.begin(), hi.begin() + std::min<size_t>(hi.size(), static_cast<size_t>(callRows + 1)));
  while (static_cast<int>(starts.size()) < callRows + 1) starts.push_back(starts.empty() ? 1 : starts.back());
  if (!starts.empty() && d.chance(4)) {
    const size_t at = static_cast<size_t>(d.between(0, static_cast<int>(starts.size()) - 1));
    switch (d.between(0, 6)) {
      case 0:  // a start of -2 .. 2
        starts[at] = d.between(-2, 2);
        break;
      case 1:  // starts not from 1
        for (int &s : starts) s += d.between(1, 3);
        break;
      case 2:  // starts falling
        if (at + 1 < starts.size()) std::swap(starts[at], starts[at + 1]);
        break;
      case 3:  // the last row past the count
        starts.back() += d.between(1, 40);
        break;
      case 4:
        starts[at] = d.chance(2) ? INT_MAX : INT_MIN;
        break;
      case 5:  // a column 0 or beyond hcols
        if (!hj.empty()) hj[static_cast<size_t>(d.between(0, count - 1))] = d.chance(2) ? 0 : cols + d.between(1, 5);
        break;
      default:  // an element not finite
        if (!h.empty()) h[static_cast<size_t>(d.between(0, count - 1))] = d.chance(2) ? NAN : INFINITY;
        break;
    }
  }

  const size_t room = static_cast<size_t>(std::max(a.capacity, 0));
  a.hmat.assign(room, 0.0);
  a.hmatj.assign(room, 0);
  for (size_t k = 0; k < room && k < h.size(); ++k) {
    a.hmat[k] = h[k];
    a.hmatj[k] = hj[k];
  }
  a.hmati = starts;
  a.newHmat.assign(room, 0.0);
  a.newHmatj.assign(room, 0);
  a.newHmati.assign(static_cast<size_t>(std::max(a.hrows + 1, 0)), d.chance(2) ? 0 : 1);
  a.qmat.assign(room, 0.0);
  a.qmatj.assign(room, 0);

  a.discreteTime = d.chance(8) ? d.between(-1, 2) : (d.chance(3) ? 0 : 1);
  a.tol = d.tolerance();
  a.tol1 = d.tolerance();
  a.useArpack = d.between(0, 1);
  a.testBK = d.chance(4) ? 0 : 1;
  a.essential = d.between(-1, 3);

  // A Q passed in: none mostly, else rows of single elements (within the room or not).
  if (d.chance(8)) {
    a.aux = d.between(-1, 2);
    a.rowsInQ = d.between(-1, 4);
  }
  a.qmati.assign(qStarts(a), 0);
  a.qmati[0] = 1;
  for (int r = 1; r <= a.rowsInQ && r < static_cast<int>(a.qmati.size()); ++r) {
    a.qmati[static_cast<size_t>(r)] = r + 1;
    if (static_cast<size_t>(r) <= room) {
      a.qmat[static_cast<size_t>(r) - 1] = 1.0;
      a.qmatj[static_cast<size_t>(r) - 1] = r;
    }
  }
  if (a.rowsInQ > 0 && d.chance(4)) a.qmati[static_cast<size_t>(a.rowsInQ)] = d.between(-1, a.rowsInQ + 40);

  const size_t roots = static_cast<size_t>(std::max(a.hcols - a.hrows, 0));
  a.rootr.assign(roots, 0.0);
  a.rooti.assign(roots, 0.0);
}

// A triple of rows rows from position 1 with rising starts, at most capacity elements
// and columns in 1..cols.
void requireTriple(int rows, const std::vector<int> &j, const std::vector<int> &starts, int capacity, int cols,
                   const std::string &what) {
  require(starts[0] == 1, what + ": first row start not 1");
  for (int r = 0; r < rows; ++r) require(starts[r] <= starts[r + 1], what + ": row starts fall");
  require(starts[rows] - 1 <= capacity, what + ": more elements than the capacity");
  for (int p = 1; p < starts[rows]; ++p)
    require(j[p - 1] >= 1 && j[p - 1] <= cols, what + ": column " + std::to_string(j[p - 1]) + " outside 1.." +
                                                    std::to_string(cols));
}

// The module-wide settings and accumulators, zeroed as at load.
void resetModuleState() {
  ZERO_TOLERANCE = ZERO_TOL1 = 0.0;
  USEARPACK = TESTBLANCHARDKAHN = 0;
  time_autoregression = time_augmentQ = qr_sec = 0.0;
  time_constructQRDecomposition = time_sparseMult = time_extract = time_backsolve = 0.0;
  time_arpack = time_sparseMatTimesVec = time_rightMostAllZeroQ = time_rmazq_alloc = 0.0;
  tmpcpusec = alloc_sec = assert_sec = totcpusec = oldcpusec = 0.0;
  qr_count = count_constructA = count_useArpack = count_rightMostAllZeroQ = 0;
  alloc_count = assert_count = count_dgees = 0;
}

// A capacity around need (what a call with ample room reported): just below, at or
// just above it, anywhere up to ample, or ample itself.
int capacityAround(Draw &d, int need, int ample) {
  switch (d.between(0, 4)) {
    case 0: return need - d.between(1, 2);
    case 1: return need;
    case 2: return need + d.between(1, 2);
    case 3: return d.between(-1, ample);
    default: return ample;
  }
}

// B's arrays for a capacity: room for capacity - 1 values and column indices and
// rows + 1 row starts, each its own allocation, filled with marks.
constexpr int unwritten = -77;
struct ReducedForm {
  std::vector<double> bmat;
  std::vector<int> bmatj, bmati;
  ReducedForm(int capacity, int rows)
      : bmat(static_cast<size_t>(std::max(capacity - 1, 0)), unwritten),
        bmatj(static_cast<size_t>(std::max(capacity - 1, 0)), unwritten),
        bmati(static_cast<size_t>(rows) + 1, unwritten) {}
  bool written() const { return bmati[0] != unwritten; }
};

// obtainSparseReducedForm on Q (qrows x qcols) with the given capacity; the capacity it
// reports goes to *reported.
ReducedForm reduce(Arguments &a, int qrows, int qcols, int capacity, int *reported) {
  ReducedForm b(capacity, qrows);
  *reported = capacity;
  obtainSparseReducedForm(reported, qrows, qcols, a.qmat.data(), a.qmatj.data(), a.qmati.data(), b.bmat.data(),
                          b.bmatj.data(), b.bmati.data());
  std::fflush(stdout);
  if (b.written()) {
    requireTriple(qrows, b.bmatj, b.bmati, std::max(capacity - 1, 0), qcols - qrows, "B");
  } else {
    require(*reported == capacity, "a reduced form out of room changed the capacity");
    require(std::all_of(b.bmat.begin(), b.bmat.end(), [](double v) { return v == unwritten; }) &&
                std::all_of(b.bmatj.begin(), b.bmatj.end(), [](int v) { return v == unwritten; }),
            "a reduced form out of room wrote B");
  }
  return b;
}

// satisfiesLinearSystemQ of B in H (hrows x hcols as passed to the solve) with the
// given capacity; its result, the capacity it reports in *reported.
int residual(const Arguments &h, int lags, ReducedForm &b, int capacity, int *reported) {
  std::vector<int> hmatj = h.hmatj, hmati = h.hmati;
  std::vector<double> hmat = h.hmat, normVec(static_cast<size_t>(h.hrows), unwritten);
  *reported = capacity;
  const int result = satisfiesLinearSystemQ(reported, h.hrows, lags, h.leads, hmat.data(), hmatj.data(),
                                            hmati.data(), nullptr, nullptr, b.bmat.data(), b.bmatj.data(),
                                            b.bmati.data(), nullptr, nullptr, nullptr, normVec.data(), nullptr);
  std::fflush(stdout);
  require(result == 0 || result == 1, "satisfiesLinearSystemQ returned " + std::to_string(result));
  if (result == 1) {
    require(*reported == capacity, "a residual check out of room changed the capacity");
    require(std::all_of(normVec.begin(), normVec.end(), [](double v) { return v == unwritten; }),
            "a residual check out of room wrote its norms");
  } else {
    for (double v : normVec) require(!(v < 0.0), "a negative row norm");
  }
  return result;
}

// The reduced form of the solved Q, applied to a drawn state, and its residual check in
// the model's H (as passed to the solve, in before) when Q has a row per lead equation.
void reducedFormOfTheSolve(Draw &d, Arguments &a, const Arguments &before) {
  const int qrows = a.rowsInQ, qcols = a.hcols - a.hrows, cColumns = qcols - qrows;
  if (qrows < 1) return;
  const int ample = qrows * qcols + qrows * qrows + 2 * qrows + 16;
  int mark = 0;
  reduce(a, qrows, qcols, ample, &mark);
  int reported = 0;
  const int capacity = capacityAround(d, mark, ample);
  ReducedForm b = reduce(a, qrows, qcols, capacity, &reported);
  if (!b.written()) return;
  // the mark of a call does not depend on its room
  require(reported == capacity || reported == mark, "the reduced form's mark changed with the capacity");

  // resultX = B (initialX - fp) + fp + intercept
  std::vector<double> initialX(static_cast<size_t>(std::max(cColumns, 0))), fp(static_cast<size_t>(qrows)),
      intercept(static_cast<size_t>(qrows)), resultX(static_cast<size_t>(qrows));
  for (double &v : initialX) v = d.element();
  for (double &v : fp) v = d.element();
  for (double &v : intercept) v = d.element();
  applySparseReducedForm(qrows, cColumns, initialX.data(), fp.data(), intercept.data(), b.bmat.data(),
                         b.bmatj.data(), b.bmati.data(), resultX.data());

  // B maps the lags blocks of the state to the leads blocks after them
  const int lags = a.hcols / a.hrows - 1 - a.leads;
  if (lags < 0 || qrows != a.leads * a.hrows || cColumns != lags * a.hrows) return;
  const int entries = b.bmati[static_cast<size_t>(qrows)] - b.bmati[0];
  const int n = a.hrows, nl = n * lags;
  const int ampleResidual = nl + entries + 2 * n * nl + n * (lags + a.leads + 1) + 16;
  int need = 0;
  if (residual(before, lags, b, ampleResidual, &need) != 0) return;
  const int residualCapacity = capacityAround(d, need, ampleResidual);
  if (residual(before, lags, b, residualCapacity, &reported) == 0)
    require(reported == need, "the residual check's mark changed with the capacity");
}

bool verbose = false;

void describe(const Arguments &a) {
  std::fprintf(stderr, "capacity %d, discreteTime %d, hrows %d, hcols %d, leads %d, aux %d, rowsInQ %d\n",
               a.capacity, a.discreteTime, a.hrows, a.hcols, a.leads, a.aux, a.rowsInQ);
  std::fprintf(stderr, "tolerances %g %g, arpack %d, bk %d\nH starts:", a.tol, a.tol1, a.useArpack, a.testBK);
  for (int s : a.hmati) std::fprintf(stderr, " %d", s);
  std::fprintf(stderr, "\nH:");
  for (size_t k = 0; k < a.hmat.size() && k < 400; ++k) std::fprintf(stderr, " (%d) %.17g", a.hmatj[k], a.hmat[k]);
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  verbose = std::getenv("SV_FUZZ_VERBOSE") != nullptr;
  if (!verbose) fuzzhost::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  Draw d{in};
  Arguments a;
  drawArguments(d, a);
  if (verbose) describe(a);
  const Arguments before = a;
  resetModuleState();

  int capacity = a.capacity;
  sparseQuor(&capacity, a.discreteTime, a.hrows, a.hcols, a.leads, a.hmat.data(), a.hmatj.data(),
             a.hmati.data(), a.newHmat.data(), a.newHmatj.data(), a.newHmati.data(), &a.aux, &a.rowsInQ,
             a.qmat.data(), a.qmatj.data(), a.qmati.data(), &a.essential, a.rootr.data(), a.rooti.data(),
             &a.returnCode, a.tol, a.tol1, a.useArpack, a.testBK, nullptr);
  std::fflush(stdout);
  if (verbose)
    std::fprintf(stderr, "returnCode %d, capacity %d, aux %d, rowsInQ %d, essential %d\n", a.returnCode, capacity,
                 a.aux, a.rowsInQ, a.essential);

  const int code = a.returnCode;
  require(code == 0 || (code >= 2000 && code <= 2010), "returnCode " + std::to_string(code) + " not 0 or 2000..2010");
  if (code == 2001) {
    // Refused on entry: nothing is touched.
    require(capacity == before.capacity && a.aux == before.aux && a.rowsInQ == before.rowsInQ &&
                a.essential == before.essential,
            "a failed precondition changed a count");
    require(a.hmat.size() == before.hmat.size() &&
                std::equal(a.hmat.begin(), a.hmat.end(), before.hmat.begin(),
                           [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }) &&
                a.hmatj == before.hmatj && a.hmati == before.hmati && a.qmati == before.qmati,
            "a failed precondition changed H or Q");
  }
  if (code != 0) return 0;

  const int qcols = a.hcols - a.hrows;
  require(a.aux >= 0 && a.aux <= a.rowsInQ && a.rowsInQ <= qcols, "counts of Q out of order");
  require(a.essential >= 0 && a.essential <= qcols, "essential beyond the state columns");
  require(a.rowsInQ == a.leads * a.hrows || a.testBK == 0, "Blanchard-Kahn held but Q has the wrong row count");
  requireTriple(a.rowsInQ, a.qmatj, a.qmati, a.capacity, qcols, "Q");
  requireTriple(a.hrows, a.hmatj, a.hmati, a.capacity, a.hcols, "final H");
  requireTriple(a.hrows, a.newHmatj, a.newHmati, a.capacity, a.hcols, "transformed H");
  for (int k = 0; k < a.essential; ++k)
    require(std::isfinite(a.rootr[static_cast<size_t>(k)]) && std::isfinite(a.rooti[static_cast<size_t>(k)]),
            "a root not finite");
  reducedFormOfTheSolve(d, a, before);
  return 0;
}
