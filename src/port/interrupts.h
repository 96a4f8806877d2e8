// What an interrupt does to a file that is being made.
//
// An interrupt (SIGINT, SIGTERM, SIGHUP, SIGPIPE; on Windows Ctrl-C,
// Ctrl-Break and closing the console) that comes while a temporary file is
// armed removes it, says on standard error that the file it was to replace
// is left as it was, and ends the process with the interrupt's usual status
// (130 for SIGINT, 141 for SIGPIPE; STATUS_CONTROL_C_EXIT on Windows). A
// signal that the process was started to ignore stays ignored (nohup).
// Outside those times an interrupt ends the process as it always does; on
// Windows at once, with nothing flushed.
//
// Between holdInterrupts and releaseInterrupts an interrupt waits, so that
// what is done there (a log record appended, a rename) is done whole.
#pragma once

namespace quorvander {

// Once, at the start of the process; `program` begins the messages.
void installInterruptCleanup(const char* program);

// From the moment `temporary` exists until it is renamed or removed;
// `shownPath` is the file it is to replace, as the user gave it.
void armInterruptCleanup(const char* temporary, const char* shownPath);
void disarmInterruptCleanup();

void holdInterrupts();
void releaseInterrupts();

}  // namespace quorvander
