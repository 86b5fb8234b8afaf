/*
 * Looks the padded account up in a replacement table and puts a match straight into the IBAN; an
 * unlisted account takes the path with rule test. The bank code stays the caller's in both cases.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Ten-digit form → replacement account number.
constexpr KvIBANCreationSteps::TextReplacement kKoelnBonnReplacements[] = {
    {"0000000111", "0000001115"}, {"0000000221", "0023002157"}, {"0000001888", "0018882068"},
    {"0000002006", "1900668508"}, {"0000002626", "1900730100"}, {"0000003004", "1900637016"},
    {"0000003636", "0023002447"}, {"0000004000", "0000004028"}, {"0000004444", "0000017368"},
    {"0000005050", "0000073999"}, {"0000008888", "1901335750"}, {"0000030000", "0009992959"},
    {"0000043430", "1901693331"}, {"0000046664", "1900399856"}, {"0000055555", "0034407379"},
    {"0000102030", "1900480466"}, {"0000151515", "0057762957"}, {"0000222222", "0002222222"},
    {"0000300000", "0009992959"}, {"0000333333", "0000033217"}, {"0000414141", "0000092817"},
    {"0000606060", "0000091025"}, {"0000909090", "0000090944"}, {"0002602024", "0005602024"},
    {"0003000000", "0009992959"}, {"0007777777", "0002222222"}, {"0008090100", "0000038901"},
    {"0014141414", "0043597665"}, {"0015000023", "0015002223"}, {"0015151515", "0057762957"},
    {"0022222222", "0002222222"}, {"0200820082", "1901783868"}, {"0222220022", "0002222222"},
};

}  // namespace

QString KvIBANCreationManager::IBANforSparkasseKoelnBonnBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // Different inputs may lead to one account: 30000, 300000 and 3000000 all become 0009992959.
  // Keys are ten-digit text, so a new entry needs its leading zeros to be found.
  const QString replacement = KvIBANCreationSteps::replacementForText(kKoelnBonnReplacements, ten);
  // Returns before the rule test, so replacements are not checked here.
  if (!replacement.isNull()) return KvIBANCreationSteps::standardIBAN(blz, replacement);
  // Gets kto as entered, since padding matters only for the lookup.
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, blz, error);
}
