// Every reply reader of the client library behind one switch, for the hostile-input tests and
// the fuzz targets: run reader n on a reply (twice for readers that collect several replies of
// one command) and free whatever it returned.
#ifndef CVDBTEST_READERS_H
#define CVDBTEST_READERS_H

#include "cvdb_api_msg.h"

int cvdbtest_reader_count(void);
const char *cvdbtest_reader_name(int which);
// The wire type the reader expects its replies to have.
u32 cvdbtest_reader_wire_type(int which);
// Whether the build's reader reads anything it could fail on: a reader the build lacks, or
// the commit-id reader of a protocol without commit ids, reads nothing.
bool cvdbtest_reader_reads(int which);
// Runs the reader on reply, then (when given) on second as a later reply of the same command.
void cvdbtest_run_reader(int which, cvdb_api_msg_t *reply, cvdb_api_msg_t *second);

#endif
