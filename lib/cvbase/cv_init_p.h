// The start and teardown steps both revisions of cv_init and cv_exit share.
#ifndef CV_INIT_P_H
#define CV_INIT_P_H

bool _cv_init_units(int flags);
// What cv_init's flags ask of the start-up steps in this revision.
int _cv_init_unit_flags(int flags);
void _cv_exit_units(void);

#endif
