// Asks for a count from 10 to 20 and prints e summed in single precision
// from 1/0! to 1/count!.
#include <cfloat>
#include <cstdio>

#include "int_dialogue.h"
#include "output.h"

// Every step must round to float; a wider evaluation would hide that.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in float");

static void intBeolvas(int *target);
static float getFactor(int n);
static float getEuler(int count);

int main()
{
    int n;

    holdOutput();
    intBeolvas(&n);
    std::printf("%f\n", static_cast<double>(getEuler(n)));
    return finishOutput("euler_float", 0);
}

static void intBeolvas(int *target)
{
    askForInt("euler_float", target, "Adjon be egy szamot 10 es 20 kozott: ", 10, 20, "Hibas",
              Ending::LineFeed, "10 es 20 kozotti elemszamot kerek!");
}

static float getFactor(int n)
{
    float product = 1.0f;
    for (int i = 1; i <= n; ++i)
        product = product * static_cast<float>(i);
    return product;
}

static float getEuler(int count)
{
    float sum = 0.0f;
    for (int i = 0; i <= count; ++i)
        sum = 1.0f / getFactor(i) + sum;
    return sum;
}
