/*
 * Picks a replacement table by the rule of the bank code, swaps the account number if it is
 * listed, and runs the outcome through the method path. The caller's bank code selects the rule
 * and, under rules 52 and 53, the table row, but the IBAN carries the central code. Under rule 52
 * an account has to be listed; under 51 and 53 an unlisted one goes on with its own digits.
 * Replacements take the method path as well.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Rule 0052: bank code and value → replacement; a pair without an entry is refused.
constexpr KvIBANCreationSteps::BankValueReplacement kLBBWRule52[] = {
    {"62030050", 7002703200, "7406501175"}, {"63020130", 1112156300, "0004475655"},
    {"64020030", 1408050100, "7469534505"}, {"64120030", 1201200100, "7477501214"},
    {"66620020", 4840404000, "7498502663"}, {"67020020", 5203145700, "7496510994"},
    {"67220020", 5308810000, "0002659600"}, {"67220020", 5308810004, "0002662604"},
    {"69220020", 6402145400, "7485500252"}, {"69421020", 6208908100, "7481501341"},
};

}  // namespace

namespace {

// Rule 0053: bank code and value → replacement.
constexpr KvIBANCreationSteps::BankValueReplacement kLBBWRule53[] = {
    {"55050000", 901, "7401507497"},        {"55050000", 902, "7401507473"},
    {"55050000", 908, "7401507480"},        {"55050000", 910, "7401507466"},
    {"55050000", 3500, "7401555913"},       {"55050000", 35000, "7401555913"},
    {"55050000", 35100, "7401555913"},      {"55050000", 44000, "7401555872"},
    {"55050000", 55020100, "7401555872"},   {"55050000", 110024270, "7401501266"},
    {"55050000", 110050002, "7401502234"},  {"55050000", 110132511, "7401550530"},
    {"55050000", 110149226, "7401512248"},  {"55050000", 119345106, "7401555906"},
    {"60020030", 1000617900, "0002009906"}, {"60020030", 1000919900, "7871531505"},
    {"60020030", 1002999900, "0002588991"}, {"60020030", 1003340500, "0002001155"},
    {"60020030", 1004184600, "7871513509"}, {"60020030", 1040748400, "0001366705"},
    {"60020030", 1047444300, "7871538395"}, {"60020030", 1054290000, "7871521216"},
    {"60050000", 1523, "0001364934"},       {"60050000", 2502, "0001366705"},
    {"60050000", 2535, "0001119897"},       {"60050000", 2811, "0001367450"},
    {"60050000", 3002, "0001367924"},       {"60050000", 3009, "0001367924"},
    {"60050000", 3080, "0002009906"},       {"60050000", 4596, "0001372809"},
    {"60050000", 5500, "0001375703"},       {"60050000", 123456, "0001362826"},
    {"60050000", 250412, "7402051588"},     {"60050000", 1029204, "0002782254"},
    {"66020020", 4000604100, "0002810030"}, {"66020020", 4002015800, "7495530102"},
    {"66020020", 4002401000, "7495500967"}, {"66020020", 4003746700, "7495501485"},
    {"66050000", 85304, "7402045439"},      {"66050000", 85990, "7402051588"},
    {"66050000", 86345, "7402046641"},      {"66050000", 86567, "0001364934"},
    {"86050000", 1016, "7461500128"},       {"86050000", 2020, "7461500018"},
    {"86050000", 3535, "7461505611"},       {"86050000", 4394, "7461505714"},
};

}  // namespace

namespace {

// Rule 0051: value → replacement.
constexpr KvIBANCreationSteps::ValueReplacement kLBBWRule51[] = {
    {333, "7832500881"},
    {502, "0001108884"},
    {500500500, "0005005000"},
    {502502502, "0001108884"},
};

}  // namespace

QString KvIBANCreationManager::IBANforLandesbankBWBWBankBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // Every bank of these rules is checked and addressed as the central bank code.
  const QString centralBankCode = QStringLiteral("60050101");
  const std::optional<int> rule = KvIBANCreationSteps::ruleForBLZ(blz);
  // Dividing by 100 drops the last two digits, so 5301 gives 53. A bank code without a rule gets
  // 25, which has no case below and therefore keeps its account number.
  const int ruleNumber = rule ? *rule / 100 : 25;
  // Table keys such as 7002703200 do not fit into 32 bits, so this has to stay a 64-bit value.
  const qint64 value = KvIBANCreationSteps::valueOfKTO(kto);
  QString number = standardKTOWith10DigitsFromKTO(kto);
  QString replacement;
  switch (ruleNumber) {
    case 51:
      // Only the value counts here, not the bank code: 502 and 502502502 both become 0001108884.
      replacement = KvIBANCreationSteps::replacementForValue(kLBBWRule51, value);
      break;
    case 52:
      // Bank code and value must match together: 5308810004 becomes 0002662604 under 67220020 but
      // has no entry under 67020020.
      replacement = KvIBANCreationSteps::replacementForBankValue(kLBBWRule52, blz, value);
      if (replacement.isNull()) return KvIBANCreationSteps::refusal(error);
      break;
    case 53:
      // Several values may share a target: 3500, 35000 and 35100 under 55050000 all become
      // 7401555913. A missing entry is no error here.
      replacement = KvIBANCreationSteps::replacementForBankValue(kLBBWRule53, blz, value);
      break;
    default:
      break;
  }
  // Without a replacement, number still holds the padded input set above the switch.
  if (!replacement.isNull()) number = replacement;
  return KvIBANCreationSteps::methodPath(centralBankCode, number, centralBankCode, error);
}
