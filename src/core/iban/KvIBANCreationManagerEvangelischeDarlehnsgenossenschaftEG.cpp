/*
 * Swaps listed account numbers for their replacements, then decides whether the result needs a
 * method. The lookup works on the numeric value and comes first, so the exemption test and the
 * method path both see the replaced number. The exemption applies only if the bank code has a rule
 * whose last two digits are 01; other accounts take the method path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

namespace {

// Value → replacement account number.
constexpr KvIBANCreationSteps::ValueReplacement kEDGReplacements[] = {
    {500, "0000500500"},       {502, "0000502502"},      {18067, "0000180670"},
    {484848, "0000484849"},    {636306, "0000063606"},   {760440, "0000160440"},
    {1018413, "0010108413"},   {2601577, "0026015776"},  {5005000, "0000500500"},
    {10796740, "0010796743"},  {11796740, "0011796743"}, {12796740, "0012796743"},
    {13796740, "0013796743"},  {14796740, "0014796743"}, {15796740, "0015796743"},
    {16307000, "0163107000"},  {16610700, "0166107000"}, {16796740, "0016796743"},
    {17796740, "0017796743"},  {18796740, "0018796743"}, {19796740, "0019796743"},
    {20796740, "0020796743"},  {21796740, "0021796743"}, {22796740, "0022796743"},
    {23796740, "0023796743"},  {24796740, "0024796743"}, {25796740, "0025796743"},
    {26610700, "0266107000"},  {26796740, "0026796743"}, {27796740, "0027796743"},
    {28796740, "0028796743"},  {29796740, "0029796743"}, {45796740, "0045796743"},
    {50796740, "0050796743"},  {51796740, "0051796743"}, {52796740, "0052796743"},
    {53796740, "0053796743"},  {54796740, "0054796743"}, {55796740, "0055796743"},
    {56796740, "0056796743"},  {57796740, "0057796743"}, {58796740, "0058796743"},
    {59796740, "0059796743"},  {60796740, "0060796743"}, {61796740, "0061796743"},
    {62796740, "0062796743"},  {63796740, "0063796743"}, {64796740, "0064796743"},
    {65796740, "0065796743"},  {66796740, "0066796743"}, {67796740, "0067796743"},
    {68796740, "0068796743"},  {69796740, "0069796743"}, {1761070000, "176107000"},
    {2210531180, "201053180"},
};

bool inRange(qint64 v, qint64 low, qint64 high) { return v >= low && v <= high; }

// Version 01: accounts that are taken without a method.
bool isEDGUncheckedAccount(qint64 v) {
  if (v == 624044 || v == 4063060 || v == 99624044 || v == 300143869) return true;
  // The remainder leaves a single number in each block: 46211991, 51111991, 51211991, 52111991 and
  // 52211991.
  if (v % 100000 == 11991 && (inRange(v, 46200000, 46299999) || inRange(v, 51100000, 51199999) ||
                              inRange(v, 51200000, 51299999) || inRange(v, 52100000, 52199999) ||
                              inRange(v, 52200000, 52299999)))
    return true;
  // Eight digits read as d, xx and 11908. For example, 22611908 gives d = 2 and xx = 26 and is
  // accepted, while 22711908 gives xx = 27 and is not.
  if (v >= 10000000 && v <= 99999999 && v % 100000 == 11908) {
    const int d = int(v / 10000000);
    const int xx = int(v / 100000 % 100);
    // These blocks hold for all three leading digits 2, 5 and 8. The values 00, 10 and 20 for xx
    // are in no block.
    const bool lowBlocks = inRange(xx, 1, 9) || inRange(xx, 11, 19);
    if (d == 2) return lowBlocks || inRange(xx, 21, 26);
    if (d == 5)
      return lowBlocks || inRange(xx, 21, 29) || xx == 31 || xx == 32 || xx == 33 || xx == 71 ||
             inRange(xx, 81, 85);
    if (d == 8) return lowBlocks || inRange(xx, 21, 29);
  }
  return false;
}

}  // namespace

QString
KvIBANCreationManager::IBANforEvangelischeDarlehnsgenossenschaftEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const std::optional<int> rule = KvIBANCreationSteps::ruleForBLZ(blz);
  const QString replacement = KvIBANCreationSteps::replacementForValue(
      kEDGReplacements, KvIBANCreationSteps::valueOfKTO(kto));
  // A null replacement means the value has no entry, so the input is kept as entered.
  const QString number = replacement.isNull() ? kto : replacement;
  // The test of rule must stay in front, because an empty optional may not be dereferenced.
  if (rule && *rule % 100 == 1 && isEDGUncheckedAccount(KvIBANCreationSteps::valueOfKTO(number)))
    return KvIBANCreationSteps::standardIBAN(blz, standardKTOWith10DigitsFromKTO(number));
  return KvIBANCreationSteps::methodPath(blz, number, blz, error);
}
