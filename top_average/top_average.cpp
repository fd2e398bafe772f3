// Asks for a bound N, draws ten numbers from 1 to N and prints the sum of
// those that reach 85 percent of N, divided by ten.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "int_dialogue.h"
#include "output.h"

static void intBeolvas(int *target);
static void feltolt(int values[], int low, int high);
static void kiir(const int values[]);
static double atlag(const int values[], int n);

int main()
{
    int values[10];
    int n;

    holdOutput();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    intBeolvas(&n);
    feltolt(values, 0, n);
    kiir(values);
    const double result = atlag(values, n);
    std::printf("\nAz atlag: %lf", result);
    return finishOutput("top_average", 0);
}

static void intBeolvas(int *target)
{
    askForInt("top_average", target, "Adjon be egy szamot 30 es 50 kozott: ", 30, 50, "Hibas",
              Ending::LineFeed, "30 es 50 kozotti elemszamot kerek!");
}

// Called with low 0 the values lie in 1..high.
static void feltolt(int values[], int low, int high)
{
    const int elemszam = 10;
    for (int i = 0; i < elemszam; ++i)
        values[i] = std::rand() % (high - low) + 1 - low;
}

static void kiir(const int values[])
{
    const int elemszam = 10;
    for (int i = 0; i < elemszam; ++i)
        std::printf("\n%d", values[i]);
}

// Divides by ten however many values were added.
static double atlag(const int values[], int n)
{
    const int elemszam = 10;
    const double threshold = n / 100.0 * 85.0;
    double sum = 0.0;
    for (int i = 0; i < elemszam; ++i)
        if (static_cast<double>(values[i]) >= threshold)
            sum += values[i];
    return sum / 10.0;
}
