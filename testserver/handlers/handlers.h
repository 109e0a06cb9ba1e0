#ifndef CVTESTSERVER_HANDLERS_H
#define CVTESTSERVER_HANDLERS_H

namespace CVTestServer {

class CommandTable;

// Groups of command handlers; a protocol version registers the groups it answers
// (Dialect::addCommands).

// Log-in, sessions, session version and diagnostics, transactions.
void addSessionCommands(CommandTable &table);
// The file-server store: directories, listing, download, upload, removal.
void addFileStoreCommands(CommandTable &table);

} // namespace CVTestServer

#endif
