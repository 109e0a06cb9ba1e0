#ifndef CV_SQLITEJOURNALBUFFER_H
#define CV_SQLITEJOURNALBUFFER_H

namespace CV {

// Makes SQLite's default file layer gather the small writes of each rollback journal into
// large ones. Installed once per process, before the first database is opened; false when
// SQLite's own layer could not be wrapped (the databases then work as before).
bool installSqliteJournalBuffer();

} // namespace CV

#endif // CV_SQLITEJOURNALBUFFER_H
