// The benchmark scripts' computations as C++, compiled to x87 code with the FPU's own
// FSIN/FCOS and FSQRT (-mfpmath=387 -ffast-math, set for x87_reference.cpp alone).
#pragma once

void vertex_x87(double& x, double& y, double& u, double& v, double cx, double cy, double sx, double sy);
double engine_x87();
