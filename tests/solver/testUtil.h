// Small helpers shared by the solver tests: CSR triples from dense rows, dense
// rows from CSR triples, standard-output capture and masking of processor times.
#ifndef SPARSEVELL_TEST_UTIL_H
#define SPARSEVELL_TEST_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testutil {

// A one-based CSR triple with room for capacity elements (test storage only).
struct Csr {
    std::vector<double> a;
    std::vector<int> j;
    std::vector<int> i;
    double *mat() { return a.data(); }
    int *matj() { return j.data(); }
    int *mati() { return i.data(); }
    int count() const { return i.back() - i.front(); }
};

// Triple of the row-major rows x cols matrix dense, storing every non-zero;
// room for capacity elements (at least the count) and rowStarts row starts
// (at least rows + 1).
inline Csr csrFromDense(int rows, int cols, const std::vector<double> &dense, int capacity = 0,
                        int rowStarts = 0) {
    Csr m;
    m.i.assign(std::max(rowStarts, rows + 1), 0);
    std::vector<double> a;
    std::vector<int> j;
    m.i[0] = 1;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++)
            if (dense[r * cols + c] != 0.0) {
                a.push_back(dense[r * cols + c]);
                j.push_back(c + 1);
            }
        m.i[r + 1] = (int)a.size() + 1;
    }
    int room = std::max<int>(std::max(capacity, (int)a.size()), 1);
    m.a.assign(room, 0.0);
    m.j.assign(room, 0);
    std::copy(a.begin(), a.end(), m.a.begin());
    std::copy(j.begin(), j.end(), m.j.begin());
    return m;
}

// Empty triple of rows rows with room for capacity elements.
inline Csr emptyCsr(int rows, int capacity) {
    Csr m;
    m.a.assign(std::max(capacity, 1), 0.0);
    m.j.assign(std::max(capacity, 1), 0);
    m.i.assign(rows + 1, 1);
    return m;
}

// Row-major rows x cols dense matrix of a one-based triple (duplicates summed).
inline std::vector<double> denseFromCsr(int rows, int cols, const double *a, const int *j,
                                        const int *i) {
    std::vector<double> d(rows * cols, 0.0);
    for (int r = 0; r < rows; r++)
        for (int p = i[r]; p < i[r + 1]; p++) d[r * cols + (j[p - 1] - 1)] += a[p - 1];
    return d;
}

inline std::vector<double> denseFromCsr(int rows, int cols, Csr &m) {
    return denseFromCsr(rows, cols, m.mat(), m.matj(), m.mati());
}

// Start capturing standard output (C stdio and C++ streams).
inline void beginCapture() {
    fflush(stdout);
    testing::internal::CaptureStdout();
}

// Stop capturing and return what was printed.
inline std::string endCapture() {
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The text split at line ends; a last line without a line end is kept.
inline std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The text with processor times masked as "#": every number directly followed
// by " sec", and the number of a line that reads "<blanks>alloc<blanks>= <number>".
inline std::string maskTimes(const std::string &text) {
    static const std::regex seconds(R"([-+]?[0-9]*\.?[0-9]+(e[-+]?[0-9]+)? sec)");
    static const std::regex alloc(R"((^|\n)( *alloc *= *)[-+]?[0-9]*\.?[0-9]+(e[-+]?[0-9]+)?)");
    std::string s = std::regex_replace(text, seconds, "# sec");
    return std::regex_replace(s, alloc, "$1$2#");
}

}  // namespace testutil

#endif
