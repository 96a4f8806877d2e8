// Multikey quicksort (Bentley and Sedgewick) and straight insertion on
// arrays of pointers to zero-terminated words. Only pointers move.
#pragma once
#include <cstdint>

namespace quorvander {

// Sorts words[0 .. n-1], comparing bytes as unsigned from index d on.
void mkqsort(char** words, int n, int d);
void mkqsort_main(char** words, int n);
void inssort(char** words, int n, int d);

// Reorders words[0 .. n-1] in place by their byte d (unsigned), as one
// pass of a radix sort: afterwards the words whose byte d is b are
// words[bounds[b], bounds[b + 1]), bounds[256] being n.
void partitionByByte(char** words, uint32_t n, int d, uint32_t bounds[257]);

// The position among p, q, r whose key (byte d) is the median.
char** med3func(char** p, char** q, char** r, int d);

// Exchanges p[i] and q[i] for i = 0 .. k-1.
void vecswap2(char** p, char** q, int k);

}  // namespace quorvander
