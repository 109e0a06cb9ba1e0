// Host environment values of the cv_ library: machine id, distribution version, system model.
#ifndef CV_ENV_H
#define CV_ENV_H

#include <stddef.h>

// Copies the variable into buf (cut to size - 1); exits with status 1 when it is unset or empty.
void _cv_getenv(char *buf, size_t size, const char *name);
void cv_getenv_init(void);
const char *cv_env_machineid(void);
const char *cv_env_distversion(void);
const char *cv_env_system_model(void);

#endif
