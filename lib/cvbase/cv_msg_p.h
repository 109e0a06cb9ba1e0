// The field-list reader's walk, which the revisions of cv_msg_get share.
#ifndef CV_MSG_P_H
#define CV_MSG_P_H

#include "cv_msg.h"

#include <stdarg.h>

// How a revision reads each kind of field.
typedef struct cv_msg_field_readers {
    bool (*get_u8)(cv_msg_t *msg, u8 *out);
    bool (*get_u16)(cv_msg_t *msg, u16 *out);
    bool (*get_u32)(cv_msg_t *msg, u32 *out);
    bool (*get_u64)(cv_msg_t *msg, u64 *out);
    bool (*get_str)(cv_msg_t *msg, char *dst, unsigned size);
    bool (*get_bytes)(cv_msg_t *msg, void *dst, unsigned n);
} cv_msg_field_readers_t;

// Reads the fields of a cv_msg_get argument list until CV_MSG_END (1) or the first field that
// cannot be read (0).
bool _cv_msg_get_fields(cv_msg_t *msg, const cv_msg_field_readers_t *readers, va_list ap);

#endif
