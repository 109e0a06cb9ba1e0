#include "cv_env.h"

#include "cv_bug.h"
#include "cv_string.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

char _cv_env_machineid[20];
char _cv_env_distversion[32];
char _cv_env_system_model[32];

} // namespace

void _cv_getenv(char *buf, size_t size, const char *name)
{
    const char *value = getenv(name);
    if (!value) {
        fprintf(stderr, "ERROR: Environment variable %s is not set.\n", name);
        exit(1);
    }
    if (!*value) {
        fprintf(stderr, "ERROR: Environment variable %s is empty string.\n", name);
        exit(1);
    }
    cv_strlcpy(buf, value, size);
}

void cv_getenv_init(void)
{
    _cv_getenv(_cv_env_machineid, sizeof _cv_env_machineid, "MACHINEID");
    _cv_getenv(_cv_env_distversion, sizeof _cv_env_distversion, "DISTVERSION");
    _cv_getenv(_cv_env_system_model, sizeof _cv_env_system_model, "SYSTEM_MODEL");
}

const char *cv_env_machineid(void)
{
    CV_BUG_ON(_cv_env_machineid[0] == '\0', "cv_getenv_init () isn't executed.");
    return _cv_env_machineid;
}

const char *cv_env_distversion(void)
{
    CV_BUG_ON(_cv_env_distversion[0] == '\0', "cv_getenv_init () isn't executed.");
    return _cv_env_distversion;
}

const char *cv_env_system_model(void)
{
    CV_BUG_ON(_cv_env_system_model[0] == '\0', "cv_getenv_init () isn't executed.");
    return _cv_env_system_model;
}
