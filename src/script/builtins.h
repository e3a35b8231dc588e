// Numeric helpers shared by compiled scripts and the compiler's constant folding.
#pragma once

// Factorial generalised to reals: Gamma(x + 1) by the Lanczos approximation (g = 5, six
// terms) in extended precision; +infinity for x <= -1, x > 170.6243769562767 or NaN.
double script_gamma(double x);

// a % b as the language defines it: a - |b| * floor(a / |b|), in [0, |b|).
double script_modulo(double a, double b);

// INT as the compiler folds it: the floor of the magnitude with the sign restored
// (magnitudes below 1 give the zero of x's sign).
double script_truncate(double x);
