// Draws twelve monthly incomes, lists them, asks for one and tells in which
// month it occurs.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "int_dialogue.h"
#include "output.h"

static void fillArrayInRange(int values[], int count, int low, int high);
static void printArray(const int values[], int count);
static void readOneInt(int *target, int low, int high);
static int getIncomeIndex(const int values[], int count, int value);

int main()
{
    const int count = 12;
    const int low = 1000000;
    const int high = 10000000;
    int incomes[count];
    int income;

    holdOutput();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    fillArrayInRange(incomes, count, low, high);
    printArray(incomes, count);
    readOneInt(&income, low, high);

    const int month = getIncomeIndex(incomes, count, income);
    if (month != 0)
        std::printf("Az adott bevetel a %d. honapban volt.\n", month);
    else
        std::puts("Nem talalhato az adott bevetel indexe.");
    return finishOutput("income_search", 0);
}

static void fillArrayInRange(int values[], int count, int low, int high)
{
    for (int i = 0; i < count; ++i)
        values[i] = low + std::rand() % (high - low + 1);
}

static void printArray(const int values[], int count)
{
    std::printf("A tomb elemei: ");
    for (int i = 0; i < count; ++i)
        std::printf("%d ", values[i]);
}

// The texts name the range in words and stay the same whatever the bounds.
static void readOneInt(int *target, int low, int high)
{
    askForInt("income_search", target, "\nAdjon meg egy szamot 1m es 10m kozott: ", low, high,
              "Hibas ertek!", Ending::LineFeed, "Rossz tartomany");
}

// Months count from 1; 0 means the value is in none of them.
static int getIncomeIndex(const int values[], int count, int value)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == value)
            return i + 1;
    return 0;
}
