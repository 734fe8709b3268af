#pragma once
// Tests that talk to the audio server. Under the project's test run
// (QUELVO_REQUIRE_AUDIO=1, set by scripts/test) a server that cannot be
// reached is a failure: a skipped test counts as passed, and a run without a
// server must not look green. Elsewhere (a bare ctest) it is a skip.

#include <QtGlobal>

#include <gtest/gtest.h>

namespace quelvotest {

inline bool audioServerRequired()
{
    return qEnvironmentVariableIntValue("QUELVO_REQUIRE_AUDIO") == 1;
}

} // namespace quelvotest

// Use where a test would skip for want of the audio server:
//   if (!haveServer()) QUELVO_AUDIO_UNAVAILABLE("no audio server");
#define QUELVO_AUDIO_UNAVAILABLE(why)                                                    \
    do {                                                                                 \
        if (quelvotest::audioServerRequired())                                           \
            FAIL() << "the audio server is required here: " << why;                      \
        GTEST_SKIP() << why;                                                             \
    } while (0)
