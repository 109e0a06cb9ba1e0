#ifndef CVDATAFETCHER_FETCHERMAIN_H
#define CVDATAFETCHER_FETCHERMAIN_H

namespace CVDataFetcher {

struct FetcherProfile;

// The whole fetcher program for one build's profile; returns the exit code.
int runFetcher(int argc, char **argv, const FetcherProfile &profile);

} // namespace CVDataFetcher

#endif
