// The one place where a run's failures become console lines, reasons and
// advice on standard error, and exit codes.
#pragma once
#include <cstdio>

#include "report/failure.h"
#include "report/log_record.h"
#include "report/run_report.h"
#include "scan/scan.h"

namespace quorvander {

// Writes the failure's console line, its reason and what to do next;
// returns its exit code.
int reportFailure(FILE* console, const Failure& failure);

// The same for a scan that stopped before the end of the list; 0 when it
// did not. A pool that ran out also gets the failure report in the log.
int reportScanStop(FILE* console, LogRecord& record, const ScanOutcome& outcome, const ScanState& scan,
                   const ReportSettings& settings);

}  // namespace quorvander
