#pragma once

// Reading top_average's listing back and checking it against the average
// that the smallest value counting for each N calls for.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "pinned_clock.h"

// For each N from 30 to 50, the smallest value that reaches 85 percent of N.
inline const std::array<int, 21> smallestCounted = {26, 27, 28, 29, 29, 30, 31, 32, 33, 34, 34,
                                                    35, 36, 37, 38, 39, 40, 40, 41, 42, 43};

struct Listing {
    bool wellFormed = false;
    std::vector<int> values;
    std::string average;   // as printed
};

// Reads "\n%d" ten times, then "\nAz atlag: " and the number, which ends the output.
inline Listing readListing(const std::string &text)
{
    Listing listing;
    std::size_t at = 0;
    for (int i = 0; i < 10; ++i) {
        if (at >= text.size() || text[at] != '\n')
            return listing;
        std::size_t end = ++at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == at || end - at > 2)
            return listing;
        listing.values.push_back(std::stoi(text.substr(at, end - at)));
        at = end;
    }
    const std::string label = "\nAz atlag: ";
    if (text.compare(at, label.size(), label) != 0)
        return listing;
    listing.average = text.substr(at + label.size());
    listing.wellFormed = true;
    return listing;
}

inline std::string expectedAverage(const std::vector<int> &values, int n)
{
    int sum = 0;
    for (const int value : values)
        if (value >= smallestCounted[static_cast<std::size_t>(n - 30)])
            sum += value;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", sum / 10.0);
    return text;
}

// Checks everything after the dialogue for bound n: ten values within 1..n,
// and the average they call for.
inline void expectListingFor(const std::string &afterDialogue, int n)
{
    const Listing listing = readListing(afterDialogue);
    EXPECT_TRUE(listing.wellFormed) << harness::visible(afterDialogue);
    for (const int value : listing.values) {
        EXPECT_GE(value, 1) << "N = " << n;
        EXPECT_LE(value, n) << "N = " << n;
    }
    EXPECT_TRUE(harness::sameBytes(listing.average, expectedAverage(listing.values, n))) << "N = " << n;
}

// The next ten values rand() gives for bound n, in 1..n as the program
// brings them.
inline std::vector<int> drawValues(int n)
{
    std::vector<int> values;
    for (int i = 0; i < 10; ++i)
        values.push_back(std::rand() % n + 1);
    return values;
}

// The values a run for bound n under a pinned second shows.
inline std::vector<int> valuesAt(long second, int n)
{
    seedAt(second);
    return drawValues(n);
}

// Everything after the dialogue: the values, then the average they call for.
inline std::string listingText(const std::vector<int> &values, int n)
{
    std::string text;
    for (const int value : values)
        text += "\n" + std::to_string(value);
    return text + "\nAz atlag: " + expectedAverage(values, n);
}
