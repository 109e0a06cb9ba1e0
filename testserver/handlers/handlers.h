#ifndef CVTESTSERVER_HANDLERS_H
#define CVTESTSERVER_HANDLERS_H

namespace CVTestServer {

class CommandTable;
class StatisticsCodec;

// Groups of command handlers; a protocol version registers the groups it answers
// (Dialect::addCommands).

// Log-in, sessions, session version and diagnostics, transactions.
void addSessionCommands(CommandTable &table);
// The file-server store: directories, listing, download, upload, removal.
void addFileStoreCommands(CommandTable &table);
// Field definitions and statistics requests: those the codec lists.
void addStatisticsCommands(CommandTable &table, const StatisticsCodec &codec);

} // namespace CVTestServer

#endif
