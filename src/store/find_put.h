// What a find-or-put of the word store tells its caller.
#pragma once
#include <cstdint>

namespace quorvander {

enum class FindPutOutcome { Found, Stored, PoolExhausted, PathOverflow };

// What the find-or-puts count: the words they store and the keys they compare.
struct StoreTally {
    uint32_t distinct = 0;  // distinct words stored
    uint64_t attempts = 0;  // find/put attempts
};

}  // namespace quorvander
