// libFuzzer tries no input longer than 4,096 bytes unless told: a target whose inputs can be
// as long as its largest frame adds -max_len for it, unless the command line sets its own.
#ifndef CV_FUZZ_MAX_LEN_H
#define CV_FUZZ_MAX_LEN_H

#include <string.h>

// flag: "-max_len=N", a string that lives as long as the program.
inline void cv_fuzz_default_max_len(int *argc, char ***argv, char *flag)
{
    for (int i = 1; i < *argc; ++i) {
        if (strncmp((*argv)[i], "-max_len=", 9) == 0)
            return;
    }
    // Lives as long as the program: libFuzzer reads the arguments throughout.
    static char **extended = nullptr;
    extended = new char *[*argc + 2];
    for (int i = 0; i < *argc; ++i)
        extended[i] = (*argv)[i];
    extended[*argc] = flag;
    extended[*argc + 1] = nullptr;
    ++*argc;
    *argv = extended;
}

#endif
