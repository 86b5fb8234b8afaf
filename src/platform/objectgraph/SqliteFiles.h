#pragma once

namespace kvp {

// SQLite opens its stores, their journals and the folder it syncs by name, and follows a link at
// any of them: a link planted at a store's journal would carry its writes elsewhere. Once this
// ran, every file SQLite opens or removes is reached as the folder layer reaches the program's
// files: no link below the data folder followed, the name itself never. False when SQLite's file
// calls cannot be replaced; no store is opened then. Any thread; the first call does the work.
bool openSqliteFilesThroughTheFolderLayer();

}  // namespace kvp
