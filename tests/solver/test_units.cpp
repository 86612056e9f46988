// Models in other units: measuring a variable in other units multiplies its columns of H
// in every block, writing an equation in other units multiplies its row. Neither changes
// the model, so the solve must give the same roots and the same stable solution B up to
// the units (B' = D^-1 B D for variables rescaled by D), on both paths of the invariant
// space; a growth model in natural units against a dense QZ solution; and the choice of
// the powers of two that equilibrate H, with their exact scaling there and back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modelUtil.h"
#include "sparseVell.h"
#include "sparseVellInternal.h"
#include "testUtil.h"

using namespace modelutil;

namespace {

// d I + s (random n x n).
Dense perturbedIdentity(int n, double d, double s, Lcg &g) {
    Dense a = identity(n, d);
    for (double &v : a) v += s * g.next();
    return a;
}

// H with equation i multiplied by rowScale[i] and variable j (its column in every
// block) by varScale[j].
Model rescaled(const Model &md, const Dense &rowScale, const Dense &varScale) {
    Model out = md;
    for (int i = 0; i < md.hrows; i++)
        for (int c = 0; c < md.hcols; c++) out.h[i * md.hcols + c] *= rowScale[i] * varScale[c % md.hrows];
    return out;
}

// D B D^-1: the B of the model with variables rescaled by D, in the base model's units.
Dense inBaseUnits(int n, Dense b, const Dense &varScale) {
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) b[i * n + j] *= varScale[i] / varScale[j];
    return b;
}

// Units of one family: 10^(+-e) for the variables and the equations (the sign pattern
// mixes both directions in every block of rows and columns), and a common factor of
// every equation.
struct Units {
    const char *name;
    double varExp10, rowExp10, everyRow;
};

const Units families[] = {
    {"variables 10^+-1.5", 1.5, 0, 1},       {"variables 10^+-2", 2, 0, 1},
    {"variables 10^+-3", 3, 0, 1},           {"equations 10^+-3", 0, 3, 1},
    {"equations 10^+-6", 0, 6, 1},           {"variables 10^+-3, equations 10^+-6", 3, 6, 1},
    {"every equation x 1e-6", 0, 0, 1e-6},   {"every equation x 1e-8", 0, 0, 1e-8},
    {"every equation x 1e-9", 0, 0, 1e-9},
};

void unitScales(const Units &u, int n, Dense &rowScale, Dense &varScale) {
    rowScale.assign(n, 0.0);
    varScale.assign(n, 0.0);
    for (int i = 0; i < n; i++) {
        rowScale[i] = u.everyRow * std::pow(10.0, (i % 2 ? 1 : -1) * u.rowExp10);
        varScale[i] = std::pow(10.0, ((i / 2) % 2 ? 1 : -1) * u.varExp10);
    }
}

// x_t = B x_{t-1} for H = [-N B, N - M B, M] (one lag, one lead, hrows n).
struct Base {
    const char *name;
    Model model;
    Dense b;
    bool arnoldi;     // the Arnoldi path keeps the solve (the banded base's hands over)
    bool rootsKnown;  // the roots are well conditioned enough to compare
};

// B, M, N dense perturbations of 0.2 I, I and -3 I: n stable roots near 0.2, n large
// ones near 3, all simple.
Base denseBase(int n) {
    Lcg g{4242u + (unsigned)n};
    Dense b = perturbedIdentity(n, 0.2, 0.1, g);
    Dense m = perturbedIdentity(n, 1.0, 0.1, g);
    Dense nn = perturbedIdentity(n, -3.0, 0.3, g);
    return {"dense", oneLeadModel(n, b, m, nn), b, true, true};
}

// B = 0.5 I + 0.2 S, M = I + 0.1 S', N = -3 I + 0.1 S (S the upper shift): banded, with
// B's entries and Q's falling off geometrically along the band, so that they meet the
// drop tolerances. Its stable root 0.5 is one defective block (not compared), and its
// large roots form a non-normal cluster, which the check of the Arnoldi vectors hands
// to the Schur form: only the Schur path is run.
Base bandedBase(int n) {
    Dense b = identity(n, 0.5), m = identity(n, 1.0), nn = identity(n, -3.0);
    for (int i = 0; i + 1 < n; i++) {
        b[i * n + i + 1] = 0.2;
        m[(i + 1) * n + i] = 0.1;
        nn[i * n + i + 1] = 0.1;
    }
    return {"banded", oneLeadModel(n, b, m, nn), b, false, false};
}

// d I + s (random) in about a tenth of the entries off and on the diagonal.
Dense sprinkled(int n, double s, Lcg &g) {
    Dense a(n * n, 0.0);
    for (double &v : a) {
        double u = g.next();
        if (g.next() < -0.8) v += s * u;
    }
    return a;
}

// B and N sparse with distinct diagonals (0.1 .. 0.6 and -2 .. -5), M = I: couplings of
// one direction only, so that the maxima alone do not tell which units are off when
// both the equations' and the variables' are (seed 21 is one of those where they
// mislead most: B off by 1.8e-2 when only the maxima are consulted).
Base sparseBase(int n, unsigned seed = 21) {
    Lcg g{seed};
    Dense b = sprinkled(n, 0.3, g), nn = sprinkled(n, 0.3, g);
    for (int i = 0; i < n; i++) {
        b[i * n + i] = 0.1 + 0.5 * i / n;
        nn[i * n + i] = -(2.0 + 3.0 * i / n);
    }
    return {"sparse", oneLeadModel(n, b, identity(n, 1.0), nn), b, true, true};
}

// As sparseBase, with M sparse too and couplings in both directions.
Base sparseCoupledBase(int n, unsigned seed) {
    Lcg g{seed};
    Dense b = sprinkled(n, 0.15, g), nn = sprinkled(n, 0.5, g), m = sprinkled(n, 0.1, g);
    for (int i = 0; i < n; i++) {
        b[i * n + i] += 0.1 + 0.5 * i / n;
        nn[i * n + i] -= 2.0 + 3.0 * i / n;
        m[i * n + i] += 1.0;
    }
    return {"sparse, both directions", oneLeadModel(n, b, m, nn), b, true, true};
}

std::vector<Base> bases() { return {denseBase(20), denseBase(60), bandedBase(60), sparseBase(20)}; }

// Largest distance of a Ritz value from the nearest of the roots, relative to max(1, |root|).
double ritzDistance(const Roots &ritz, const Roots &roots) {
    double worst = 0.0;
    for (const auto &w : ritz) {
        double d = INFINITY;
        for (const auto &z : roots) d = std::min(d, std::abs(w - z) / std::max(1.0, std::abs(z)));
        worst = std::max(worst, d);
    }
    return worst;
}

// Tolerances, from measurements on these families. B in the base units: the dense bases
// within 1.7e-15 of the known B on both paths, the sparse one within 1.7e-13, the banded
// one within 6.1e-10 (unscaled, 3.8e-11: its stable root is defective, a Jordan block of
// order 60, and the gateway's drop tolerance 1e-10 meets its geometric tails), so 1e-9
// keeps a margin of 1.6 over the banded base and of over 5000 over the others. The old
// solver missed by 2.4e-8 to 8e-2, or stopped with code 2000, in 52 of the 63 runs, among
// them every family of the banded base. Roots: the Schur path's within 2.2e-13 of the
// companion matrix's (1e-10); the Ritz values within 2e-11, converged to ARPACK's
// tolerance of 1e-10 of their modulus in the residual, which bounds them only loosely
// (1e-8). The transformed H: T's eigenvalues within 3.2e-12 of the unit circle; the
// annihilator's drop of entries up to 1e-10 may move them by hrows * 1e-10 (1e-8).
const double bTolerance = 1e-9;
const double schurRootTolerance = 1e-10;
const double ritzTolerance = 1e-8;
const double annihilatorTolerance = 1e-8;

// One solve of the base model in the units u on one path: code 0, B in the base units,
// the roots, the path taken and the final H.
void checkRescaledSolve(const Base &base, const Roots &companion, const Units &u, int useArpack) {
    const int n = base.model.hrows;
    Dense rowScale, varScale;
    unitScales(u, n, rowScale, varScale);
    Model md = rescaled(base.model, rowScale, varScale);
    Solve s = runSolve(md, 40 * n * n + 1000, 1, useArpack);
    ASSERT_EQ(s.returnCode, 0);
    ASSERT_EQ(s.aux, 0);
    ASSERT_EQ(s.rowsInQ, n);
    Dense b = bFromQ(n, s.rowsInQ, 2 * n, s.q);
    ASSERT_FALSE(b.empty());
    EXPECT_LT(relDiff(inBaseUnits(n, b, varScale), base.b), bTolerance);
    if (useArpack) {
        // the Arnoldi path ran to the end: no hand-over to the Schur form
        EXPECT_NE(s.printed.find("using ARPACK\n"), std::string::npos);
        EXPECT_EQ(s.printed.find("unable to use ARPACK"), std::string::npos);
        EXPECT_EQ(USEARPACK, 1);
        // hrows + 1 Ritz values (the Blanchard-Kahn test asks for one more)
        Roots ritz(s.roots.begin(), s.roots.begin() + n + 1);
        EXPECT_LT(ritzDistance(ritz, companion), ritzTolerance);
    } else {
        EXPECT_NE(s.printed.find("using dgees\n"), std::string::npos);
        if (base.rootsKnown) EXPECT_TRUE(sameRoots(s.roots, companion, schurRootTolerance));
    }
    // step 1 changes nothing in these models: the final H is the caller's
    EXPECT_EQ(testutil::denseFromCsr(n, md.hcols, s.hTriple), md.h);
    // and the transformed H is T H for T similar to the orthogonal annihilator (its
    // rows taken back to the caller's units): T = (its lead block) (H's lead block)^-1
    // has every eigenvalue on the unit circle
    Dense newH = testutil::denseFromCsr(n, md.hcols, s.newH), leadT(n * n), newLeadT(n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            leadT[j * n + i] = md.h[i * md.hcols + 2 * n + j];
            newLeadT[j * n + i] = newH[i * md.hcols + 2 * n + j];
        }
    Roots spectrum = eigenvalues(n, solve(n, n, leadT, newLeadT));  // of T'
    ASSERT_EQ((int)spectrum.size(), n);
    double offCircle = 0.0;
    for (const auto &e : spectrum) offCircle = std::max(offCircle, std::fabs(std::abs(e) - 1.0));
    EXPECT_LT(offCircle, annihilatorTolerance);
}

TEST(RescaledModels, SameBAndRootsOnBothPaths) {
    for (const Base &base : bases()) {
        const Roots companion = base.rootsKnown ? companionRoots(base.model) : Roots();
        for (const Units &u : families)
            for (int useArpack = 0; useArpack <= (base.arnoldi ? 1 : 0); useArpack++) {
                SCOPED_TRACE(testing::Message() << base.name << ", hrows " << base.model.hrows
                                                << ", " << u.name << (useArpack ? ", Arnoldi" : ", Schur"));
                checkRescaledSolve(base, companion, u, useArpack);
            }
    }
}

// Sparse models in units that are off for the equations (10^(+-6)) and the variables
// (10^(+-3)) at once: the case where the largest magnitudes mislead the choice of the
// factors most. Couplings of one direction in the units of the table above, couplings of
// both directions in units drawn at random for every equation and variable. B within
// 1e-9 of the known B in the base units. Measured: at most 4.8e-10 (one direction;
// unscaled at most 9.3e-11) and 2.3e-10 (both; unscaled at most 2.8e-11); with the
// factors chosen from the maxima alone (Ruiz from the caller's units, or after a full
// pass over the equations or the variables), 4 of these 64 models missed, by up to 1.5e-7.
TEST(RescaledModels, SparseModelsWithEquationsAndVariablesOffAtOnce) {
    Lcg units{99};
    for (unsigned seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE(testing::Message() << "one direction, seed " << seed);
        const Base base = sparseBase(20, seed);
        checkRescaledSolve(base, companionRoots(base.model), families[5], 0);
    }
    for (unsigned seed = 1; seed <= 24; seed++) {
        const int n = 20 + 10 * (seed % 3);
        Base base = sparseCoupledBase(n, seed);
        Dense rowScale(n), varScale(n);
        for (int i = 0; i < n; i++) {
            rowScale[i] = std::pow(10.0, 6.0 * units.next());
            varScale[i] = std::pow(10.0, 3.0 * units.next());
        }
        SCOPED_TRACE(testing::Message() << "both directions, hrows " << n << ", seed " << seed);
        Solve s = runSolve(rescaled(base.model, rowScale, varScale), 40 * n * n + 1000, 1, 0);
        ASSERT_EQ(s.returnCode, 0);
        ASSERT_EQ(s.rowsInQ, n);
        Dense b = bFromQ(n, s.rowsInQ, 2 * n, s.q);
        ASSERT_FALSE(b.empty());
        EXPECT_LT(relDiff(inBaseUnits(n, b, varScale), base.b), bTolerance);
    }
}

// ---- a growth model in natural units ----

// Deviations from the steady state of a growth model with capital k (billions), output
// y (billions), consumption c (billions), the net return on capital r (a rate per
// quarter) and technology z (an index), one lag and one lead:
//   y_t - a Y/K k_{t-1} - Y/Z z_t = 0                        (production)
//   k_t - (1 - d) k_{t-1} - y_t + c_t = 0                     (capital)
//   r_t - a (a - 1) Y/K^2 k_{t-1} - a Y/(K Z) z_t = 0         (return on capital)
//   -s/C c_t + s/C c_{t+1} - b r_{t+1} = 0                    (Euler equation)
//   z_t - p z_{t-1} = 0                                      (technology)
// Its coefficients run from 2.2e-6 to 28; only the Euler equation has a lead, so the
// other four rows are auxiliary conditions that step 1 shifts.
Model growthModel() {
    const double a = 0.36, b = 0.99, d = 0.025, s = 2.0, p = 0.95;
    const double Y = 1000.0, K = a * Y / (1.0 / b - 1.0 + d), C = Y - d * K;
    const double Z = Y / std::pow(K, a);
    enum { k, y, c, r, z };
    Model md;
    md.hrows = 5;
    md.hcols = 15;
    md.leads = 1;
    md.h.assign(5 * 15, 0.0);
    auto at = [&](int row, int block, int var) -> double & { return md.h[row * 15 + block * 5 + var]; };
    at(0, 1, y) = 1.0;
    at(0, 0, k) = -a * Y / K;
    at(0, 1, z) = -Y / Z;
    at(1, 1, k) = 1.0;
    at(1, 0, k) = -(1.0 - d);
    at(1, 1, y) = -1.0;
    at(1, 1, c) = 1.0;
    at(2, 1, r) = 1.0;
    at(2, 0, k) = -a * (a - 1.0) * Y / (K * K);
    at(2, 1, z) = -a * Y / (K * Z);
    at(3, 1, c) = -s / C;
    at(3, 2, c) = s / C;
    at(3, 2, r) = -b;
    at(4, 1, z) = 1.0;
    at(4, 0, z) = -p;
    return md;
}

// Stable generalized eigenvalue: |alpha| < |beta|.
int stableSelect(double *ar, double *ai, double *b) {
    return (*ar * *ar + *ai * *ai < *b * *b) ? 1 : 0;
}

// Dense reference for one lag and one lead: QZ of A z_t = E z_{t+1}, z_t = [x_{t-1}; x_t],
// A = [0 I; -H_lag -H_cur], E = [I 0; 0 H_lead], stable eigenvalues first; B = Z21 Z11^-1.
// Empty when the pencil has not exactly hrows stable eigenvalues.
Dense qzSolution(const Model &md) {
    const int n = md.hrows, m = 2 * n;
    Dense a((size_t)m * m, 0.0), e((size_t)m * m, 0.0);  // column-major
    for (int i = 0; i < n; i++) {
        a[(size_t)(n + i) * m + i] = 1.0;
        e[(size_t)i * m + i] = 1.0;
        for (int j = 0; j < n; j++) {
            a[(size_t)j * m + n + i] = -md.h[i * md.hcols + j];
            a[(size_t)(n + j) * m + n + i] = -md.h[i * md.hcols + n + j];
            e[(size_t)(n + j) * m + n + i] = md.h[i * md.hcols + 2 * n + j];
        }
    }
    Dense ar(m), ai(m), be(m), z((size_t)m * m), work(16 * m + 64);
    std::vector<int> bwork(m);
    int sdim = 0, info = 0, lwork = (int)work.size(), one = 1;
    double dummy = 0.0;
    dgges_("N", "V", "S", stableSelect, &m, a.data(), &m, e.data(), &m, &sdim, ar.data(),
           ai.data(), be.data(), &dummy, &one, z.data(), &m, work.data(), &lwork, bwork.data(),
           &info, 1, 1, 1);  // (A, E) = (Q S Z', Q T Z'), stable eigenvalues first
    if (info != 0 || sdim != n) return Dense();
    // B Z11 = Z21, that is Z11' B' = Z21'
    Dense z11t((size_t)n * n), z21t((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            z11t[(size_t)i * n + j] = z[(size_t)j * m + i];
            z21t[(size_t)i * n + j] = z[(size_t)j * m + n + i];
        }
    std::vector<int> ipiv(n);
    dgesv_(&n, &n, z11t.data(), &n, ipiv.data(), z21t.data(), &n, &info);
    if (info != 0) return Dense();
    return z21t;  // B' column-major: B row-major
}

// Largest |a_i - b_i| over max |b_i| (B's units differ by variable, so no floor of 1).
double relToLargest(const Dense &a, const Dense &b) {
    double d = 0.0, s = 0.0;
    for (size_t i = 0; i < b.size(); i++) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(b[i]));
    }
    return d / s;
}

// The growth model in the units rowScale, varScale: code 0, four auxiliary conditions,
// B against the dense QZ solutions, and the final H.
void checkGrowthSolve(const Model &natural, const Dense &reference, const Dense &rowScale,
                      const Dense &varScale) {
    Model md = rescaled(natural, rowScale, varScale);
    Solve s = runSolve(md, 400, 1, 0);
    ASSERT_EQ(s.returnCode, 0);
    EXPECT_EQ(s.aux, 4);
    ASSERT_EQ(s.rowsInQ, 5);
    // B against the dense QZ of the same pencil in the same units, and in natural
    // units against the QZ of the natural pencil. Measured: natural units (within the
    // band, solved as they stand) 8.6e-12 of B's largest entry, the other units 1.6e-14
    // to 6.6e-13; the old solver stopped with code 2000 on the last three, and Ruiz's
    // equilibrium alone left "levels in units" at 0.3.
    Dense qz = qzSolution(md);
    ASSERT_EQ(qz.size(), 25u);
    Dense b = bFromQ(5, s.rowsInQ, 10, s.q);
    ASSERT_FALSE(b.empty());
    EXPECT_LT(relToLargest(b, qz), 1e-10);
    EXPECT_LT(relToLargest(inBaseUnits(5, b, varScale), reference), 1e-10);
    // step 1 only shifts the four rows without a lead: the final H is the caller's H
    // with those rows one block to the right, value for value
    Dense shifted(5 * 15, 0.0);
    for (int i = 0; i < 5; i++)
        for (int c = 0; c < 15; c++) {
            int to = i == 3 ? c : c + 5;
            if (to < 15) shifted[i * 15 + to] = md.h[i * 15 + c];
        }
    EXPECT_EQ(testutil::denseFromCsr(5, 15, s.hTriple), shifted);
}

TEST(GrowthModel, NaturalAndOtherUnitsGiveTheSameB) {
    const Model natural = growthModel();
    const Dense reference = qzSolution(natural);
    ASSERT_EQ(reference.size(), 25u);
    struct Case {
        const char *name;
        Dense rowScale, varScale;  // equations, then variables k, y, c, r, z
    } cases[] = {
        {"natural units", {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        // capital in millions, output in trillions, the return in percent
        {"capital in millions, output in trillions, return in percent", {1, 1, 1, 1, 1},
         {1e-3, 1e3, 1, 1e-2, 1}},
        // everything in units (not billions), technology in thousandths
        {"levels in units, technology in thousandths", {1, 1, 1, 1, 1},
         {1e-9, 1e-9, 1e-9, 1, 1e-3}},
        // the Euler equation in marginal utility (times C), production in millions
        {"equations in other units", {1e3, 1, 1e-2, 744.0, 1e6}, {1, 1, 1, 1, 1}},
        {"variables and equations", {1e3, 1e-4, 1e-2, 744.0, 1e6}, {1e-3, 1e3, 1e-9, 1e-2, 1e-3}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        checkGrowthSolve(natural, reference, tc.rowScale, tc.varScale);
    }
}

// ---- the factors ----

// Largest magnitude of every row and of every variable of the triple after scaling by
// 2^rowExp and 2^varExp, as log2 (the row maxima, then the variable maxima).
std::vector<double> scaledMaxima(int hrows, testutil::Csr h, const std::vector<int> &rowExp,
                                 const std::vector<int> &varExp) {
    std::vector<double> m(2 * hrows, -INFINITY);
    for (int r = 0; r < hrows; r++)
        for (int p = h.i[r]; p < h.i[r + 1]; p++) {
            double v = h.a[p - 1];
            if (v == 0.0) continue;
            int var = (h.j[p - 1] - 1) % hrows;
            double l = std::log2(std::fabs(v)) + rowExp[r] + varExp[var];
            m[r] = std::max(m[r], l);
            m[hrows + var] = std::max(m[hrows + var], l);
        }
    return m;
}

TEST(Equilibration, WellScaledModelsAreLeftAsTheyStand) {
    Lcg g{17};
    struct Case {
        const char *name;
        Model model;
    };
    std::vector<Case> cases;
    cases.push_back({"H = [1, -2.5, 1]", Model{1, 3, 1, {1.0, -2.5, 1.0}}});
    cases.push_back({"dense, hrows 20", denseBase(20).model});
    {
        int n = 6;  // large entries next to small ones, all within a factor 8 of 1
        Dense b = perturbedIdentity(n, 0.2, 0.1, g), m = perturbedIdentity(n, 1.0, 0.1, g);
        Dense nn = perturbedIdentity(n, -3.0, 0.3, g);
        nn[1] = -2.0;
        nn[n] = 2.0;
        cases.push_back({"order 12 with a complex pair", oneLeadModel(n, b, m, nn)});
    }
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const Model &md = tc.model;
        testutil::Csr h = testutil::csrFromDense(md.hrows, md.hcols, md.h);
        std::vector<int> rowExp(md.hrows, 9), varExp(md.hrows, 9);
        EXPECT_EQ(chooseEquilibration(md.hrows, md.hcols, h.mat(), h.matj(), h.mati(),
                                      rowExp.data(), varExp.data()), 0);
        EXPECT_EQ(rowExp, std::vector<int>(md.hrows, 0));
        EXPECT_EQ(varExp, std::vector<int>(md.hrows, 0));
    }
}

TEST(Equilibration, OneFactorPerVariableAcrossBlocksAndExactRoundTrip) {
    // three equations in three variables over three blocks, in units 1e-7 .. 1e8 apart;
    // row 3 keeps a stored zero and variable 3 appears only in the lead block
    const int hrows = 3, hcols = 9;
    Dense dense = {2e8,  0,   3e-1, 5e8,  1e-2, 0,   1e8,  0,   4e-1,
                   3e-3, 1e-7, 0,   2e-3, 3e-7, 0,   4e-3, 6e-7, 0,
                   0,    0,    0,   1,    2e-6, 0,   0,    0,   7e4};
    testutil::Csr h = testutil::csrFromDense(hrows, hcols, dense);
    // a stored zero in row 3 must not count as a scale
    h.a.insert(h.a.begin() + h.i[2] - 1, 0.0);
    h.j.insert(h.j.begin() + h.i[2] - 1, 1);
    h.i[3] += 1;
    const testutil::Csr original = h;
    std::vector<int> rowExp(hrows), varExp(hrows);
    ASSERT_EQ(chooseEquilibration(hrows, hcols, h.mat(), h.matj(), h.mati(), rowExp.data(),
                                  varExp.data()), 1);
    // every row and every variable (over all its blocks) ends with its largest magnitude
    // within a factor 4 of 1 (measured: within 2^(+-0.33))
    for (double m : scaledMaxima(hrows, h, rowExp, varExp)) {
        EXPECT_GE(m, -2.0);
        EXPECT_LE(m, 2.0);
    }
    scaleTriple(hrows, hrows, hcols, (int)h.a.size(), h.mat(), h.matj(), h.mati(), rowExp.data(),
                varExp.data(), 1);
    for (int r = 0; r < hrows; r++)
        for (int p = h.i[r]; p < h.i[r + 1]; p++) {
            int c = h.j[p - 1];
            EXPECT_EQ(h.a[p - 1], std::ldexp(original.a[p - 1], rowExp[r] + varExp[(c - 1) % hrows]));
        }
    scaleTriple(hrows, hrows, hcols, (int)h.a.size(), h.mat(), h.matj(), h.mati(), rowExp.data(),
                varExp.data(), -1);
    EXPECT_EQ(h.a, original.a);  // powers of two: back bit for bit
}

TEST(Equilibration, ModelsThatWouldNotScaleExactlyAreLeftAsTheyStand) {
    // One variable at 1e300 in the lag and 1e-300 in the current period: the factor
    // that brings 1e300 near 1 would take 1e-300 below the normal range, where scaling
    // back could not restore it.
    testutil::Csr h = testutil::csrFromDense(1, 3, {1e300, 1e-300, 1.0});
    std::vector<int> rowExp(1, 5), varExp(1, 5);
    EXPECT_EQ(chooseEquilibration(1, 3, h.mat(), h.matj(), h.mati(), rowExp.data(),
                                  varExp.data()), 0);
    EXPECT_EQ(rowExp[0], 0);
    EXPECT_EQ(varExp[0], 0);
}

// ---- outputs in the caller's units when a solve stops ----

TEST(RescaledModels, FailuresLeaveTheirOutputsInTheCallersUnits) {
    const int n = 20;
    Base base = denseBase(n);
    Dense rowScale, varScale;
    unitScales(families[5], n, rowScale, varScale);  // variables 10^+-3, equations 10^+-6
    {
        // step 1 gives up at once (an empty row): H comes back as the caller passed it
        Model md = rescaled(base.model, rowScale, varScale);
        for (int c = 0; c < md.hcols; c++) md.h[7 * md.hcols + c] = 0.0;
        Solve s = runSolve(md, 40 * n * n, 1, 0);
        ASSERT_EQ(s.returnCode, 2000);
        testutil::Csr passed = testutil::csrFromDense(n, md.hcols, md.h, 40 * n * n);
        EXPECT_EQ(s.hTriple.a, passed.a);
        EXPECT_EQ(s.hTriple.i, passed.i);
    }
    {
        // Too many large roots: variable 0 decoupled, with its root 1.5 outside the unit
        // circle. All n + 1 rows of Q come back, and in the caller's units: they span the
        // left invariant space of the large roots, so they annihilate every stable path
        // [x_{t-1}; x_t] = [x; B x] of the other variables (y = x / varScale in the
        // caller's units).
        Dense b = base.b;
        for (int j = 0; j < n; j++) b[j] = b[j * n] = 0.0;
        b[0] = 1.5;
        Lcg g{4242u + (unsigned)n};
        Dense m = perturbedIdentity(n, 1.0, 0.1, g), nn = perturbedIdentity(n, -3.0, 0.3, g);
        for (int j = 1; j < n; j++) m[j] = m[j * n] = nn[j] = nn[j * n] = 0.0;
        Model md = rescaled(oneLeadModel(n, b, m, nn), rowScale, varScale);
        Solve s = runSolve(md, 40 * n * n, 1, 0);
        ASSERT_EQ(s.returnCode, 2010);
        ASSERT_EQ(s.rowsInQ, n + 1);
        double worst = 0.0, scale = 0.0;
        for (int v = 1; v < n; v++) {
            // x_{t-1} = e_v and x_t = B e_v of the base units, in the caller's
            Dense x(2 * n, 0.0);
            x[v] = 1.0 / varScale[v];
            for (int i = 0; i < n; i++) x[n + i] = b[i * n + v] / varScale[i];
            for (int r = 0; r < s.rowsInQ; r++) {
                double dot = 0.0, size = 0.0;
                for (int c = 0; c < 2 * n; c++) {
                    dot += s.q[r * 2 * n + c] * x[c];
                    size += std::fabs(s.q[r * 2 * n + c] * x[c]);
                }
                worst = std::max(worst, std::fabs(dot));
                scale = std::max(scale, size);
            }
        }
        // measured: 9.5e-16 of the largest term (Q left in the solver's units fails it)
        EXPECT_LT(worst, 1e-12 * scale);
    }
}

}  // namespace
