// Prints e as the sum of the reciprocals of 0! to 234!.
#include <cstdio>

#include "output.h"

static double factorial(int n);
static double EulerApprox(int count);

int main()
{
    const int lastIndex = 234;

    holdOutput();
    std::printf("Az e szam kozelitve: %lf", EulerApprox(lastIndex));
    return finishOutput("euler_sum", 0);
}

// From 171! on the double is infinite, and its reciprocal adds nothing.
static double factorial(int n)
{
    if (n == 0)
        return 1.0;
    return factorial(n - 1) * static_cast<double>(n);
}

static double EulerApprox(int count)
{
    double sum = 0.0;
    for (int i = 0; i <= count; ++i)
        sum = 1.0 / factorial(i) + sum;
    return sum;
}
