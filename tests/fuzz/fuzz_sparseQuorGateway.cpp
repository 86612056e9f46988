// sparseQuorGateway (the file SV_FUZZ_MODULE_PATH) driven through our host's loader
// with inputs made from the fuzzer's bytes. The module is opened before fuzzing
// starts, so that its coverage counters and the solver's count.
//
// Most calls have the gateway's call form with a small consistent model: hrows 1..10,
// 0..3 lags and leads, hcols = hrows (lags + 1 + leads), H built from the polynomial
// (z - a)^lags (z - b)^leads per equation, mixed and disturbed, so that many calls go
// through the autoregression and the invariant space of the large roots. Now and then
// a scalar is an edge value (huge, negative, fractional, NaN, infinite) or not a scalar,
// H' is of the wrong shape, complex, dense, sparse, random or scattered over a large
// model, and the input and output counts are off. Some calls have 1..3 equations and
// hcols beyond spsize's limit of 100000, each equation a few elements within one block
// far to the left, so that Q gets more rows, or columns, than Q' holds.
//
// Every call is checked by fuzzhost::call and fuzzhost::release; besides, a call must
// be refused exactly when the gateway's rules on its scalars and H' say so, and a call
// that returned must leave outputs of the documented sizes, a result code of 0 or
// 2000..2010, and on code 0 counts and constraint rows that fit the model.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzzHost.h"

namespace {

using fuzzhost::require;

constexpr int outputCount = 9;
constexpr int spsizeLimit = 100000;

// Largest H' the target makes element by element, and the bounds of a call it makes
// at all: beyond a few hundred megabytes of outputs and work storage a real host would
// refuse the memory (the fuzzer's allocation limit reports it), and a dense QR or Schur
// form of a high order takes longer than a fuzzing run affords.
constexpr long long largestHostMatrix = 1 << 18;
constexpr double largestCallBytes = 384.0 * 1024 * 1024;
constexpr int largestDenseOrder = 160;

// ---- the gateway's reading of its inputs (mirrors its rules) ----

int scalarArgument(const mxArray *a) {
  const double v = std::trunc(mxGetScalar(a));
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// True when a size input (hcols, hrows) reads as a 32-bit integer.
bool sizeFits(const mxArray *a) {
  const double v = std::trunc(mxGetScalar(a));
  return v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX);
}

struct Reading {
  bool accepted = false;
  int leads = 0, maxElements = 0, discreteTime = 0, hcols = 0, hrows = 0, aux = 0, rowsInQ = 0;
  int nzmax = 0, spsize = 0;
};

// What the gateway makes of the call: refused or accepted, and the sizes of its outputs.
Reading readCall(int nlhs, const std::vector<mxArray *> &in) {
  Reading r;
  const int nrhs = static_cast<int>(in.size());
  if (nrhs < 2 || nrhs > 8 || nlhs < 1 || nlhs > 9) return r;
  for (int k = 1; k < nrhs; ++k)
    if (mxIsComplex(in[k]) || mxGetM(in[k]) * mxGetN(in[k]) != 1) return r;
  if (nrhs < 8) return r;
  r.leads = scalarArgument(in[1]);
  r.maxElements = scalarArgument(in[2]);
  r.discreteTime = scalarArgument(in[3]);
  if (!sizeFits(in[4]) || !sizeFits(in[5])) return r;
  r.hcols = scalarArgument(in[4]);
  r.hrows = scalarArgument(in[5]);
  r.aux = scalarArgument(in[6]);
  r.rowsInQ = scalarArgument(in[7]);
  if (r.hrows < 1 || r.hcols < 1) return r;
  const long long product = static_cast<long long>(r.hrows) * r.hcols;
  if (product > INT_MAX || r.hrows > spsizeLimit) return r;
  r.nzmax = std::max(static_cast<int>(std::ceil(static_cast<double>(product) * 0.7)), r.hrows);
  r.spsize = static_cast<int>(std::min<long long>(product, spsizeLimit));
  if (mxGetM(in[0]) != static_cast<size_t>(r.hcols) || mxGetN(in[0]) != static_cast<size_t>(r.hrows)) return r;
  if (mxIsSparse(in[0]) && mxGetJc(in[0])[r.hrows] > r.nzmax) return r;
  if (r.rowsInQ < 0 || r.rowsInQ > r.spsize) return r;
  // where Q may outgrow Q', a solved Q (leads hrows rows) must fit it
  if (r.hcols - r.hrows > r.spsize && static_cast<long long>(r.leads) * r.hrows > r.spsize) return r;
  r.accepted = true;
  return r;
}

// Largest number of essential state variables the final H can have: the rows of H
// only move right by whole blocks and mix with each other, so a state column can carry
// a coefficient only at or after a column of H' holding an element in its place within
// the block. Besides, every row ends in the lead block once shifted, and a shift moves
// a whole row while a mix only joins rows so ended: no row of the final H reaches
// further left of the lead block than the widest row of H (from its first element to
// its last) spans.
long long essentialBound(const Reading &r, const mxArray *h) {
  const int nstate = r.hcols - r.hrows;
  if (nstate <= 0) return 0;
  std::vector<int> first(static_cast<size_t>(r.hrows), INT_MAX);  // per place in the block
  int widest = 0, rowFirst = INT_MAX, rowLast = -1;
  auto note = [&](int c) {
    if (c < nstate) first[static_cast<size_t>(c % r.hrows)] = std::min(first[static_cast<size_t>(c % r.hrows)], c);
    rowFirst = std::min(rowFirst, c);
    rowLast = std::max(rowLast, c);
  };
  auto endRow = [&]() {
    if (rowLast >= 0) widest = std::max(widest, rowLast - rowFirst);
    rowFirst = INT_MAX;
    rowLast = -1;
  };
  if (mxIsSparse(h)) {
    for (int i = 0; i < r.hrows; ++i) {
      for (int k = mxGetJc(h)[i]; k < mxGetJc(h)[i + 1]; ++k) note(mxGetIr(h)[k]);
      endRow();
    }
  } else {
    const double *pr = mxGetPr(h), *pi = mxGetPi(h);
    for (int i = 0; i < r.hrows; ++i) {
      for (int c = 0; c < r.hcols; ++c) {
        const size_t at = static_cast<size_t>(i) * r.hcols + c;
        if (pr[at] != 0.0 || (pi != nullptr && pi[at] != 0.0)) note(c);
      }
      endRow();
    }
  }
  long long n = 0;
  for (int c : first)
    if (c != INT_MAX) n += (nstate - 1 - c) / r.hrows + 1;
  return std::min<long long>(n, static_cast<long long>(widest) + r.hrows);
}

// True when an accepted call would need more memory or time than a run affords: the
// gateway's outputs, and when the solver's checks on the scalars pass, its work storage
// sized from the capacity, the lead block (hrows x hrows) and the essential state.
bool beyondAffordable(const Reading &r, const mxArray *h) {
  const double nzmax = r.nzmax, spsize = r.spsize;
  double bytes = 2 * (12 * nzmax + 4 * (spsize + 1)) + 16.0 * r.hcols + 12 * nzmax + 4.0 * r.hrows;
  const int capacity = std::min(r.maxElements, r.nzmax);
  const bool solverRuns = capacity > 0 && r.hrows <= 46340 && r.hcols % r.hrows == 0 && r.leads > 0 &&
                          r.aux >= 0 && r.rowsInQ == 0;
  if (!solverRuns) return bytes > largestCallBytes;
  const double n = static_cast<double>(essentialBound(r, h)), rows = r.hrows;
  bytes += 12.0 * capacity * 12 + 48 * rows * rows + 48 * n * n + 8 * rows * n + 16.0 * r.hcols;
  return bytes > largestCallBytes || r.hrows > largestDenseOrder || n > largestDenseOrder;
}

// ---- drawing the call ----

struct Draw {
  FuzzedDataProvider &in;

  bool chance(int outOf) { return in.ConsumeIntegralInRange<int>(1, outOf) == 1; }
  int between(int low, int high) { return in.ConsumeIntegralInRange<int>(low, high); }
  double within(double low, double high) { return in.ConsumeFloatingPointInRange<double>(low, high); }

  mxArray *scalar(double v) {
    mxArray *a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
  }

  // An element of a disturbed or random H: mostly moderate, now and then an edge value.
  double element() {
    if (chance(24)) return fuzzhost::value(in);
    if (chance(4)) return between(-3, 3);
    return within(-2.0, 2.0);
  }

  // A scalar input: mostly the intended value, else an edge value or something that is
  // not a real scalar at all.
  mxArray *scalarInput(double intended) {
    switch (between(0, 31)) {
      case 0: case 1: return scalar(fuzzhost::value(in));
      case 2: return scalar(intended + (intended >= 0 ? 0.75 : -0.75));
      case 3: return scalar(intended + (chance(2) ? 1 : -1));
      case 4: {
        // Not a real scalar: empty, a row of two, complex, or a sparse scalar (which
        // the gateway reads by its first stored element).
        switch (between(0, 3)) {
          case 0: return mxCreateDoubleMatrix(between(0, 1), 0, mxREAL);
          case 1: {
            mxArray *a = mxCreateDoubleMatrix(1, 2, mxREAL);
            mxGetPr(a)[0] = mxGetPr(a)[1] = intended;
            return a;
          }
          case 2: {
            mxArray *a = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
            mxGetPr(a)[0] = intended;
            mxGetPi(a)[0] = between(0, 1);
            return a;
          }
          default: {
            mxArray *a = mxCreateSparse(1, 1, 1, mxREAL);
            if (intended != 0.0 && !chance(4)) {
              mxGetPr(a)[0] = intended;
              mxGetJc(a)[1] = 1;
            }
            return a;
          }
        }
      }
      default: return scalar(intended);
    }
  }

  fuzzhost::Kind kind() {
    switch (between(0, 9)) {
      case 0: return fuzzhost::denseComplex;
      case 1: return fuzzhost::sparseComplex;
      case 2: case 3: case 4: case 5: return fuzzhost::sparseReal;
      default: return fuzzhost::denseReal;
    }
  }
};

// A host matrix hcols x hrows holding H (row-major hrows x hcols) as H', of the given
// layout; a complex one draws small imaginary values, mostly zero.
mxArray *transposedHost(Draw &d, fuzzhost::Kind kind, int hrows, int hcols, const std::vector<double> &h) {
  const bool cplx = kind == fuzzhost::denseComplex || kind == fuzzhost::sparseComplex;
  auto imaginary = [&d, cplx]() { return cplx && d.chance(3) ? d.within(-1.0, 1.0) : 0.0; };
  if (kind == fuzzhost::denseReal || kind == fuzzhost::denseComplex) {
    mxArray *a = mxCreateDoubleMatrix(hcols, hrows, cplx ? mxCOMPLEX : mxREAL);
    std::copy(h.begin(), h.end(), mxGetPr(a));
    if (cplx)
      for (size_t k = 0; k < h.size(); ++k) mxGetPi(a)[k] = imaginary();
    return a;
  }
  int count = 0;
  for (double v : h) count += v != 0.0;
  const int spare = d.between(count == 0 ? 1 : 0, 3);
  mxArray *a = mxCreateSparse(hcols, hrows, count + spare, cplx ? mxCOMPLEX : mxREAL);
  int k = 0;
  for (int i = 0; i < hrows; ++i) {
    mxGetJc(a)[i] = k;
    for (int c = 0; c < hcols; ++c) {
      const double v = h[static_cast<size_t>(i) * hcols + c];
      if (v == 0.0) continue;
      mxGetPr(a)[k] = v;
      if (cplx) mxGetPi(a)[k] = imaginary();
      mxGetIr(a)[k] = c;
      ++k;
    }
  }
  mxGetJc(a)[hrows] = k;
  return a;
}

// A sparse or dense H' (hcols x hrows) of a large model with a few elements, mostly in
// the last blocks, so that the essential state stays small.
mxArray *scatteredHost(Draw &d, fuzzhost::Kind kind, int hrows, int hcols) {
  const bool cplx = kind == fuzzhost::denseComplex || kind == fuzzhost::sparseComplex;
  const bool sparse = kind == fuzzhost::sparseReal || kind == fuzzhost::sparseComplex ||
                      static_cast<long long>(hrows) * hcols > largestHostMatrix;
  // per column of H' (equation), its rows (columns of H), rising and distinct
  std::vector<std::vector<std::pair<int, double>>> columns(static_cast<size_t>(hrows));
  const int count = d.between(0, std::min(3 * hrows, 24));
  for (int k = 0; k < count; ++k) {
    const int i = d.between(0, hrows - 1);
    const int back = d.chance(4) ? d.between(0, hcols - 1) : d.between(0, std::min(hcols - 1, 3 * hrows));
    columns[static_cast<size_t>(i)].push_back({hcols - 1 - back, d.element()});
  }
  int stored = 0;
  for (auto &col : columns) {
    std::sort(col.begin(), col.end(), [](auto &x, auto &y) { return x.first < y.first; });
    col.erase(std::unique(col.begin(), col.end(), [](auto &x, auto &y) { return x.first == y.first; }), col.end());
    stored += static_cast<int>(col.size());
  }
  if (!sparse) {
    mxArray *a = mxCreateDoubleMatrix(hcols, hrows, cplx ? mxCOMPLEX : mxREAL);
    for (int i = 0; i < hrows; ++i)
      for (auto &e : columns[static_cast<size_t>(i)]) {
        const size_t at = static_cast<size_t>(i) * hcols + e.first;
        mxGetPr(a)[at] = e.second;
        if (cplx && d.chance(3)) mxGetPi(a)[at] = d.within(-1.0, 1.0);
      }
    return a;
  }
  mxArray *a = mxCreateSparse(hcols, hrows, std::max(stored, 1), cplx ? mxCOMPLEX : mxREAL);
  int k = 0;
  for (int i = 0; i < hrows; ++i) {
    mxGetJc(a)[i] = k;
    for (auto &e : columns[static_cast<size_t>(i)]) {
      if (e.second == 0.0) continue;
      mxGetPr(a)[k] = e.second;
      if (cplx && d.chance(3)) mxGetPi(a)[k] = d.within(-1.0, 1.0);
      mxGetIr(a)[k] = e.first;
      ++k;
    }
  }
  mxGetJc(a)[hrows] = k;
  return a;
}

// A sparse H' (hcols x hrows) of a model with few equations and many blocks: each
// equation one to three elements within one block, mostly far to the left of the lead
// block (each is then recorded in Q and shifted about hcols / hrows times), now and
// then in or near the lead block.
mxArray *wideHost(Draw &d, int hrows, int hcols) {
  mxArray *a = mxCreateSparse(hcols, hrows, 3 * hrows, mxREAL);
  const int blocks = hcols / hrows;
  int k = 0;
  for (int i = 0; i < hrows; ++i) {
    mxGetJc(a)[i] = k;
    int block = 0;
    switch (d.between(0, 5)) {
      case 0: block = d.between(0, blocks - 1); break;
      case 1: block = blocks - 1 - d.between(0, std::min(blocks - 1, 3)); break;
      default: block = d.between(0, std::min(blocks - 1, 8)); break;
    }
    std::vector<int> rows;
    const int count = d.between(1, std::min(hrows, 3));
    for (int e = 0; e < count; ++e) rows.push_back(std::min(block * hrows + d.between(0, hrows - 1), hcols - 1));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
      mxGetIr(a)[k] = row;
      mxGetPr(a)[k] = d.chance(4) ? d.element() : 1.0;
      if (mxGetPr(a)[k] == 0.0) mxGetPr(a)[k] = 0.5;
      ++k;
    }
  }
  mxGetJc(a)[hrows] = k;
  return a;
}

// Elements stored in H' (every non-zero of a dense one, real or imaginary).
int storedElements(const mxArray *h) {
  if (mxIsSparse(h)) return mxGetJc(h)[mxGetN(h)];
  const size_t count = mxGetM(h) * mxGetN(h);
  int n = 0;
  for (size_t k = 0; k < count; ++k) n += mxGetPr(h)[k] != 0.0 || (mxGetPi(h) != nullptr && mxGetPi(h)[k] != 0.0);
  return n;
}

struct Call {
  std::vector<mxArray *> inputs;
  int nlhs = 9;
};

// The eight inputs of the call form (or a few too few or too many) and the output count.
void drawCall(Draw &d, Call &c) {
  switch (d.between(0, 15)) {
    case 0: c.nlhs = d.between(-1, 10); break;
    case 1: case 2: case 3: c.nlhs = d.between(1, 8); break;
    default: c.nlhs = 9;
  }
  int nrhs = 8;
  if (d.chance(16)) nrhs = d.between(0, 10);

  // mostly a small model; now and then few equations and hcols beyond spsize's limit
  const bool wide = d.chance(10);
  int hrows = d.between(1, 10), lags = d.between(0, 3), leads = d.between(0, 3);
  if (wide) {
    hrows = d.between(1, 3);
    leads = d.chance(8) ? d.between(1, 2 * spsizeLimit / hrows) : 1;
    lags = d.between((spsizeLimit + 1) / hrows, 2 * spsizeLimit / hrows) - 1 - leads;
    if (lags < 0) lags = 0;
  }
  const int hcols = hrows * (lags + 1 + leads);
  const int discreteTime = d.chance(3) ? 0 : 1;

  // The scalars first: the shape of H' follows the gateway's reading of hcols and hrows.
  std::vector<mxArray *> scalars(8, nullptr);
  scalars[1] = d.scalarInput(d.chance(12) ? d.between(-1, 4) : leads);
  scalars[3] = d.scalarInput(d.chance(8) ? d.between(-2, 3) : discreteTime);
  scalars[4] = d.scalarInput(hcols);
  scalars[5] = d.scalarInput(hrows);
  scalars[6] = d.scalarInput(d.chance(16) ? d.between(-1, 2) : 0);
  scalars[7] = d.scalarInput(d.chance(16) ? d.between(-1, 2) : 0);
  const int capacityKind = d.between(0, 7);

  const bool scalarsAsIntended = mxGetM(scalars[4]) * mxGetN(scalars[4]) == 1 &&
                                 mxGetM(scalars[5]) * mxGetN(scalars[5]) == 1;
  int readCols = scalarsAsIntended ? scalarArgument(scalars[4]) : hcols;
  int readRows = scalarsAsIntended ? scalarArgument(scalars[5]) : hrows;
  const bool consistent = readCols == hcols && readRows == hrows;
  if (readCols < 1 || readRows < 1 || static_cast<long long>(readCols) * readRows > 64 * largestHostMatrix) {
    readCols = hcols;
    readRows = hrows;
  }
  int shapeRows = readCols, shapeCols = readRows;  // H' is hcols x hrows
  switch (d.between(0, 23)) {
    case 0: shapeRows += 1; break;
    case 1: std::swap(shapeRows, shapeCols); break;
    case 2: shapeCols = std::max(shapeCols - 1, 0); break;
    default: break;
  }

  const fuzzhost::Kind kind = d.kind();
  mxArray *h = nullptr;
  const bool smallShape = static_cast<long long>(shapeRows) * shapeCols <= largestHostMatrix;
  const int content = d.between(0, 7);
  if (wide && consistent && shapeRows == hcols && shapeCols == hrows && content < 7) {
    h = wideHost(d, hrows, hcols);
  } else if (consistent && shapeRows == hcols && shapeCols == hrows && content < 5) {
    const auto element = [&d](FuzzedDataProvider &) { return d.element(); };
    h = transposedHost(d, kind, hrows, hcols, fuzzhost::leadLagModel(d.in, hrows, lags, leads, element));
  } else if (smallShape && content < 6 && static_cast<long long>(shapeRows) * shapeCols <= 4096) {
    h = fuzzhost::matrix(d.in, kind, shapeRows, shapeCols, [&d](FuzzedDataProvider &) {
      return d.chance(2) ? 0.0 : d.element();
    });
  } else if (shapeRows >= 1 && shapeCols >= 1) {
    h = scatteredHost(d, kind, shapeCols, shapeRows);
  } else {
    h = mxCreateDoubleMatrix(shapeRows, shapeCols, mxREAL);
  }

  // The capacity: ample, the gateway's room, about what H holds, small, or any.
  const int stored = storedElements(h);
  const int nzmaxIntended = static_cast<int>(std::ceil(hrows * hcols * 0.7));
  double capacity = 1e6;
  switch (capacityKind) {
    case 0: capacity = nzmaxIntended; break;
    case 1: capacity = stored + d.between(-1, 2); break;
    case 2: capacity = d.between(0, 40); break;
    case 3: capacity = d.between(1, std::max(nzmaxIntended, 1)); break;
    default: break;
  }
  scalars[2] = d.scalarInput(capacity);

  scalars[0] = h;
  for (int k = 0; k < 8; ++k) {
    if (k < nrhs) c.inputs.push_back(scalars[static_cast<size_t>(k)]);
    else mxDestroyArray(scalars[static_cast<size_t>(k)]);
  }
  for (int k = 8; k < nrhs; ++k) c.inputs.push_back(d.scalar(fuzzhost::value(d.in)));
}

// ---- what a call that returned leaves ----

void requireSize(const mxArray *a, size_t rows, size_t cols, bool sparse, bool cplx, const std::string &what) {
  require(a != nullptr, what + " not stored");
  require((mxIsSparse(a) != 0) == sparse && (mxIsComplex(a) != 0) == cplx, what + " of the wrong layout");
  require(mxGetM(a) == rows && mxGetN(a) == cols,
          what + " is " + std::to_string(mxGetM(a)) + " x " + std::to_string(mxGetN(a)) + ", not " +
              std::to_string(rows) + " x " + std::to_string(cols));
}

// Every stored row index of the sparse a lies below limit (a column of H or Q).
void requireRowsBelow(const mxArray *a, int limit, const std::string &what) {
  const int count = mxGetJc(a)[mxGetN(a)];
  for (int k = 0; k < count; ++k) require(mxGetIr(a)[k] < limit, what + ": element beyond the model's columns");
}

void checkOutputs(const Reading &r, const fuzzhost::Outcome &out) {
  const size_t spsize = static_cast<size_t>(r.spsize);
  for (int i = 0; i < static_cast<int>(out.outputs.size()); ++i) {
    const mxArray *a = out.outputs[static_cast<size_t>(i)];
    const std::string what = "output " + std::to_string(i);
    switch (i) {
      case 0: case 2: requireSize(a, spsize, spsize, true, false, what); break;
      case 1: requireSize(a, 1, static_cast<size_t>(r.hcols), false, true, what); break;
      case 8: requireSize(a, static_cast<size_t>(r.hcols), static_cast<size_t>(r.hrows), true, false, what); break;
      default: requireSize(a, 1, 1, false, false, what);
    }
  }
  if (out.outputs.size() < 8) return;
  const int code = static_cast<int>(mxGetScalar(out.outputs[7]));
  require(mxGetScalar(out.outputs[7]) == code && (code == 0 || (code >= 2000 && code <= 2010)),
          "returnCode " + std::to_string(mxGetScalar(out.outputs[7])) + " not 0 or 2000..2010");
  if (code != 0) return;
  // A solve: Q holds aux rows and then the invariant-space rows, all within the state
  // columns; the transformed and final H stay within the model's columns.
  const int qcols = r.hcols - r.hrows;
  const double aux = mxGetScalar(out.outputs[4]), rows = mxGetScalar(out.outputs[5]);
  const double essential = mxGetScalar(out.outputs[6]);
  require(aux >= 0 && aux <= rows && rows <= qcols, "counts of Q out of order");
  // the gateway tests the root count: Q has a row per lead block row
  require(rows == static_cast<double>(r.leads) * r.hrows, "a solve whose Q has the wrong row count");
  require(essential >= 0 && essential <= qcols, "essential beyond the state columns");
  requireRowsBelow(out.outputs[0], qcols, "Q'");
  require(mxGetJc(out.outputs[0])[static_cast<int>(rows)] == mxGetJc(out.outputs[0])[spsize],
          "Q' has elements beyond its rowsInQ columns");
  requireRowsBelow(out.outputs[2], r.hcols, "newH'");
  if (out.outputs.size() == outputCount) requireRowsBelow(out.outputs[8], r.hcols, "final H'");
}

// With SV_FUZZ_VERBOSE set: the call on standard error, H' element by element.
void describe(const Call &c) {
  std::fprintf(stderr, "nlhs %d, nrhs %zu\n", c.nlhs, c.inputs.size());
  for (size_t k = 0; k < c.inputs.size(); ++k) {
    const mxArray *a = c.inputs[k];
    std::fprintf(stderr, "input %zu: %zu x %zu%s%s", k, mxGetM(a), mxGetN(a), mxIsSparse(a) ? " sparse" : "",
                 mxIsComplex(a) ? " complex" : "");
    if (k > 0 && mxGetM(a) * mxGetN(a) == 1) std::fprintf(stderr, " = %.17g", mxGetScalar(a));
    std::fprintf(stderr, "\n");
  }
  if (c.inputs.empty()) return;
  const mxArray *h = c.inputs[0];
  if (mxIsSparse(h)) {
    for (size_t j = 0; j < mxGetN(h); ++j)
      for (int k = mxGetJc(h)[j]; k < mxGetJc(h)[j + 1]; ++k)
        std::fprintf(stderr, "  H(%zu, %d) = %.17g\n", j + 1, mxGetIr(h)[k] + 1, mxGetPr(h)[k]);
  } else if (mxGetM(h) * mxGetN(h) <= 4096) {
    for (size_t j = 0; j < mxGetN(h); ++j)
      for (size_t i = 0; i < mxGetM(h); ++i) {
        const size_t at = j * mxGetM(h) + i;
        if (mxGetPr(h)[at] != 0.0 || (mxGetPi(h) && mxGetPi(h)[at] != 0.0))
          std::fprintf(stderr, "  H(%zu, %zu) = %.17g\n", j + 1, i + 1, mxGetPr(h)[at]);
      }
  }
}

// With SV_FUZZ_VERBOSE set: the outputs on standard error, sparse ones element by element.
void describeOutputs(const fuzzhost::Outcome &out) {
  if (out.failed) std::fprintf(stderr, "refused: %s\n", out.error.c_str());
  for (size_t i = 0; i < out.outputs.size(); ++i) {
    const mxArray *a = out.outputs[i];
    if (a == nullptr) continue;
    std::fprintf(stderr, "output %zu: %zu x %zu\n", i, mxGetM(a), mxGetN(a));
    if (mxIsSparse(a)) {
      for (size_t j = 0; j < mxGetN(a); ++j)
        for (int k = mxGetJc(a)[j]; k < mxGetJc(a)[j + 1]; ++k)
          std::fprintf(stderr, "  (%d, %zu) = %.17g\n", mxGetIr(a)[k] + 1, j + 1, mxGetPr(a)[k]);
    } else {
      for (size_t k = 0; k < mxGetM(a) * mxGetN(a) && k < 64; ++k)
        std::fprintf(stderr, "  %.17g%+.17gi\n", mxGetPr(a)[k], mxGetPi(a) ? mxGetPi(a)[k] : 0.0);
    }
  }
}

svModule *opened = nullptr;
bool verbose = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  verbose = std::getenv("SV_FUZZ_VERBOSE") != nullptr;
  if (!verbose) fuzzhost::silenceStdout();
  opened = fuzzhost::openOnce(SV_FUZZ_MODULE_PATH);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  Draw d{in};
  const int baseline = svMxLiveArrays();
  Call c;
  drawCall(d, c);
  const Reading r = readCall(c.nlhs, c.inputs);
  if (verbose) describe(c);
  if (!(r.accepted && beyondAffordable(r, c.inputs[0]))) {
    if (verbose) {  // the same call unchecked first, to show what it leaves
      fuzzhost::Outcome shown;
      shown.outputs.assign(static_cast<size_t>(std::max(c.nlhs, 1)), nullptr);
      std::vector<const mxArray *> prhs(c.inputs.begin(), c.inputs.end());
      shown.failed = svCallModule(opened, c.nlhs, shown.outputs.data(), static_cast<int>(prhs.size()), prhs.data());
      if (shown.failed) shown.error = svHostLastError();
      describeOutputs(shown);
    }
    svHostCaptureBegin();  // the gateway's lines and warnings are not checked here
    fuzzhost::Outcome out;
    fuzzhost::call(opened, c.nlhs, c.inputs, out);
    svHostCaptureEnd();
    if (!r.accepted) require(out.failed, "a call the gateway's rules refuse returned");
    else if (out.failed)  // only results beyond the capped outputs end an accepted call
      require(r.hcols > r.spsize && (out.error.rfind("Q has ", 0) == 0 || out.error.rfind("Q reaches column ", 0) == 0 ||
                                     out.error.rfind("The transformed H reaches column ", 0) == 0),
              "an accepted call ended with: " + out.error);
    if (!out.failed) checkOutputs(r, out);
  }
  fuzzhost::release(c.inputs, baseline);
  return 0;
}
