// What an interrupt does to a word list that is not complete yet.
//
// An interrupt (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and
// closing the console) that comes while a path is armed removes that file
// if it is a regular file, says so on standard error and ends the process
// with the interrupt's usual status (130 for SIGINT). Outside that time an
// interrupt does what it always does.
#pragma once

namespace quorvander {

// Once, at the start of the process.
void installInterruptCleanup();

// From the moment the file at `path` exists until it is complete.
void armInterruptCleanup(const char* path);
void disarmInterruptCleanup();

}  // namespace quorvander
