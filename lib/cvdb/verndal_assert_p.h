// Consistency conditions of the verndal layer, stated as what must hold; a failure is fatal and
// names the condition.
#ifndef VERNDAL_ASSERT_P_H
#define VERNDAL_ASSERT_P_H

#include "cv_bug.h"

#define VERNDAL_ASSERT(cond)                                                                 \
    do {                                                                                     \
        if (__builtin_expect(!(cond), 0))                                                    \
            _cv_bug(__FILE__, __LINE__, __func__, #cond);                                    \
    } while (0)

#endif
