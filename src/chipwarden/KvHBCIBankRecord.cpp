/*
 * Reads a card record into a version number and a map from tag to value, testing the outer tag on
 * the raw byte before parsing and again on the parsed object.
 */
#include "KvHBCIBankRecord.h"

#include "KvSmartCard_TLV_Object.h"
#include "KvSmartCard_TLV_Parser.h"

std::optional<KvHBCIBankRecord> KvHBCIBankRecord::parseRecordFromData(const QByteArray& data) {
  if (data.isEmpty() || quint8(data.at(0)) != 0xF0) return std::nullopt;
  const auto objects = KvSmartCard_TLV_Parser::parseTlvList(data);
  if (objects.empty() || objects.front()->tag() != 0xF0) return std::nullopt;
  const auto& record = *objects.front();
  KvHBCIBankRecord result;
  if (const auto* version = record.findChildWithTag(0xC0);
      version && version->value() && !version->value()->isEmpty())
    result.version_ = quint8(version->value()->at(0));
  if (const auto* bank = record.findChildWithTag(0xE1)) {
    // Children without a value are skipped; of two with the same tag the later one stays.
    for (const auto& item : bank->children())
      if (item->value()) result.bankData_.insert(item->tag(), *item->value());
  }
  return result;
}
