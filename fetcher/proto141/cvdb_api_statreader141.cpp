// How protocol 14.1 lays out the statistics replies: the 14.x layout as it stands.
#include "cvdb_api_statreader14_p.h"

const cvdb_api_statreader_form_t cvdb_api_statreader_form = cvdb_api_statreader_form_14;
