/*
 * Sends accounts through the method path, with extra conditions for bank codes under rule 56.
 * There a listed pair of bank code and value is replaced first and the replacement is then
 * checked; an unlisted account must have ten significant digits. The bank code stays the caller's
 * on all paths.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Rule 0056: bank code and value → replacement account number.
constexpr KvIBANCreationSteps::BankValueReplacement kSEBRule56[] = {
    {"10010111", 555, "1600220800"},       {"20010111", 66666, "1299807801"},
    {"20010111", 666666, "1798758900"},    {"25010111", 110, "1015597802"},
    {"25010111", 606, "1967153801"},       {"25010111", 777, "1006015200"},
    {"25010111", 1234, "1369152400"},      {"25010111", 1953, "1026500901"},
    {"25010111", 2007, "1026500907"},      {"25010111", 5000, "1395676000"},
    {"26510111", 700, "1070088000"},       {"29010111", 5510, "1611754300"},
    {"30010111", 130500, "1413482100"},    {"37010111", 1888, "1241113000"},
    {"37010111", 4004, "1635100100"},      {"37010111", 102030, "1837501600"},
    {"37010111", 202020, "1213431002"},    {"37010111", 5000000, "1403124100"},
    {"38010111", 36, "1010240003"},        {"38010111", 240, "1010240000"},
    {"38010111", 333, "1011296100"},       {"38010111", 999, "1010240001"},
    {"38010111", 55555, "1027758200"},     {"38010111", 414141, "1010555101"},
    {"39010111", 556, "1000556100"},       {"43010111", 99, "1826063000"},
    {"48010111", 50, "1328506100"},        {"50010111", 6060, "1000400200"},
    {"50010111", 60000, "1005007001"},     {"57010111", 1313, "1017500000"},
    {"60010111", 500500500, "1045720000"}, {"67010111", 1998, "1547620500"},
    {"67010111", 4444, "1304610900"},      {"67010111", 6800, "1296401301"},
    {"70010111", 121212, "1249461502"},
};

}  // namespace

QString KvIBANCreationManager::IBANforSEBAGBLZAndKTOAndCountryWithError(const QString& blz,
                                                                        const QString& kto,
                                                                        unsigned,
                                                                        KvErrorPtr* error) {
  const std::optional<int> rule = KvIBANCreationSteps::ruleForBLZ(blz);
  // Bank codes without a rule end here too, and the first operand keeps the empty optional from
  // being dereferenced. Rules 5600 and 5601 both count as 56.
  if (!rule || *rule / 100 != 56) return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
  const qint64 value = KvIBANCreationSteps::valueOfKTO(kto);
  // The bank code is part of the key: 333 becomes 1011296100 under 38010111 and has no entry under
  // the other codes.
  const QString replacement = KvIBANCreationSteps::replacementForBankValue(kSEBRule56, blz, value);
  if (!replacement.isNull()) return KvIBANCreationSteps::methodPath(blz, replacement, blz, error);
  // Must follow the lookup: the table's keys all lie below 1000000000, so testing the size first
  // would reject each listed account.
  if (value < 1000000000) return KvIBANCreationSteps::accountError(error);
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
