// The mathematical functions: computed in the extended format, rounded back to
// a double; errors as the language defines them.
#pragma once
#include <cstdint>

namespace lyn::numeric::math {

double sqr(double x);
double exp(double x);
double log(double x);
double log2(double x);
double log10(double x);
double sin(double x);
double cos(double x);
double tan(double x);
double asin(double x);
double acos(double x);
double atan(double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);
double arsinh(double x);
double arcosh(double x);
double artanh(double x);
double fact(double n);
double permut(double n, double k);  // also VARIAT: n! / (n - k)!
double combin(double n, double k);
double rad(double degrees);
double deg(double radians);
double pi();
// Quick table sine and cosine of an angle in degrees.
double sinq(double degrees);
double cosq(double degrees);

}  // namespace lyn::numeric::math
