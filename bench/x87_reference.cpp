/*
 * Gives this file's own copies of the internal-linkage script kernels external names, so that
 * callers elsewhere run the versions built with this file's flags.
 */
#include "x87_reference.h"

#include "script_kernels.h"

void vertex_x87(double& x, double& y, double& u, double& v, double cx, double cy, double sx, double sy) {
    vertex_kernel(x, y, u, v, cx, cy, sx, sy);
}

double engine_x87() { return engine_kernel(); }
