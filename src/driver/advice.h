// What the user can do next: the lines that standard error adds to a
// failure or to a parameter that does not mean what it may seem to.
#pragma once
#include <cstdint>
#include <cstdio>

#include "scan/scan.h"

namespace quorvander {

// A length pool ran out: which one, and the BufferSize to try next.
void adviseFullPool(FILE* console, const ScanOutcome& outcome, uint32_t memoryPerLetterKB,
                    TreeMethod method);

// The arena's block was refused: its size, and the largest BufferSize
// whose block the system grants now with the room that a run on `threads`
// threads takes beside it until its scan has started.
void adviseRefusedArena(FILE* console, uint32_t memoryPerLetterKB, unsigned threads);

// Memory was refused while `doing` (for instance "scanning").
void adviseRefusedMemory(FILE* console, const char* doing);

// A listed file that could not be opened, when its path is relative.
void adviseRelativePath(FILE* console, const char* path);

// The list begins with a UTF-16 byte-order mark.
void adviseUtf16List(FILE* console, const char* listPath);

}  // namespace quorvander
