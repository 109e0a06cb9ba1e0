// Bob Jenkins' lookup2 hash of a byte string, shared by the units that hash raw bytes.
#ifndef CV_HASH_P_H
#define CV_HASH_P_H

#include "cv_types.h"

u32 _cv_hash_lookup2(const u8 *k, u32 length, u32 initval);

#endif
