#pragma once

class KvCAnalyserObjectManagerProtocol;
class KvCOpenDatabaseManager;

// The open database behind a budget, chart or report manager; none for another manager.
struct KvAnalyserOpenDatabase {
  static KvCOpenDatabaseManager* of(KvCAnalyserObjectManagerProtocol* manager);
};
