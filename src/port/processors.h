// How many processors this process may run on.
#pragma once

namespace quorvander {

// The processors in the process's affinity mask (at least 1).
unsigned availableProcessors();

}  // namespace quorvander
