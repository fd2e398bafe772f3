#pragma once

// A second, independent account of the integer dialogue, over a whole input
// held in memory: what it must show, the value it must accept, and how many
// input bytes it may use. The programs read a stream; this walks indices,
// and parses a number with strtoll, so the two share no code.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

struct DialogueTexts {
    std::string prompt;
    int low;
    int high;
    std::string parseFailure;
    bool parseFailureEndsLine;               // written as puts writes it
    std::optional<std::string> rangeMessage; // always a whole line
};

struct DialogueOutcome {
    std::string shown;
    std::optional<int> accepted;   // none: input ended first
    std::size_t used = 0;          // bytes taken from the input
};

inline bool referenceIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool referenceIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number that starts at `at` (sign included), if it is one that fits an
// int; `at` moves past what a "%d" conversion consumes.
inline std::optional<int> referenceNumber(std::string_view in, std::size_t &at, bool &failed)
{
    std::size_t end = at;
    if (end < in.size() && (in[end] == '+' || in[end] == '-'))
        ++end;
    const std::size_t digits = end;
    while (end < in.size() && referenceIsDigit(in[end]))
        ++end;
    failed = end == digits;
    if (failed) {
        at = digits;   // a lone sign is consumed; what follows it is not
        return std::nullopt;
    }
    std::string text(in.substr(at, end - at));
    at = end;
    // Leading zeros do not make a number larger; past that, 11 digits is too many.
    std::size_t first = text[0] == '+' || text[0] == '-' ? 1 : 0;
    while (first + 1 < text.size() && text[first] == '0')
        text.erase(first, 1);
    if (text.size() - first > 10) {
        failed = true;
        return std::nullopt;
    }
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < INT_MIN || value > INT_MAX) {
        failed = true;
        return std::nullopt;
    }
    return static_cast<int>(value);
}

inline DialogueOutcome referenceDialogue(std::string_view in, const DialogueTexts &texts)
{
    DialogueOutcome outcome;
    std::size_t at = 0;
    for (;;) {
        outcome.shown += texts.prompt;
        while (at < in.size() && referenceIsSpace(in[at]))
            ++at;
        bool failed = at == in.size();
        std::optional<int> value;
        if (!failed)
            value = referenceNumber(in, at, failed);
        if (failed) {
            outcome.shown += texts.parseFailure;
            if (texts.parseFailureEndsLine)
                outcome.shown += '\n';
            const std::size_t lineFeed = in.find('\n', at);
            if (lineFeed == std::string_view::npos) {
                if (!texts.parseFailureEndsLine)
                    outcome.shown += '\n';
                outcome.used = in.size();
                return outcome;
            }
            at = lineFeed + 1;
            continue;
        }
        if (*value >= texts.low && *value <= texts.high) {
            outcome.accepted = value;
            outcome.used = at;
            return outcome;
        }
        if (texts.rangeMessage)
            outcome.shown += *texts.rangeMessage + "\n";
    }
}
