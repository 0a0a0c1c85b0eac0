#pragma once

#include "CLinkTiming.h"

// Tests about the order and outcome of the reader conversations run the link
// and the simulated reader at a tenth of real time: the same steps, in the
// same order, with every wait of both sides shortened alike. The tests that
// prove the real reply windows use RealTimeShortBounds() and a simulator of
// scale 1; those that prove the late bounds themselves, CLinkTiming().
inline constexpr double kTestTimeScale = 0.1;

inline CLinkTiming TestLinkTiming()
{
    return CLinkTiming::Scaled(kTestTimeScale);
}

// The readers' own reply windows, polls and pauses, and the line's own
// late bounds: for the tests that prove those windows.
inline CLinkTiming RealTimeShortBounds()
{
    return CLinkTiming();
}
