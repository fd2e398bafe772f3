#pragma once

// What the programs show, as the user must see it: each dialogue, and the
// texts that more than one test needs.

#include <climits>
#include <map>
#include <string>

#include "reference_dialogue.h"

inline const DialogueTexts incomeSearchDialogue{
    "\nAdjon meg egy szamot 1m es 10m kozott: ", 1000000, 10000000, "Hibas ertek!", true,
    "Rossz tartomany"};
inline const DialogueTexts topAverageDialogue{
    "Adjon be egy szamot 30 es 50 kozott: ", 30, 50, "Hibas", true,
    "30 es 50 kozotti elemszamot kerek!"};
inline const DialogueTexts digitCountDialogue{
    "Kerem a szamot: ", 1000, INT_MAX, "Helytelen input, kerem ujra! ", false, std::nullopt};
inline const DialogueTexts wallisPiDialogue{
    "Adjon meg egy szamot 1000 es 10000 kozott: ", 1000, 10000, "Hibas bemenet!", true,
    "Hibas ertek!"};
inline const DialogueTexts eulerFloatDialogue{
    "Adjon be egy szamot 10 es 20 kozott: ", 10, 20, "Hibas", true,
    "10 es 20 kozotti elemszamot kerek!"};

// A message of a dialogue as it appears on screen.
inline std::string shownParseFailure(const DialogueTexts &texts)
{
    return texts.parseFailure + (texts.parseFailureEndsLine ? "\n" : "");
}

inline std::string shownRangeMessage(const DialogueTexts &texts)
{
    return *texts.rangeMessage + "\n";
}

// wallis_pi's answer for some counts: twice the exact product of that many
// factors, worked out from exact fractions, to six decimals.
inline const std::map<int, std::string> wallisPrinted = {
    {1000, "3.140024"}, {1001, "3.143161"}, {1002, "3.140027"}, {1003, "3.143158"},
    {1500, "3.140546"}, {2001, "3.142377"}, {2500, "3.140965"}, {3333, "3.142064"},
    {5000, "3.141279"}, {7777, "3.141795"}, {9998, "3.141436"}, {9999, "3.141750"},
    {10000, "3.141436"},
};

inline std::string wallisResult(int factors)
{
    return "A PI kozelito erteke: " + wallisPrinted.at(factors) + "\n";
}

// digit_count's trace of 1234, and the two counts that end its output.
inline const std::string digitCountTrace1234 =
    " digit:4 n:123 |  digit:3 n:12 |  digit:2 n:1 |  digit:1 n:0 | ";

inline std::string digitCountCounts(int digits, int odd)
{
    return "\nA szamjegyek szama: " + std::to_string(digits) +
           "\nA paratlan szamjegyek szama: " + std::to_string(odd);
}

inline const std::string vowelRequest = "Adj meg karaktereket:\n";

// vowel_ratio's answer, which follows its request; "ó" is two UTF-8 bytes.
inline std::string vowelAnswer(const std::string &vowels, const std::string &characters,
                               const std::string &share)
{
    return "A maganhangz\xC3\xB3k aranya (" + vowels + "/" + characters + "): " + share + " %";
}
