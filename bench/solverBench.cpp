// Native solver benchmark: sparseQuor (Schur and Arnoldi paths) plus the reduced form
// against a dense generalized Schur (QZ) solution of the companion pencil, on generated
// one-lag, one-lead models whose stable solution B is known; per-step processor times
// of sparseQuor beside the time of dgeesx alone on the same transition matrix, and on
// the Arnoldi path the share of the checks of its vectors (their measures, the search
// for a large root outside their span) and whether it handed the step over.
//
// usage: solverBench [--quick] [--family 1|2] [hrows ...]
//   --quick     tiny sizes only (a smoke run)
//   --family k  only family k (1: every equation has a lead; 2: 5% of them have one)
//   --no-qz     leave out the dense reference (to profile the sparse side alone)
// SOLVERBENCH_DUMP=<folder>: the B of every sparse method is also written there, raw
// doubles, so that two builds of the library can be compared bit for bit.
// Each method runs in a child process of its own, so the peak resident memory it
// reports is that method's alone and the solver's module-wide state starts fresh.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "fortran.h"
#include "sparseVell.h"
#include "sparseVellInternal.h"

namespace {

double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
double cpuNow() { return (double)clock() / CLOCKS_PER_SEC; }

// ---- dgeesx seen from inside the solve --------------------------------------------
// The benchmark defines dgeesx_ itself, so the solver's call lands here: the matrix
// the solver hands over is kept, and the real routine is timed as the solver runs it.
using DgeesxFn = decltype(&dgeesx_);  // the LAPACK routine this program stands in for
struct DgeesxSeen {
    int n = 0;
    char sense = 'N';
    std::vector<double> a;  // the matrix as handed to dgeesx (column-major n x n)
    double wall = 0.0, cpu = 0.0;
    int keep = 0;           // 1: copy the matrix on the next call
} seen;

DgeesxFn realDgeesx() {
    static DgeesxFn fn = (DgeesxFn)dlsym(RTLD_NEXT, "dgeesx_");
    if (fn == nullptr) {
        fprintf(stderr, "solverBench: no dgeesx_ in the loaded libraries\n");
        _exit(3);
    }
    return fn;
}

}  // namespace

extern "C" void dgeesx_(const char *jobvs, const char *sort, int (*select)(double *, double *),
                        const char *sense, const int *n, double *a, const int *lda, int *sdim,
                        double *wr, double *wi, double *vs, const int *ldvs, double *rconde,
                        double *rcondv, double *work, const int *lwork, int *iwork,
                        const int *liwork, int *bwork, int *info, size_t jobvs_len,
                        size_t sort_len, size_t sense_len) {
    if (*lwork != -1) {
        seen.n = *n;
        seen.sense = *sense;
        if (seen.keep) seen.a.assign(a, a + (size_t)(*n) * (*lda));
    }
    double w0 = wallNow(), c0 = cpuNow();
    realDgeesx()(jobvs, sort, select, sense, n, a, lda, sdim, wr, wi, vs, ldvs, rconde, rcondv,
                 work, lwork, iwork, liwork, bwork, info, jobvs_len, sort_len, sense_len);
    if (*lwork != -1) {
        seen.wall += wallNow() - w0;
        seen.cpu += cpuNow() - c0;
    }
}

namespace {

using Dense = std::vector<double>;  // row-major unless said otherwise

// A generated model: H as a one-based CSR triple, dense blocks for the QZ pencil,
// and the known stable solution B (row-major).
struct Model {
    int hrows = 0, hcols = 0, nnz = 0;
    std::vector<double> hmat;
    std::vector<int> hmatj, hmati;
    Dense lag, cur, lead;  // H's three blocks, row-major hrows x hrows
    Dense b;               // known B
};

// Sparse square matrix as rows of (column, value).
using SparseRows = std::vector<std::vector<std::pair<int, double>>>;

SparseRows multiply(const SparseRows &x, const SparseRows &y, int n) {
    SparseRows z(n);
    std::vector<double> acc(n, 0.0);
    std::vector<int> mark(n, -1), cols;
    for (int i = 0; i < n; i++) {
        cols.clear();
        for (auto [k, xv] : x[i])
            for (auto [j, yv] : y[k]) {
                if (mark[j] != i) {
                    mark[j] = i;
                    acc[j] = 0.0;
                    cols.push_back(j);
                }
                acc[j] += xv * yv;
            }
        std::sort(cols.begin(), cols.end());
        for (int j : cols) z[i].push_back({j, acc[j]});
    }
    return z;
}

// P U Q' for an upper-triangular pattern U (diagonal diag[i], off-diagonals drawn in a
// band), row permutation p and column permutation q; row i of U is empty when
// rowKept[i] is 0.
SparseRows permutedTriangle(int n, const std::vector<double> &diag, int offPerRow, double offSize,
                            const std::vector<int> &p, const std::vector<int> &q,
                            const std::vector<char> &rowKept, std::mt19937 &rng) {
    std::uniform_real_distribution<double> off(-offSize, offSize);
    std::uniform_int_distribution<int> step(1, 40);
    SparseRows m(n);
    for (int i = 0; i < n; i++) {
        if (!rowKept[i]) continue;
        auto &row = m[p[i]];
        row.push_back({q[i], diag[i]});
        int c = i;
        for (int k = 0; k < offPerRow; k++) {
            c += step(rng);
            if (c >= n) break;
            row.push_back({q[c], off(rng)});
        }
        std::sort(row.begin(), row.end());
    }
    return m;
}

// H = [-N B, N - M B, M], so that P(l) = (l M + N)(l I - B): the stable roots are B's
// eigenvalues (|l| <= 0.8), the others -n_ii/m_ii (|l| >= 1.5) or infinite where a row of
// M is empty. leadShare: the share of equations with a lead (1 = all of them).
Model generate(int n, double leadShare, unsigned seed) {
    std::mt19937 rng(seed);
    auto perm = [&]() {
        std::vector<int> p(n);
        for (int i = 0; i < n; i++) p[i] = i;
        std::shuffle(p.begin(), p.end(), rng);
        return p;
    };
    std::uniform_real_distribution<double> stable(-0.8, 0.8), mag(0.5, 1.0), big(1.5, 3.0);
    std::bernoulli_distribution sign(0.5);
    std::vector<int> pb = perm(), pm = perm(), qm = perm();
    std::vector<double> db(n), dm(n), dn(n);
    std::vector<char> all(n, 1), withLead(n, 0);
    for (int i = 0; i < n; i++) {
        db[i] = stable(rng);
        dm[i] = (sign(rng) ? 1 : -1) * mag(rng);
        dn[i] = (sign(rng) ? 1 : -1) * std::fabs(dm[i]) * big(rng);  // |n_ii / m_ii| >= 1.5
    }
    int leadRows = std::max(1, (int)std::lround(leadShare * n));
    std::vector<int> order = perm();
    for (int k = 0; k < leadRows; k++) withLead[order[k]] = 1;
    SparseRows bs = permutedTriangle(n, db, 2, 0.3, pb, pb, all, rng);
    SparseRows ms = permutedTriangle(n, dm, 1, 0.3, pm, qm, withLead, rng);
    SparseRows ns = permutedTriangle(n, dn, 1, 0.3, pm, qm, all, rng);
    SparseRows nb = multiply(ns, bs, n), mb = multiply(ms, bs, n);

    Model md;
    md.hrows = n;
    md.hcols = 3 * n;
    md.lag.assign((size_t)n * n, 0.0);
    md.cur.assign((size_t)n * n, 0.0);
    md.lead.assign((size_t)n * n, 0.0);
    md.b.assign((size_t)n * n, 0.0);
    for (int i = 0; i < n; i++) {
        for (auto [j, v] : bs[i]) md.b[(size_t)i * n + j] = v;
        for (auto [j, v] : nb[i]) md.lag[(size_t)i * n + j] = -v;
        for (auto [j, v] : ns[i]) md.cur[(size_t)i * n + j] += v;
        for (auto [j, v] : mb[i]) md.cur[(size_t)i * n + j] -= v;
        for (auto [j, v] : ms[i]) md.lead[(size_t)i * n + j] = v;
    }
    md.hmati.push_back(1);
    for (int i = 0; i < n; i++) {
        const Dense *blocks[3] = {&md.lag, &md.cur, &md.lead};
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < n; j++) {
                double v = (*blocks[k])[(size_t)i * n + j];
                if (v != 0.0) {
                    md.hmat.push_back(v);
                    md.hmatj.push_back(k * n + j + 1);
                }
            }
        md.hmati.push_back((int)md.hmat.size() + 1);
    }
    md.nnz = (int)md.hmat.size();
    return md;
}

double relDiff(const Dense &a, const Dense &b) {
    if (a.size() != b.size()) return INFINITY;
    double d = 0.0, s = 1.0;
    for (size_t i = 0; i < a.size(); i++) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(b[i]));
    }
    return d / s;
}

// What one method reports from its child process.
struct Outcome {
    int ok = 0;             // 1: the method produced a B
    int code = 0;           // sparseQuor's returnCode, or LAPACK info
    int essential = 0, aux = 0, large = 0;
    int capacity = 0;       // the element capacity given to sparseQuor
    double wall = 0.0;      // the whole method, seconds
    double error = 0.0;     // relDiff(B, known B)
    double peakMb = 0.0;    // growth of peak resident memory during the method
    // sparseQuor's accumulators (processor seconds) and the dgeesx floor
    double tAutoregression = 0, tAugmentQ = 0, tQr = 0, tSparseMult = 0, tExtract = 0,
           tBacksolve = 0, tArpack = 0, tMatVec = 0, tReduced = 0;
    double dgeesxInWall = 0, dgeesxInCpu = 0, dgeesxAloneWall = 0, dgeesxAloneCpu = 0;
    double solveWall = 0, solveCpu = 0;
    double tCheck = -1;     // the measures of the Arnoldi vectors (processor s), -1 before a solve
    double tOutside = -1;   // the search for a large root outside their span (processor s)
    int fellBack = 0;       // 1: the Arnoldi path handed the step to the Schur form
};

// The solver's processor seconds for the checks of its Arnoldi vectors in the last solve:
// their measures, and the search for a large root outside their span.
double checkSeconds() { return time_measureInvariantSpace; }
double outsideSeconds() { return time_largestRootOutsideSpan; }

long statusKb(const char *key) {
    FILE *f = fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long v = 0;
    size_t len = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, len) == 0) v = atol(line + len);
    fclose(f);
    return v;
}

// Resets the peak resident size to the current one (Linux: clear_refs 5).
void resetPeak() {
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        if (write(fd, "5", 1) < 0) {}
        close(fd);
    }
}

// Stdout to /dev/null while the solver talks; restored afterwards.
struct Silence {
    int saved = -1;
    Silence() {
        fflush(stdout);
        saved = dup(1);
        int nul = open("/dev/null", O_WRONLY);
        dup2(nul, 1);
        close(nul);
    }
    ~Silence() {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

int stableSelect(double *ar, double *ai, double *b) {
    return (*ar * *ar + *ai * *ai < *b * *b) ? 1 : 0;
}

// Dense reference: QZ of A z_t = E z_{t+1}, z_t = [x_{t-1}; x_t],
//   A = [0 I; -H_lag -H_cur], E = [I 0; 0 H_lead],
// stable generalized eigenvalues first; B = Z21 Z11^-1.
void runQz(const Model &md, Outcome &out) {
    int n = md.hrows, m = 2 * n;
    double w0 = wallNow();
    Dense a((size_t)m * m, 0.0), e((size_t)m * m, 0.0);  // column-major
    for (int i = 0; i < n; i++) {
        a[(size_t)(n + i) * m + i] = 1.0;  // A(i, n+i) = 1
        e[(size_t)i * m + i] = 1.0;        // E(i, i) = 1
        for (int j = 0; j < n; j++) {
            a[(size_t)j * m + n + i] = -md.lag[(size_t)i * n + j];
            a[(size_t)(n + j) * m + n + i] = -md.cur[(size_t)i * n + j];
            e[(size_t)(n + j) * m + n + i] = md.lead[(size_t)i * n + j];
        }
    }
    Dense ar(m), ai(m), be(m), z((size_t)m * m);
    std::vector<int> bwork(m);
    int sdim = 0, info = 0, lwork = -1, one = 1;
    double query = 0.0, dummy = 0.0;
    dgges_("N", "V", "S", stableSelect, &m, a.data(), &m, e.data(), &m, &sdim, ar.data(),
           ai.data(), be.data(), &dummy, &one, z.data(), &m, &query, &lwork, bwork.data(), &info,
           1, 1, 1);
    lwork = (int)query;
    Dense work(std::max(lwork, 1));
    dgges_("N", "V", "S", stableSelect, &m, a.data(), &m, e.data(), &m, &sdim, ar.data(),
           ai.data(), be.data(), &dummy, &one, z.data(), &m, work.data(), &lwork, bwork.data(),
           &info, 1, 1, 1); // (A, E) = (Q S Z', Q T Z'), stable roots first
    out.code = info;
    out.large = m - sdim;
    if (info != 0 || sdim != n) return;
    // B Z11 = Z21  <=>  Z11' B' = Z21'
    Dense z11t((size_t)n * n), z21t((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            z11t[(size_t)i * n + j] = z[(size_t)j * m + i];      // (j, i) of Z11' = Z11(i, j)
            z21t[(size_t)i * n + j] = z[(size_t)j * m + n + i];  // column-major Z11', Z21'
        }
    std::vector<int> ipiv(n);
    dgesv_(&n, &n, z11t.data(), &n, ipiv.data(), z21t.data(), &n, &info);
    out.wall = wallNow() - w0;
    if (info != 0) return;
    // z21t now holds B' column-major, which is B row-major
    out.error = relDiff(z21t, md.b);
    out.ok = 1;
}

// sparseQuor (Schur or Arnoldi path), then B from Q by the reduced form.
void runSparse(const Model &md, int useArpack, Outcome &out) {
    int hrows = md.hrows, hcols = md.hcols, leads = 1;
    long long want = 4LL * hrows * hrows + 20LL * md.nnz + 10000;
    int capacity = (int)std::min<long long>(want, 0x7fffffff);
    std::vector<double> hmat(capacity, 0.0), newHmat(capacity, 0.0), qmat(capacity, 0.0);
    std::vector<int> hmatj(capacity, 0), newHmatj(capacity, 0), qmatj(capacity, 0);
    std::vector<int> hmati(md.hmati), newHmati(hrows + 1, 1), qmati(hcols + 1, 1);
    std::copy(md.hmat.begin(), md.hmat.end(), hmat.begin());
    std::copy(md.hmatj.begin(), md.hmatj.end(), hmatj.begin());
    std::vector<double> rootr(hcols, 0.0), rooti(hcols, 0.0);
    int maxElements = capacity, aux = 0, rowsInQ = 0, essential = 0, returnCode = 0;
    seen.keep = useArpack == 0;
    out.capacity = capacity;

    double w0 = wallNow(), c0 = cpuNow();
    {
        Silence quiet;
        sparseQuor(&maxElements, 1, hrows, hcols, leads, hmat.data(), hmatj.data(), hmati.data(),
                   newHmat.data(), newHmatj.data(), newHmati.data(), &aux, &rowsInQ, qmat.data(),
                   qmatj.data(), qmati.data(), &essential, rootr.data(), rooti.data(),
                   &returnCode, 1e-10, 1e-10, useArpack, 1, nullptr);
    }
    out.solveWall = wallNow() - w0;
    out.solveCpu = cpuNow() - c0;
    out.code = returnCode;
    out.essential = essential;
    out.aux = aux;
    out.large = rowsInQ - aux;
    out.tAutoregression = time_autoregression;
    out.tAugmentQ = time_augmentQ;
    out.tQr = time_constructQRDecomposition;
    out.tSparseMult = time_sparseMult;
    out.tExtract = time_extract;
    out.tBacksolve = time_backsolve;
    out.tArpack = time_arpack;
    out.tMatVec = time_sparseMatTimesVec;
    out.tCheck = checkSeconds();
    out.tOutside = outsideSeconds();
    out.fellBack = useArpack != 0 && USEARPACK == 0;
    out.dgeesxInWall = seen.wall;
    out.dgeesxInCpu = seen.cpu;
    if (returnCode != 0 || rowsInQ != hrows) {
        out.wall = out.solveWall;
        return;
    }

    // B = -Q_R^-1 Q_L (hrows x hrows)
    int bcap = std::max(capacity, hrows * hrows + 1);
    std::vector<double> bmat(bcap, 0.0);
    std::vector<int> bmatj(bcap, 0), bmati(rowsInQ + 1, 1);
    int bElements = bcap;
    int qcols = hcols - hrows;
    double r0 = cpuNow();
    {
        Silence quiet;
        obtainSparseReducedForm(&bElements, rowsInQ, qcols, qmat.data(), qmatj.data(),
                                qmati.data(), bmat.data(), bmatj.data(), bmati.data());
    }
    out.tReduced = cpuNow() - r0;
    out.wall = wallNow() - w0;
    Dense b((size_t)hrows * hrows, 0.0);
    for (int r = 0; r < hrows; r++)
        for (int p = bmati[r]; p < bmati[r + 1]; p++) {
            int c = bmatj[p - 1];
            if (c >= 1 && c <= hrows) b[(size_t)r * hrows + c - 1] += bmat[p - 1];
        }
    out.error = relDiff(b, md.b);
    out.ok = 1;
    if (const char *dump = getenv("SOLVERBENCH_DUMP")) {
        std::string name = std::string(dump) + "/B_" + std::to_string(md.nnz) + "_" +
                           std::to_string(hrows) + (useArpack ? "_arnoldi" : "_schur") + ".bin";
        if (FILE *f = fopen(name.c_str(), "wb")) {
            fwrite(b.data(), sizeof(double), b.size(), f);
            fclose(f);
        }
    }

    if (!seen.a.empty()) {
        // the floor of the Schur path: dgeesx alone, same matrix, same arguments
        int n = seen.n, sdim = 0, info = 0, lwork = -1, liwork = -1, iquery = 0;
        Dense a(seen.a), wr(n), wi(n), vs((size_t)n * n);
        std::vector<int> bwork(n);
        double rconde = 0, rcondv = 0, query = 0;
        char sense[2] = {seen.sense, 0};
        realDgeesx()("V", "S", discreteSelect, sense, &n, a.data(), &n, &sdim, wr.data(),
                     wi.data(), vs.data(), &n, &rconde, &rcondv, &query, &lwork, &iquery,
                     &liwork, bwork.data(), &info, 1, 1, 1);
        lwork = std::max((int)query, (2 * n + 1) * n + 1);
        liwork = std::max(iquery, n * n);
        Dense work(lwork);
        std::vector<int> iwork(std::max(liwork, 1));
        double w1 = wallNow(), c1 = cpuNow();
        realDgeesx()("V", "S", discreteSelect, sense, &n, a.data(), &n, &sdim, wr.data(),
                     wi.data(), vs.data(), &n, &rconde, &rcondv, work.data(), &lwork,
                     iwork.data(), &liwork, bwork.data(), &info, 1, 1, 1); // A' = Z T Z'
        out.dgeesxAloneWall = wallNow() - w1;
        out.dgeesxAloneCpu = cpuNow() - c1;
    }
}

// Runs one method in a child process; method 0: QZ, 1: Schur path, 2: Arnoldi path.
Outcome runIsolated(const Model &md, int method) {
    int fds[2];
    Outcome out;
    if (pipe(fds) != 0) return out;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long before = statusKb("VmRSS:");
        resetPeak();
        Outcome o;
        if (method == 0)
            runQz(md, o);
        else
            runSparse(md, method == 2, o);
        o.peakMb = (statusKb("VmHWM:") - before) / 1024.0;
        if (write(fds[1], &o, sizeof o) != (ssize_t)sizeof o) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], &out, sizeof out);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != (ssize_t)sizeof out) {
        out = Outcome();
        out.code = -999;  // the child died
    }
    return out;
}

const char *verdict(const Outcome &o) {
    if (!o.ok) return "FAILED";
    return o.error < 1e-6 ? "ok" : o.error < 1e-3 ? "inexact" : "WRONG";
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false;
    int onlyFamily = 0;
    bool withQz = true;
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (strcmp(argv[i], "--no-qz") == 0)
            withQz = false;
        else if (strcmp(argv[i], "--family") == 0 && i + 1 < argc)
            onlyFamily = atoi(argv[++i]);
        else
            sizes.push_back(atoi(argv[i]));
    }
    if (sizes.empty()) sizes = quick ? std::vector<int>{20, 40} : std::vector<int>{100, 200, 400, 800, 1600};
    const char *threads = getenv("OPENBLAS_NUM_THREADS");
    printf("solverBench: BLAS threads %s, %ld cores online\n",
           threads ? threads : "default (OPENBLAS_NUM_THREADS unset)", sysconf(_SC_NPROCESSORS_ONLN));

    struct Family {
        const char *name;
        double leadShare;
        bool arnoldiAll;  // run the Arnoldi path at every size
    } families[2] = {{"all equations with a lead (half the roots large)", 1.0, false},
                     {"5% of equations with a lead (few large roots)", 0.05, true}};

    for (int f = 0; f < 2; f++) {
        const Family &fam = families[f];
        if (onlyFamily != 0 && onlyFamily != f + 1) continue;
        printf("\n== Solver, native, family %d: %s ==\n", f + 1, fam.name);
        printf("wall seconds of the whole method (sparse: sparseQuor + obtainSparseReducedForm); "
               "x = QZ / method;\nxSolve = QZ / sparseQuor alone; err = max|B - known B| / "
               "max(1, max|B|); mem = peak resident growth (MB)\n");
        printf("%6s %7s %5s %5s %5s | %8s %7s %5s | %8s %6s %6s %7s %5s | %8s %6s %6s %7s %5s\n",
               "hrows", "nnz(H)", "n", "aux", "large", "QZ s", "err", "mem", "Schur s", "x",
               "xSolve", "err", "mem", "Arnold s", "x", "xSolve", "err", "mem");
        std::vector<Outcome> schurRows;
        std::vector<int> schurSizes;
        std::vector<double> qzWalls;
        for (int hrows : sizes) {
            Model md = generate(hrows, fam.leadShare, 1000u + hrows);
            Outcome qz = withQz ? runIsolated(md, 0) : Outcome();
            Outcome schur = runIsolated(md, 1);
            bool arnoldi = fam.arnoldiAll || hrows <= 400;
            Outcome arn = arnoldi ? runIsolated(md, 2) : Outcome();
            printf("%6d %7d %5d %5d %5d | %8.3f %7.1e %5.0f | %8.3f %6.1f %6.1f %7.1e %5.0f |",
                   hrows, md.nnz, schur.essential, schur.aux, schur.large, qz.wall, qz.error,
                   qz.peakMb, schur.wall, qz.wall / schur.wall, qz.wall / schur.solveWall,
                   schur.error, schur.peakMb);
            if (arnoldi)
                printf(" %8.3f %6.1f %6.1f %7.1e %5.0f", arn.wall, qz.wall / arn.wall,
                       qz.wall / arn.solveWall, arn.error, arn.peakMb);
            else
                printf(" %8s %6s %6s %7s %5s", "-", "-", "-", "-", "-");
            printf("   %s/%s/%s\n", verdict(qz), verdict(schur), arnoldi ? verdict(arn) : "-");
            if (!schur.ok) printf("   Schur path: returnCode %d\n", schur.code);
            if (arnoldi && !arn.ok) printf("   Arnoldi path: returnCode %d\n", arn.code);
            if (!qz.ok) printf("   QZ: info %d, %d large roots\n", qz.code, qz.large);
            schurRows.push_back(schur);
            schurSizes.push_back(hrows);
            qzWalls.push_back(qz.wall);
            if (arnoldi && arn.ok) {
                printf("   Arnoldi steps (cpu s): autoregression %.3f, augmentQ %.3f "
                       "(dnaupd+dneupd %.3f, mat-vec %.3f), reduced form %.3f",
                       arn.tAutoregression, arn.tAugmentQ, arn.tArpack, arn.tMatVec, arn.tReduced);
                double iteration = arn.tArpack + arn.tMatVec;
                if (arn.tCheck >= 0 && iteration > 0) {
                    double checks = arn.tCheck + arn.tOutside;
                    printf(";\n   checks of the vectors %.4f (measures %.4f, root outside their span "
                           "%.4f) = %.1f%% of the iteration, %.1f%% of augmentQ",
                           checks, arn.tCheck, arn.tOutside, 100.0 * checks / iteration,
                           arn.tAugmentQ > 0 ? 100.0 * checks / arn.tAugmentQ : 0.0);
                }
                printf("%s\n", arn.fellBack ? "; handed over: B by the Schur form" : "; vectors kept");
            }
        }
        printf("\nSchur path, per step (processor seconds from the solver's accumulators) and "
               "the floor: dgeesx alone on the same transition matrix\n");
        printf("%6s %5s | %8s %8s %8s %8s %8s %8s | %9s %9s | %9s %9s %6s %7s | %8s %9s\n", "hrows",
               "n", "autoreg", "QR", "augmentQ", "mult", "extract", "backsol", "dgeesx-in",
               "reduced", "solve s", "dgeesx s", "ratio", "QZ/dgx", "mem/8n^2", "mem/12cap");
        for (size_t k = 0; k < schurRows.size(); k++) {
            const Outcome &s = schurRows[k];
            double n = s.essential;
            double floor = s.dgeesxAloneWall;
            printf("%6d %5d | %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f | %9.3f %9.3f | %9.3f %9.3f "
                   "%6.2f %7.1f | %8.1f %9.1f\n",
                   schurSizes[k], s.essential, s.tAutoregression, s.tQr, s.tAugmentQ,
                   s.tSparseMult, s.tExtract, s.tBacksolve, s.dgeesxInCpu, s.tReduced,
                   s.solveWall, floor, floor > 0 ? s.solveWall / floor : 0.0,
                   floor > 0 ? qzWalls[k] / floor : 0.0,
                   n > 0 ? s.peakMb * 1048576.0 / (8.0 * n * n) : 0.0,
                   s.capacity > 0 ? s.peakMb * 1048576.0 / (12.0 * s.capacity) : 0.0);
        }
        printf("(solve s: sparseQuor alone, dgeesx s: dgeesx alone, wall seconds; ratio = solve / "
               "dgeesx, target <= 1.3 from hrows 400;\n QZ/dgx = QZ / dgeesx alone, the most the "
               "Schur path can gain on QZ; mem/8n^2, mem/12cap = peak growth over one dense n x n array,\n over one "
               "triple of the element capacity (values and column indices))\n");
    }
    return 0;
}
