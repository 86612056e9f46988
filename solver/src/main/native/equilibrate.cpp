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

// Pull of the least-squares start towards the caller's units: as if every equation and
// every variable held one more coefficient of magnitude 1 there. Measured on 512 rescaled
// models (dense, sparse with couplings of one and of both directions, banded; hrows 20 to
// 60; equations 10^(+-3, +-6), variables 10^(+-1.5, +-3), every combination) and 40 more
// sparse ones with equations 10^+-6 and variables 10^+-3, B in the base units: with pulls
// from 0.3 to 1 it missed 1e-9 only for banded models whose stable root is defective (a
// Jordan block of order 20 to 60), by up to 1e-7, where a dense QZ in the same units
// misses by up to 0.34; a pull of 0.1 let the factors tilt along the bands (B off by up
// to 1e-5), 0.01 and none tilted them far enough to leave B wrong (errors of order 1);
// 3 and 10 held sparse models with one-way couplings too near the caller's units (B off
// by up to 1.5e-7 and 4.8e-4). The factors chosen from the largest magnitudes alone
// missed on 7 of the 392 non-banded models, by up to 1.5e-7.
const double unitsPull = 1.0;

// Conjugate-gradient iterations and relative residual of the least-squares start; the
// pull keeps the system well conditioned, so a few dozen iterations settle it.
const int cgIterations = 500;
const double cgTolerance = 1e-10;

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

// Least squares in log2 with a pull towards the caller's units: rowLog, varLog minimise
//   sum over the non-zeros h of (log2|h| + rowLog[row] + varLog[variable])^2
//     + pull (sum rowLog^2 + sum varLog^2),
// solved by conjugate gradients with the diagonal as preconditioner. Without the pull
// this is Curtis and Reid's scaling, which depends on the model alone, not on its units;
// the pull settles the directions that the entries leave (nearly) free, such as a chain
// of couplings of one direction, at the caller's units instead of letting small
// asymmetries of the chain tilt its factors geometrically along it.
static void pulledLeastSquares(int hrows, int first, const int *hmatj, const int *hmati,
                               const double *lg, double pull, double *rowLog, double *varLog) {
    const int m = 2 * hrows;  // unknowns: rowLog, then varLog
    std::vector<double> diag(m, pull), x(m, 0.0), r(m, 0.0), z(m), p(m), q(m);
    for (int i = 0; i < hrows; i++)
        for (int k = hmati[i]; k < hmati[i + 1]; k++) {
            if (!std::isfinite(lg[k - first])) continue;
            int v = hrows + variableOf(hmatj[k - 1], hrows);
            diag[i] += 1.0;
            diag[v] += 1.0;
            r[i] -= lg[k - first];  // right-hand side; x = 0 to start, so r = b
            r[v] -= lg[k - first];
        }
    // q = (normal matrix) p
    auto apply = [&](const std::vector<double> &in, std::vector<double> &out) {
        for (int k = 0; k < m; k++) out[k] = pull * in[k];
        for (int i = 0; i < hrows; i++)
            for (int k = hmati[i]; k < hmati[i + 1]; k++) {
                if (!std::isfinite(lg[k - first])) continue;
                int v = hrows + variableOf(hmatj[k - 1], hrows);
                double t = in[i] + in[v];
                out[i] += t;
                out[v] += t;
            }
    };
    double rz = 0.0, bb = 0.0;
    for (int k = 0; k < m; k++) {
        z[k] = r[k] / diag[k];
        p[k] = z[k];
        rz += r[k] * z[k];
        bb += r[k] * r[k];
    }
    for (int it = 0; it < cgIterations && rz > cgTolerance * cgTolerance * bb; it++) {
        apply(p, q);
        double pq = 0.0;
        for (int k = 0; k < m; k++) pq += p[k] * q[k];
        double alpha = rz / pq, rzNext = 0.0;
        for (int k = 0; k < m; k++) {
            x[k] += alpha * p[k];
            r[k] -= alpha * q[k];
            z[k] = r[k] / diag[k];
            rzNext += r[k] * z[k];
        }
        for (int k = 0; k < m; k++) p[k] = z[k] + (rzNext / rz) * p[k];
        rz = rzNext;
    }
    std::copy(x.begin(), x.begin() + hrows, rowLog);
    std::copy(x.begin() + hrows, x.end(), varLog);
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

    // The inf-norm equilibrium is not unique (for a diagonally dominant H any split of
    // a factor between an equation and its variable keeps every maximum at 1), so where
    // Ruiz starts decides where it ends, and from units that are off it can stop with
    // coefficients that matter far beneath the maxima, where the drops take them. It
    // starts instead from the least-squares factors (pulled towards the caller's units),
    // which weigh every coefficient, and then brings every maximum near 1.
    pulledLeastSquares(hrows, first, hmatj, hmati, lg.data(), unitsPull, rowLog.data(),
                       varLog.data());
    ruizSweeps(hrows, first, hmatj, hmati, lg.data(), rowLog.data(), varLog.data());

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
