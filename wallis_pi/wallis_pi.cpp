// Asks for a number of factors and prints pi approximated by that many
// factors of the Wallis product.
#include <cstdio>

#include "int_dialogue.h"
#include "output.h"

static void readOneInt(int *target);
static double getPI(int n);

int main()
{
    int n;

    holdOutput();
    readOneInt(&n);
    std::printf("A PI kozelito erteke: %lf\n", getPI(n));
    return finishOutput("wallis_pi", 0);
}

static void readOneInt(int *target)
{
    askForInt("wallis_pi", target, "Adjon meg egy szamot 1000 es 10000 kozott: ", 1000, 10000,
              "Hibas bemenet!", Ending::LineFeed, "Hibas ertek!");
}

// The factors run 2/1, 2/3, 4/3, 4/5, 6/5, ...
static double getPI(int n)
{
    double product = 1.0;
    for (double k = 1.0; k <= static_cast<double>(n); k = k + 1.0) {
        if (static_cast<int>(k) % 2 == 1)
            product = (k + 1.0) / k * product;
        else
            product = k / (k + 1.0) * product;
    }
    return 2.0 * product;
}
