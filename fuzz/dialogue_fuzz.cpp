// The integer dialogue on arbitrary input, read from a pipe in pieces: it
// ends, shows exactly what the reference account of the dialogue shows,
// accepts only a value within its bounds, and takes no byte after the
// number it accepts.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "int_dialogue.h"
#include "pipe_feed.h"
#include "program_texts.h"
#include "reference_dialogue.h"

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
    if (size < 2)
        return 0;
    const DialogueTexts &texts = instances[data[0] % (sizeof instances / sizeof instances[0])];
    const std::string input =
        repeatedInput(std::string_view(reinterpret_cast<const char *>(data + 2), size - 2), data[1]);
    PipeFeed feed;
    startFeed(&feed, input, data[0] / 8u);
    unsigned char buffer[inputBufferSize];
    InputReader in;
    openReader(&in, feed.readEnd, buffer, sizeof buffer);
    char *shown = nullptr;
    std::size_t shownSize = 0;
    std::FILE *out = open_memstream(&shown, &shownSize);

    int target = 0;
    int error = 0;
    const DialogueEnd end = runIntDialogue(
        &in, out, &target, texts.prompt.c_str(), texts.low, texts.high, texts.parseFailure.c_str(),
        texts.parseFailureEndsLine ? Ending::LineFeed : Ending::None,
        texts.rangeMessage ? texts.rangeMessage->c_str() : nullptr, &error);
    require(end == DialogueEnd::Accepted || end == DialogueEnd::EndOfInput,
            "a pipe and a memory stream never fail");
    const bool accepted = end == DialogueEnd::Accepted;
    std::fclose(out);

    const DialogueOutcome expected = referenceDialogue(input, texts);
    require(std::string_view(shown, shownSize) == expected.shown, "what the dialogue showed");
    require(accepted == expected.accepted.has_value(), "whether a value was accepted");
    if (accepted) {
        require(target == *expected.accepted, "the value accepted");
        require(target >= texts.low && target <= texts.high, "the value lies within the bounds");
        const int next = readByte(&in);
        const int expectedNext = expected.used < input.size() ? static_cast<unsigned char>(input[expected.used]) : -1;
        require(next == expectedNext, "no byte after the number was taken");
    }
    stopFeed(&feed);
    std::free(shown);
    return 0;
}
