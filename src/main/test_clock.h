// A test aid: an end-to-end run that starts the process's clock at a moment of its own, so that every "today" the
// back end reads (and the window's page, see shell/window.h) is that run's day and never the day it runs on.
#pragma once

#include "core/result.h"

namespace sokara {

// With SOKARA_TEST_NOW="YYYY-MM-DDTHH:MM:SS" (local time) in the environment, moves the process's clock
// (`shift_process_clock`) so that it reads that moment now and goes on from there; otherwise changes nothing. The
// error, for a value of another form, names the variable and the form it takes.
Status start_test_clock();

}  // namespace sokara
