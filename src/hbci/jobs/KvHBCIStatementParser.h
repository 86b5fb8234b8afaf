#pragma once

#include <QtCore/QByteArray>

#include <any>
#include <memory>
#include <optional>

// Turns the MT940 bytes of a statement answer into transactions and balances (with their counts
// set) for the job queue. The formats library installs its reader at start-up
// (KvHBCIFormats::install); the least default reads nothing (and says so in the log).
//
// `installed` may be called from any thread; `install` is meant for start-up (a caller holding
// the old reader keeps it alive).
class KvHBCIStatementParser {
 public:
  struct ParsedStatement {
    std::optional<std::any> transactions;  // none when the data held no transactions
    std::optional<std::any> balances;      // none when the data held no balances
  };

  KvHBCIStatementParser() = default;
  virtual ~KvHBCIStatementParser() = default;
  KvHBCIStatementParser(const KvHBCIStatementParser&) = delete;
  KvHBCIStatementParser& operator=(const KvHBCIStatementParser&) = delete;

  // What the data holds; may throw on malformed data. Nothing here.
  virtual ParsedStatement parse(const QByteArray& mt940) const;

  // The installed reader, or the least default (never null).
  static std::shared_ptr<const KvHBCIStatementParser> installed();
  // Replaces the installed reader; null brings back the least default.
  static void install(std::shared_ptr<const KvHBCIStatementParser> parser);
};
