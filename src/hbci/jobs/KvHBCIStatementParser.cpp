/*
 * Keeps the process-wide statement reader in an atomic shared pointer, with a fallback that
 * returns an empty result. Both live in function-local statics, so they are ready even for calls
 * made during static initialisation.
 */
#include "KvHBCIStatementParser.h"

#include <QtCore/QDebug>

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const KvHBCIStatementParser>>& parserStorage() {
  static std::atomic<std::shared_ptr<const KvHBCIStatementParser>> parser;
  return parser;
}

const std::shared_ptr<const KvHBCIStatementParser>& leastDefaultParser() {
  static const auto parser = std::make_shared<const KvHBCIStatementParser>();
  return parser;
}

}  // namespace

KvHBCIStatementParser::ParsedStatement KvHBCIStatementParser::parse(
    const QByteArray& /*mt940*/) const {
  qWarning() << "No MT940 reader installed: the statement is not read";
  return {};
}

std::shared_ptr<const KvHBCIStatementParser> KvHBCIStatementParser::installed() {
  // Loaded once into a local, so an install of null between the test and the return cannot make
  // the result null.
  auto parser = parserStorage().load(std::memory_order_acquire);
  return parser ? parser : leastDefaultParser();
}

void KvHBCIStatementParser::install(std::shared_ptr<const KvHBCIStatementParser> parser) {
  parserStorage().store(std::move(parser), std::memory_order_release);
}
