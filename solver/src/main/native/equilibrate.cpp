// Units of a model: one power of two per equation (row of H) and one per variable (its
// column in every block) that bring the largest magnitude of every equation and of every
// variable near 1, so that the solver's drop and rank tests see the model in units of
// its own; and the scaling of the solver's triples by them, there and back.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "sparseVellInternal.h"

namespace {

// Sweeps of the equilibration: each halves the spread (in log2) of the row and variable
// maxima that is left, so 24 leave less than 2^-24 of it; the sweeps stop earlier once
// every maximum lies within 2^(+-1/16) of 1.
const int equilibrationSweeps = 24;
const double settledLog2 = 1.0 / 16.0;

// Entries beneath 2^-20 (1e-6) of the maxima are close enough to the drops (1e-8 of a row's
// largest entry, ZERO_TOLERANCE in products) to lose digits there.
const double dangerLog2 = 20.0;

// A model whose factors (Ruiz's, from the caller's units) all lie within
// 2^(+-wellScaledBand) is solved as it stands, bit for bit. Measured: the 174 calls of
// the solver and gateway tests and the example that reach this choice, and the
// benchmark's two families (hrows 100 to 1600), have factors within 2^(+-2.27) (the
// largest: models of order 12 with a complex pair of large roots; the benchmark's at
// most 2^0.93); variables or equations in units 10^(+-1.5) apart, where the old drops
// already cost accuracy, give factors from 2^3.48 on.
const double wellScaledBand = 3.0;

// Largest factor of one equation or variable, 2^400 (1e120): an entry's factor is then at
// most 2^800, so that outputs of order 1 mapped back stay within the range of doubles.
const double maxExponent = 400.0;

// Variable (0-based) of column c of H (1-based).
inline int variableOf(int c, int hrows) { return (c - 1) % hrows; }

}  // namespace

// rowMax, varMax (hrows each) = log2 of the largest magnitude of every row and of every
// variable (over all its blocks) of H scaled by 2^rowLog and 2^varLog; -inf where none.
// lg[p - first] = log2 |h_p|, -inf for a stored zero.
static void scaledMaxima(int hrows, int first, const int *hmatj, const int *hmati,
                         const double *lg, const double *rowLog, const double *varLog,
                         double *rowMax, double *varMax) {
    std::fill(rowMax, rowMax + hrows, -INFINITY);
    std::fill(varMax, varMax + hrows, -INFINITY);
    for (int r = 0; r < hrows; r++)
        for (int p = hmati[r]; p < hmati[r + 1]; p++) {
            int v = variableOf(hmatj[p - 1], hrows);
            double m = lg[p - first] + rowLog[r] + varLog[v];  // log2 |h'|
            rowMax[r] = std::max(rowMax[r], m);
            varMax[v] = std::max(varMax[v], m);
        }
}

// Ruiz's inf-norm equilibration in log2, from the given rowLog, varLog: each sweep
// divides every row and every variable by the square root of its present largest
// magnitude. A row or variable without a non-zero keeps its factor.
static void ruizSweeps(int hrows, int first, const int *hmatj, const int *hmati,
                       const double *lg, double *rowLog, double *varLog) {
    std::vector<double> rowMax(hrows), varMax(hrows);
    for (int sweep = 0; sweep < equilibrationSweeps; sweep++) {
        scaledMaxima(hrows, first, hmatj, hmati, lg, rowLog, varLog, rowMax.data(), varMax.data());
        double spread = 0.0;
        for (int k = 0; k < hrows; k++) {
            if (std::isfinite(rowMax[k])) {
                rowLog[k] -= 0.5 * rowMax[k];
                spread = std::max(spread, std::fabs(rowMax[k]));
            }
            if (std::isfinite(varMax[k])) {
                varLog[k] -= 0.5 * varMax[k];
                spread = std::max(spread, std::fabs(varMax[k]));
            }
        }
        if (spread <= settledLog2) break;
    }
}

// One full pass: every row (rows != 0) or every variable divided by its largest magnitude.
static void fullPass(int rows, int hrows, int first, const int *hmatj, const int *hmati,
                     const double *lg, double *rowLog, double *varLog) {
    std::vector<double> rowMax(hrows), varMax(hrows);
    scaledMaxima(hrows, first, hmatj, hmati, lg, rowLog, varLog, rowMax.data(), varMax.data());
    for (int k = 0; k < hrows; k++) {
        if (rows && std::isfinite(rowMax[k])) rowLog[k] -= rowMax[k];
        if (!rows && std::isfinite(varMax[k])) varLog[k] -= varMax[k];
    }
}

// One pass by geometric means: every row (rows != 0) or every variable divided by the
// geometric mean of its non-zero magnitudes.
static void meanPass(int rows, int hrows, int first, const int *hmatj, const int *hmati,
                     const double *lg, double *rowLog, double *varLog) {
    std::vector<double> sum(hrows, 0.0), count(hrows, 0.0);
    for (int r = 0; r < hrows; r++)
        for (int p = hmati[r]; p < hmati[r + 1]; p++) {
            if (!std::isfinite(lg[p - first])) continue;
            int v = variableOf(hmatj[p - 1], hrows);
            int k = rows ? r : v;
            sum[k] += lg[p - first] + rowLog[r] + varLog[v];
            count[k] += 1.0;
        }
    for (int k = 0; k < hrows; k++)
        if (count[k] > 0.0) (rows ? rowLog : varLog)[k] -= sum[k] / count[k];
}

// Sum over H's non-zeros of log2(|h'|)^2 for H scaled by 2^rowLog and 2^varLog (below
// < 0): how far, in all, its entries lie from 1; or (below >= 0) of the square of how far
// each lies beneath 2^-below: how deep its entries sink towards the drop tolerances.
static double spreadCost(int hrows, int first, const int *hmatj, const int *hmati,
                         const double *lg, const double *rowLog, const double *varLog,
                         double below) {
    double cost = 0.0;
    for (int r = 0; r < hrows; r++)
        for (int p = hmati[r]; p < hmati[r + 1]; p++) {
            if (!std::isfinite(lg[p - first])) continue;
            double m = lg[p - first] + rowLog[r] + varLog[variableOf(hmatj[p - 1], hrows)];
            if (below < 0.0)
                cost += m * m;
            else if (m < -below)
                cost += (m + below) * (m + below);
        }
    return cost;
}

// The equilibrium that Ruiz reaches after two passes of kind pass (the rows first when
// rowsFirst, else the variables), from 1: it replaces rowLog, varLog when its spreadCost
// (with below) is less than best, which it then becomes.
using PassFn = void (*)(int, int, int, const int *, const int *, const double *, double *,
                        double *);
static void tryEquilibrium(PassFn pass, int rowsFirst, double below, int hrows, int first,
                           const int *hmatj, const int *hmati, const double *lg,
                           std::vector<double> &rowLog, std::vector<double> &varLog,
                           double &best) {
    std::vector<double> r(hrows, 0.0), v(hrows, 0.0);
    pass(rowsFirst, hrows, first, hmatj, hmati, lg, r.data(), v.data());
    pass(!rowsFirst, hrows, first, hmatj, hmati, lg, r.data(), v.data());
    ruizSweeps(hrows, first, hmatj, hmati, lg, r.data(), v.data());
    double cost = spreadCost(hrows, first, hmatj, hmati, lg, r.data(), v.data(), below);
    if (cost < best) {
        best = cost;
        rowLog.swap(r);
        varLog.swap(v);
    }
}

// rowExp, varExp (hrows each) = exponents of the powers of two that equilibrate H: with
// H' = 2^rowExp H 2^varExp, every row and every variable (over all blocks) of H' has its
// largest magnitude near 1. 1 when H is to be scaled; 0 when H is already well scaled
// (or would not scale exactly), every exponent then 0.
int chooseEquilibration(int hrows, int hcols, const double *hmat, const int *hmatj,
                        const int *hmati, int *rowExp, int *varExp) {
    (void)hcols;
    std::fill(rowExp, rowExp + hrows, 0);
    std::fill(varExp, varExp + hrows, 0);
    const int first = hmati[0], end = hmati[hrows];
    // log2 |h| of every stored non-zero element; stored zeros carry no scale
    std::vector<double> lg(std::max(end - first, 1), -INFINITY);
    for (int p = first; p < end; p++)
        if (hmat[p - 1] != 0.0) lg[p - first] = std::log2(std::fabs(hmat[p - 1]));

    // Ruiz from the caller's units: a model already near equilibrium stays as it is.
    std::vector<double> rowLog(hrows, 0.0), varLog(hrows, 0.0);
    ruizSweeps(hrows, first, hmatj, hmati, lg.data(), rowLog.data(), varLog.data());
    int outside = 0;
    for (int k = 0; k < hrows; k++)
        if (std::fabs(rowLog[k]) > wellScaledBand || std::fabs(varLog[k]) > wellScaledBand)
            outside = 1;
    if (!outside) return 0;

    // The equilibrium is not unique: for a diagonally dominant H any split of a factor
    // between an equation and its variable keeps every maximum at 1, and Ruiz from the
    // caller's units splits each correction evenly, which can leave coefficients that
    // matter far beneath the maxima (a growth model with its levels in units instead of
    // billions: B off by 0.3). A full pass over the variables first makes the result
    // independent of the variables' units, one over the equations first of the
    // equations' units: of these three equilibria take the one whose entries lie
    // closest to 1 (least squares in log2).
    double best = spreadCost(hrows, first, hmatj, hmati, lg.data(), rowLog.data(),
                             varLog.data(), -1.0);
    for (int rowsFirst = 0; rowsFirst <= 1; rowsFirst++)
        tryEquilibrium(fullPass, rowsFirst, -1.0, hrows, first, hmatj, hmati, lg.data(),
                       rowLog, varLog, best);
    // Where the units of both kinds are off, the first pass meets the wrong maxima and
    // entries can be left beneath 2^-20 (sparse models with equations 10^(+-6) and
    // variables 10^(+-3) apart: B off by up to 2e-2). Then the equilibria reached from
    // passes by geometric means, which weigh every entry of an equation or a variable
    // and not its largest alone, are tried too, and the one whose entries sink least
    // beneath 2^-20 is taken. They are not the first choice: means pull entries of
    // different size towards one another, and taken by least squares for every model
    // they cost a banded model a factor 13 in accuracy (B off by 1.05e-9 instead of 8e-11).
    best = spreadCost(hrows, first, hmatj, hmati, lg.data(), rowLog.data(), varLog.data(),
                      dangerLog2);
    for (int rowsFirst = 0; rowsFirst <= 1 && best > 0.0; rowsFirst++)
        tryEquilibrium(meanPass, rowsFirst, dangerLog2, hrows, first, hmatj, hmati, lg.data(),
                       rowLog, varLog, best);

    for (int k = 0; k < hrows; k++) {
        rowExp[k] = (int)std::lround(std::clamp(rowLog[k], -maxExponent, maxExponent));
        varExp[k] = (int)std::lround(std::clamp(varLog[k], -maxExponent, maxExponent));
    }
    // every scaled value must be a normal double (or zero), so that scaling back
    // restores it exactly
    for (int r = 0; outside && r < hrows; r++)
        for (int p = hmati[r]; p < hmati[r + 1]; p++) {
            double v = std::ldexp(hmat[p - 1], rowExp[r] + varExp[variableOf(hmatj[p - 1], hrows)]);
            if (!std::isfinite(v) || (hmat[p - 1] != 0.0 && std::fabs(v) < DBL_MIN)) outside = 0;
        }
    if (!outside) {
        std::fill(rowExp, rowExp + hrows, 0);
        std::fill(varExp, varExp + hrows, 0);
    }
    return outside;
}

// Element (r, c) of the triple (rows rows) times 2^(sign (rowExp[r] + varExp[variable of
// c])); rowExp null: columns only. Only the stored elements are read, as the row starts
// give them within the capacity; a column outside 1..hcols is left as it is.
void scaleTriple(int rows, int hrows, int hcols, int capacity, double *mat, const int *matj,
                 const int *mati, const int *rowExp, const int *varExp, int sign) {
    for (int r = 0; r < rows; r++) {
        int lo = std::max(mati[r], 1), hi = std::min(mati[r + 1], capacity + 1);
        int e = rowExp != nullptr ? rowExp[r] : 0;
        for (int p = lo; p < hi; p++) {
            int c = matj[p - 1];
            if (c < 1 || c > hcols) continue;
            mat[p - 1] = std::ldexp(mat[p - 1], sign * (e + varExp[variableOf(c, hrows)]));
        }
    }
}
