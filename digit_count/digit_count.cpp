// Asks for a number of at least 1000, traces its digits from the lowest and
// prints how many digits it has and how many of them are odd.
#include <climits>
#include <cstdio>

#include "int_dialogue.h"
#include "output.h"

int main()
{
    int number;
    int digitCount = 0;
    int oddCount = 0;

    holdOutput();
    // A number below 1000 brings the prompt back without a word.
    askForInt("digit_count", &number, "Kerem a szamot: ", 1000, INT_MAX,
              "Helytelen input, kerem ujra! ", Ending::None, nullptr);

    while (number != 0) {
        const int digit = number % 10;
        std::printf(" digit:%d", digit);
        ++digitCount;
        if (digit & 1)
            ++oddCount;
        number = number / 10;
        std::printf(" n:%d | ", number);
    }
    std::printf("\nA szamjegyek szama: %d", digitCount);
    std::printf("\nA paratlan szamjegyek szama: %d", oddCount);
    return finishOutput("digit_count", 0);
}
