// The integer dialogue on arbitrary input: it ends, shows exactly what the
// reference account of the dialogue shows, accepts only a value within its
// bounds, and takes no byte after the number it accepts.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "int_dialogue.h"
#include "program_texts.h"
#include "reference_dialogue.h"
#include "stream.h"

namespace {

// The five programs' readers, and two with bounds at the edges of int.
const DialogueTexts instances[] = {
    incomeSearchDialogue,
    topAverageDialogue,
    digitCountDialogue,
    wallisPiDialogue,
    eulerFloatDialogue,
    {"> ", INT_MIN, INT_MAX, "?", false, std::nullopt},
    {"> ", INT_MIN, INT_MIN, "bad", true, "range"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const DialogueTexts &texts = instances[data[0] % (sizeof instances / sizeof instances[0])];
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string bytes(input);
    char buffer[4096];
    std::FILE *in = openInput(bytes, static_cast<unsigned char>(data[0] / 8), buffer, sizeof buffer);
    char *shown = nullptr;
    std::size_t shownSize = 0;
    std::FILE *out = open_memstream(&shown, &shownSize);

    int target = 0;
    int readError = 0;
    const DialogueEnd end = runIntDialogue(
        in, out, &target, texts.prompt.c_str(), texts.low, texts.high, texts.parseFailure.c_str(),
        texts.parseFailureEndsLine ? Ending::LineFeed : Ending::None,
        texts.rangeMessage ? texts.rangeMessage->c_str() : nullptr, &readError);
    require(end != DialogueEnd::ReadError, "a memory stream never fails");
    const bool accepted = end == DialogueEnd::Accepted;
    std::fclose(out);

    const DialogueOutcome expected = referenceDialogue(input, texts);
    require(std::string_view(shown, shownSize) == expected.shown, "what the dialogue showed");
    require(accepted == expected.accepted.has_value(), "whether a value was accepted");
    if (accepted) {
        require(target == *expected.accepted, "the value accepted");
        require(target >= texts.low && target <= texts.high, "the value lies within the bounds");
        const int next = std::getc(in);
        const int expectedNext =
            expected.used < input.size() ? static_cast<unsigned char>(input[expected.used]) : EOF;
        require(next == expectedNext, "no byte after the number was taken");
    }
    std::fclose(in);
    std::free(shown);
    return 0;
}
