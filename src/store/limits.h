// The two numbers the word store is cut by: the letters a word may begin
// with and the most letters a word may have. A longer run of letters is no
// word.
#pragma once

namespace quorvander {

constexpr int kLetters = 26;        // a..z
constexpr int kMaxWordLength = 31;  // "dichlorodiphenyltrichloroethane"

}  // namespace quorvander
