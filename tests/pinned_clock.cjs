// Loaded into node with --require by the tests, as tests/pinned_time.cpp
// is into a native program: the clock answers the second in
// KONZOL_PINNED_TIME, so a program under the runner draws what srand of
// that second gives. Only the tests load it; the runner knows nothing of it.
const second = Number(process.env.KONZOL_PINNED_TIME ?? 0);
Date.now = () => second * 1000;
