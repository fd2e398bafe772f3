#pragma once

// Reading income_search's output back: the line of twelve incomes and what
// follows it, and the result line those incomes call for.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pinned_clock.h"

struct IncomeOutput {
    bool wellFormed = false;     // label and twelve values, each followed by a blank
    std::array<int, 12> incomes{};
    std::string rest;            // from the line feed that ends the line of incomes
};

inline IncomeOutput splitIncomeOutput(std::string_view out)
{
    IncomeOutput shown;
    const std::string_view label = "A tomb elemei: ";
    if (out.substr(0, label.size()) != label)
        return shown;
    std::size_t at = label.size();
    for (int &income : shown.incomes) {
        const std::size_t blank = out.find(' ', at);
        if (blank == std::string_view::npos || blank == at || blank - at > 8)
            return shown;
        income = 0;
        for (const char c : out.substr(at, blank - at)) {
            if (c < '0' || c > '9')
                return shown;
            income = income * 10 + (c - '0');
        }
        at = blank + 1;
    }
    shown.rest = out.substr(at);
    shown.wellFormed = true;
    return shown;
}

// The earliest month holding the value, or the not-found line.
inline std::string resultLine(const std::array<int, 12> &incomes, int value)
{
    for (std::size_t month = 0; month < incomes.size(); ++month) {
        if (incomes[month] == value) {
            char line[64];
            std::snprintf(line, sizeof line, "Az adott bevetel a %zu. honapban volt.\n", month + 1);
            return line;
        }
    }
    return "Nem talalhato az adott bevetel indexe.\n";
}

// The next twelve incomes rand() gives, each brought into 1m..10m as the
// program brings it.
inline std::array<int, 12> drawIncomes()
{
    std::array<int, 12> incomes{};
    for (int &income : incomes)
        income = 1000000 + std::rand() % 9000001;
    return incomes;
}

// The incomes a run under a pinned second shows.
inline std::array<int, 12> incomesAt(long second)
{
    seedAt(second);
    return drawIncomes();
}

inline std::string incomeLine(const std::array<int, 12> &incomes)
{
    std::string line = "A tomb elemei: ";
    for (const int income : incomes)
        line += std::to_string(income) + " ";
    return line;
}
