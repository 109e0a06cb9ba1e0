// How protocol 13.1 lays out the statistics requests and replies (cvdb_api_statreader131_p.h).
#include "cvdb_api_statreader131_p.h"

const cvdb_api_statreader_form_t cvdb_api_statreader_form = cvdb_api_statreader_form_13_1();
