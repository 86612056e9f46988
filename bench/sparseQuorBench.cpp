// Times sparseQuor on generated sparse models (one lag, one lead, about five
// non-zeros per row in each block) on the Schur and the Arnoldi path, beside the time
// of dgeesx alone on the same transition matrix, the floor of the Schur path.
//
// usage: sparseQuorBench [maxHrows [paths]]   paths: s (Schur), a (Arnoldi), sa (both)
// Times are processor seconds (clock() / 1e6); with a threaded BLAS they add up the
// threads' time, so OPENBLAS_NUM_THREADS=1 gives figures comparable with wall time.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran.h"
#include "sparseVell.h"
#include "sparseVellInternal.h"

namespace {

// Deterministic values in [-1, 1).
struct Lcg {
    unsigned long long s;
    double next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(s >> 11) / (double)(1ULL << 52) - 1.0;
    }
    int below(int n) { return (int)((next() + 1.0) * 0.5 * n) % n; }
};

// A CSR triple with room for cap elements.
struct Triple {
    std::vector<double> a;
    std::vector<int> j, i;
};

// H (hrows x 3 hrows): blocks I, -2.5 I, I (roots near 0.5 and 2) plus four small
// off-diagonal entries per row in each block.
Triple generateModel(int hrows, int cap, unsigned long long seed) {
    const double diag[3] = {1.0, -2.5, 1.0};
    Lcg g{seed};
    Triple h;
    h.a.assign(cap, 0.0);
    h.j.assign(cap, 0);
    h.i.assign(hrows + 1, 1);
    int next = 0;
    for (int r = 0; r < hrows; r++) {
        for (int b = 0; b < 3; b++) {
            std::vector<int> cols = {r};
            while ((int)cols.size() < std::min(5, hrows)) {
                int c = g.below(hrows);
                if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
            }
            for (size_t k = 0; k < cols.size(); k++) {
                h.a[next] = (k == 0 ? diag[b] : 0.05 * g.next());
                h.j[next] = b * hrows + cols[k] + 1;
                next++;
            }
        }
        h.i[r + 1] = next + 1;
    }
    return h;
}

// Standard output to /dev/null (silence) or back (restore).
int savedStdout = -1;
void silence() {
    fflush(stdout);
    savedStdout = dup(1);
    FILE *null = fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    fclose(null);
}
void restore() {
    fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
}

struct Result {
    int returnCode = 0, rowsInQ = 0, essential = 0;
    double autoregression = 0.0, augmentQ = 0.0, constructA = 0.0, eigen = 0.0;
};

// One sparseQuor call on the generated model.
Result solveOnce(int hrows, int cap, int useArpack) {
    int hcols = 3 * hrows;
    Triple h = generateModel(hrows, cap, 2024);
    Triple newH{std::vector<double>(cap), std::vector<int>(cap), std::vector<int>(hrows + 1, 1)};
    Triple q{std::vector<double>(cap), std::vector<int>(cap), std::vector<int>(hcols + 1, 1)};
    std::vector<double> rootr(hcols), rooti(hcols);
    Result res;
    int maxElements = cap, aux = 0;
    silence();
    sparseQuor(&maxElements, 1, hrows, hcols, 1, h.a.data(), h.j.data(), h.i.data(), newH.a.data(),
               newH.j.data(), newH.i.data(), &aux, &res.rowsInQ, q.a.data(), q.j.data(),
               q.i.data(), &res.essential, rootr.data(), rooti.data(), &res.returnCode, 1e-10,
               1e-10, useArpack, 1, nullptr);
    restore();
    res.autoregression = time_autoregression;
    res.augmentQ = time_augmentQ;
    return res;
}

// Processor seconds of dgeesx alone on the model's transition matrix, as the Schur path calls it.
double dgeesxFloor(int hrows, int cap) {
    int hcols = 3 * hrows;
    Triple h = generateModel(hrows, cap, 2024);
    Triple newH{std::vector<double>(cap), std::vector<int>(cap), std::vector<int>(hrows + 1, 1)};
    Triple q{std::vector<double>(cap), std::vector<int>(cap), std::vector<int>(hcols + 1, 1)};
    int rsize = hrows * hrows + 1;
    std::vector<double> ann(rsize), r(rsize);
    std::vector<int> annj(rsize), anni(hrows + 1, 1), rj(rsize), ri(hrows + 1, 1);
    std::vector<int> prow(hrows), pcol(hrows);
    int maxElements = cap, rc = 0;
    ZERO_TOLERANCE = 1e-10;
    ZERO_TOL1 = 1e-10;
    silence();
    autoRegression(&maxElements, &rc, hrows, hcols, h.a.data(), h.j.data(), h.i.data(), q.a.data(),
                   q.j.data(), q.i.data(), newH.a.data(), newH.j.data(), newH.i.data(), ann.data(),
                   annj.data(), anni.data(), r.data(), rj.data(), ri.data(), prow.data(),
                   pcol.data(), nullptr);
    std::vector<int> js(hcols - hrows, 0);
    int n = identifyEssential(hrows, hcols, h.a.data(), h.j.data(), h.i.data(), js.data(), nullptr);
    std::vector<double> damat((size_t)n * n, 0.0);
    maxElements = cap;
    constructA(&maxElements, &rc, hrows, hcols, n, js.data(), h.a.data(), h.j.data(), h.i.data(),
               ann.data(), annj.data(), anni.data(), r.data(), rj.data(), ri.data(), prow.data(),
               pcol.data(), damat.data(), nullptr);
    restore();
    if (rc != 0) return -1.0;
    int lwork = (2 * n + 1) * n + 1, liwork = n * n, sdim = 0, info = 0;
    std::vector<double> wr(n), wi(n), vs((size_t)n * n), work(lwork);
    std::vector<int> iwork(std::max(liwork, 1)), bwork(n);
    double rconde = 0.0, rcondv = 0.0;
    double t0 = cpuSeconds();
    dgeesx_("V", "S", discreteSelect, "B", &n, damat.data(), &n, &sdim, wr.data(), wi.data(),
            vs.data(), &n, &rconde, &rcondv, work.data(), &lwork, iwork.data(), &liwork,
            bwork.data(), &info, 1, 1, 1); // A' = Z T Z', large roots first
    return cpuSeconds() - t0;
}

}  // namespace

int main(int argc, char **argv) {
    int maxHrows = argc > 1 ? atoi(argv[1]) : 1600;
    std::string paths = argc > 2 ? argv[2] : "sa";
    printf("%6s %-8s %5s %6s %13s %13s %13s %13s %7s\n", "hrows", "path", "rc", "rowsQ",
           "autoregr. s", "augmentQ s", "total s", "dgeesx s", "ratio");
    for (int hrows = 100; hrows <= maxHrows; hrows *= 2) {
        int cap = 3 * hrows * hrows + 16 * hrows;  // a dense Q'H fits
        double floorSec = dgeesxFloor(hrows, cap);
        for (char p : paths) {
            int useArpack = (p == 'a');
            Result r = solveOnce(hrows, cap, useArpack);
            double total = r.autoregression + r.augmentQ;
            printf("%6d %-8s %5d %6d %13.3f %13.3f %13.3f %13.3f %7.2f\n", hrows,
                   useArpack ? (USEARPACK ? "Arnoldi" : "Arn->Sch") : "Schur", r.returnCode,
                   r.rowsInQ, r.autoregression, r.augmentQ, total, floorSec,
                   floorSec > 0 ? total / floorSec : 0.0);
            fflush(stdout);
        }
    }
    return 0;
}
