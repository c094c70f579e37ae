// The last step of both programs: standard output is flushed and closed, and
// a write or close that failed (a full disk, a closed pipe whose SIGPIPE is
// ignored) is reported as every Linux tool reports it, so that output that
// never arrived is not taken for success.
#pragma once

// Finishes the process platform's standard output. When it failed, one line
// "PROGRAM: standard output: REASON" goes to standard error and the result is
// 1 (or `status` when that is already a failure); otherwise `status`.
int finishStandardOutput(const char* program, int status);
