#ifndef CV_FETCHSTATUS_H
#define CV_FETCHSTATUS_H

// State of one fetcher run, shared by the fetcher and Tallyscope. Canceled, Aborted and
// Finished end a run; the fetcher exits with 1 after Aborted and with 0 otherwise.
enum FetchStatus {
    FetchStatusNotStarted = 0,
    FetchStatusStarted = 1,
    FetchStatusRequestingFields = 4,
    FetchStatusFetchingSources = 6,
    FetchStatusCanceled = 7,
    FetchStatusAborted = 8,
    FetchStatusFinished = 9
};

#endif
