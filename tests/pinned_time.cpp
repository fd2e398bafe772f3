// Loaded into a program under test with LD_PRELOAD: time() answers the
// second in KONZOL_PINNED_TIME, so a run seeded by the clock draws what
// srand of that second gives. Only the tests set it; the programs know
// nothing of it.
#include <cstdlib>
#include <ctime>

extern "C" std::time_t time(std::time_t *result)
{
    const char *pinned = std::getenv("KONZOL_PINNED_TIME");
    const std::time_t second = pinned != nullptr ? static_cast<std::time_t>(std::atoll(pinned)) : 0;
    if (result != nullptr)
        *result = second;
    return second;
}
