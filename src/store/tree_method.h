// The search structure in every bucket of the word store.
#pragma once

namespace quorvander {

enum class TreeMethod { X, Y };  // binary search trees, or B-trees of order 3

}  // namespace quorvander
