// The 13.x revisions' fatal path: the CV-BUG line is followed by the abort at once.
#include "cv_bug_p.h"

void _cv_bug_trace(void)
{
}
