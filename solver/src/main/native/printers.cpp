// Diagnostic printers of dense column-major and sparse CSR matrices, one line per
// element, and removal of one row of a dense row-major matrix in place.
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "sparseVellInternal.h"

// Element (i, j) of the column-major matrix of nrows rows: its offset is formed in
// ptrdiff_t, since the matrix may hold more elements than an int counts.
static double elementAt(const double *matrix, int nrows, int i, int j)
{
    return matrix[i + (std::ptrdiff_t)j * nrows];
}

// Print every element (i, j) of the column-major nrows x ncols matrix, row by row.
void cPrintMatrix(int nrows, int ncols, double *matrix)
{
    for (int i = 0; i < nrows; i++)
        for (int j = 0; j < ncols; j++)
            printf("[%d] [%d] %f\n", i, j, elementAt(matrix, nrows, i, j));
}

// Print, row by row, the elements of the column-major matrix with |value| > zerotol.
void cPrintMatrixNonZero(int nrows, int ncols, double *matrix, double zerotol)
{
    for (int i = 0; i < nrows; i++)
        for (int j = 0; j < ncols; j++)
            if (std::fabs(elementAt(matrix, nrows, i, j)) > zerotol)
                printf("[%d] [%d] %f\n", i, j, elementAt(matrix, nrows, i, j));
}

// Print the element count of the CSR triple (rows rows), then each stored element; a
// negative rows, whose last row start would lie before the array, prints only its line.
void cPrintSparse(int rows, double *a, int *aj, int *ai)
{
    if (rows < 0) {
        reportOutOfBounds("cPrintSparse", "rows", rows);
        return;
    }
    int numEls = ai[rows] - ai[0];
    printf("matrix has %d non zero element/s\n", numEls);
    for (int i = 1; i <= rows; i++)
        for (int p = ai[i - 1]; p < ai[i]; p++)
            printf("row=%d,col=%d,val=%f\n", i, aj[p - 1], a[p - 1]);
}

// Move rows targetRow+1 .. nrows of the row-major matrix up by one; the last row's
// storage keeps its values. 0, or -1 when targetRow is outside 1 .. nrows. Offsets
// are ptrdiff_t: nrows x ncols may pass the int range.
int deleteRow(int targetRow, double *mat, int nrows, int ncols)
{
    if (targetRow <= 0 || targetRow > nrows) {
        printf("deleteRow:  target row %d is out of bounds\n", targetRow);
        return -1;
    }
    std::ptrdiff_t istart = (std::ptrdiff_t)(targetRow - 1) * ncols;
    std::ptrdiff_t istop = (std::ptrdiff_t)(nrows - 1) * ncols;
    for (std::ptrdiff_t k = istart; k < istop; k++) // ascending: the source lies one row ahead
        mat[k] = mat[k + ncols];
    return 0;
}
