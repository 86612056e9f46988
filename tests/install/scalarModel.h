/* The scalar model x(t+1) - 2.5 x(t) + x(t-1) = 0 that every installed deliverable
 * solves: H = [1, -2.5, 1] (one equation, one lag, one lead), roots 2 and 0.5, one
 * large root and the stable solution x(t) = B x(t-1) with B = 0.5. Plain C. */
#ifndef SV_INSTALL_SCALAR_MODEL_H
#define SV_INSTALL_SCALAR_MODEL_H

#include <math.h>
#include <stdio.h>

static const double scalarModelH[3] = {1.0, -2.5, 1.0};
enum { scalarModelRows = 1, scalarModelCols = 3, scalarModelLeads = 1 };
static const double scalarModelB = 0.5;

/* 1 when got lies within 1e-12 of want (relative to want's size); else prints what
 * differs and gives 0. */
static int scalarModelAgrees(const char *what, double got, double want)
{
    if (fabs(got - want) <= 1e-12 * (fabs(want) > 1.0 ? fabs(want) : 1.0)) return 1;
    printf("FAIL %s: %.17g, expected %.17g\n", what, got, want);
    return 0;
}

/* 1 when the two roots (re[0], im[0]) and (re[1], im[1]) are 2 and 0.5 in either order. */
static int scalarModelRootsAgree(const double *re, const double *im)
{
    const int first = re[0] > re[1] ? 0 : 1;
    return scalarModelAgrees("large root", re[first], 2.0) &&
           scalarModelAgrees("small root", re[1 - first], 0.5) &&
           scalarModelAgrees("imaginary part", im[0], 0.0) &&
           scalarModelAgrees("imaginary part", im[1], 0.0);
}

#endif
