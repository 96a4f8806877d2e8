// What a find-or-put of the word store tells its caller.
#pragma once

namespace quorvander {

enum class FindPutOutcome { Found, Stored, PoolExhausted, PathOverflow };

}  // namespace quorvander
