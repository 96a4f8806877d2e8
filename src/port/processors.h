// How many processors this process may run on, and how many threads may
// open files at once to good effect.
#pragma once

namespace quorvander {

// The processors in the process's affinity mask (at least 1).
unsigned availableProcessors();

// The most threads worth opening files side by side: 8, but 2 under Wine,
// whose server opens every file of every thread one at a time.
unsigned usefulOpeners();

}  // namespace quorvander
