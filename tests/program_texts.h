#pragma once

// The dialogue of each prompting program, as the user must see it.

#include <climits>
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
