/*
 * Answers three questions about a TAN challenge from fixed tables and simple rules: the HHD
 * version of a procedure, the class of a segment code in that version, and the parameters that go
 * with the class. The number 140 ties them together: the detected version, when passed on, selects
 * the table in the second step and rules out parameters in the third. No state is kept between
 * calls.
 */
#include "KvHBCITanChallengeClassHelper.h"

#include "DEG_ParameterChallengeKlasse.h"
#include "Decimal.h"
#include "KvHBCIHelper.h"
#include "KvHBCIKeys.h"
#include "KvHBCISegment.h"
#include "NumberFormatter.h"
#include "SepaPainMessage.h"

#include <array>

namespace {

// The code lists only refer to their arrays, which live as long as the tables because the tables
// are initialised in place at namespace scope. A row copied out of a temporary would keep a
// dangling list.
struct ClassRow {
  const char* challengeClass;
  std::initializer_list<const char*> codes;
};

// HHD 1.3: groups tested top to bottom; "90" for every other code.
const std::array<ClassRow, 8> kHHD13 = {{
    {"10",
     {"HKDAE", "HKDAL", "HKDAN", "HKDAS", "HKEIL", "HKFGA", "HKFGN", "HKFGP", "HKFPO", "HKFPW",
      "HKGUB", "HKLAS", "HKLSW", "HKTUA", "HKTUE", "HKTUL", "HKUEB", "HKUMB"}},
    {"20", {"HKAOM", "HKAUB", "HKSTP"}},
    {"22", {"HKCCS", "HKCDS", "HKCDE", "HKCDN", "HKCDU", "HKCDL", "HKCSE", "HKCSA", "HKCSL"}},
    {"30", {"HKWFO", "HKWOA", "HKWPO", "HKWPS"}},
    {"40",
     {"HKLGA", "HKLGB", "HKLGD", "HKLGE", "HKLGO", "HKLGR", "HKLGS", "HKLGT", "HKLGV", "HKLGX"}},
    {"41", {"HKPPD"}},
    {"50", {"HKDTE", "HKSLA", "HKSLE", "HKSUB", "HKTSE"}},
    {"61", {"HKCCM", "HKCDM", "HKCME", "HKDME"}},
}};

// HHD 1.4: rows in order, the first equal code wins; "39" for every other code.
const std::array<ClassRow, 28> kHHD14 = {{
    {"04", {"HKUEB"}},
    {"05", {"HKUMB", "HKCUM"}},
    {"09", {"HKCCS", "HKAOM", "HKSTP", "HKCSU"}},
    {"10", {"HKAUB"}},
    {"13", {"HKCCM", "HKCMU"}},
    {"16", {"HKDSW"}},
    {"22", {"HKCSE"}},
    {"26", {"HKCME"}},
    {"29", {"HKBSE"}},
    {"32", {"HKBME", "HKDMC", "HKDME"}},
    {"35", {"HKCDE"}},
    {"38", {"HKDDE"}},
    {"40",
     {"HKBML", "HKBSL", "HKCDL", "HKCML", "HKCSL", "HKDDL", "HKDML", "HKDSL", "HKFGW", "HKFPW",
      "HKFRL", "HKWPS"}},
    {"41", {"HKCDU"}},
    {"42", {"HKDDU"}},
    {"43", {"HKCSA", "HKCDN"}},
    {"44", {"HKBSA", "HKDDN", "HKDSA"}},
    {"45", {"HKFDS"}},
    {"51", {"HKECA", "HKEKA", "HKEKP", "HKQTG", "HKWEK"}},
    {"52", {"HKEKB"}},
    {"56", {"HKFPO", "HKNEZ", "HKWFO", "HKWOA", "HKWPO"}},
    {"59", {"HKFGA", "HKFGN", "HKFGP"}},
    {"63",
     {"HKCVA", "HKCVE", "HKCVL", "HKGAM", "HKINF", "HKKAS", "HKKDM", "HKPAE", "DKPAE", "HKPSA",
      "DKPSA", "HKPSP", "DKPSP", "HKSRB", "HKSRK", "HKTMV", "HKVDB", "HKANA", "HKANL"}},
    {"64",
     {"HKMTA", "HKTAB", "HKTAU", "DKTAU", "HKTAZ", "DKTAZ", "HKTLA", "DKTLA", "HKTLF", "DKTLF",
      "HKTML", "HKTSP", "DKTSP", "HKTSY", "DKTSY"}},
    {"65", {"HKPPD"}},
    {"66",
     {"HKLGA", "HKLGB", "HKLGD", "HKLGE", "HKLGO", "HKLGR", "HKLGS", "HKLGT", "HKLGV", "HKLGX"}},
    {"69", {"HKFRA", "HKFRN"}},
    {"70", {"HKADR", "HKKDD"}},
}};

// The comparison is exact and case-sensitive, and the scan stops at the first hit, so a code
// entered in two rows gets the upper one. "HKCCS" gives "22" from the HHD 1.3 table and "09" from
// the HHD 1.4 table. The caller names the fallback because the two tables differ in it.
template <std::size_t N>
QString lookUp(const std::array<ClassRow, N>& table, const QString& code, const char* otherwise) {
  for (const ClassRow& row : table)
    for (const char* candidate : row.codes)
      if (code == QLatin1String(candidate)) return QString::fromLatin1(row.challengeClass);
  return QString::fromLatin1(otherwise);
}

}  // namespace

qint64 KvHBCITanChallengeClassHelper::detectHHDVersionFromTanVerfahrensParameterDict(
    const QVariantMap& parameters) {
  // A stated version wins over the technical identification when both are present.
  const auto version = parameters.constFind(KV_HBCI_KEY(TAN_VersionZKATANVerfahren));
  if (version != parameters.constEnd())
    return KvHBCIHelper::helper().integerFromStringByIgnoringNonDigitCharacters(
        version->toString());
  // In the class lookup, 0 leads to the HHD 1.3 table and 140 to the HHD 1.4 table.
  if (parameters.contains(KV_HBCI_KEY(TAN_TechnischeIdentifikationTANVerfahren))) return 0;
  return 140;
}

QString KvHBCITanChallengeClassHelper::challengeClassForJobCodeInHHDVersion(const QString& jobCode,
                                                                            qint64 hhdVersion) {
  return hhdVersion < 140 ? lookUp(kHHD13, jobCode, "90") : lookUp(kHHD14, jobCode, "39");
}

std::shared_ptr<DEG_ParameterChallengeKlasse>
KvHBCITanChallengeClassHelper::parameterForChallengeClass(qint64 challengeClass, qint64 hhdVersion,
                                                          const KvHBCISegment& segment,
                                                          bool withChallengeBetrag) {
  // Null is the regular result for every class but 22 and for versions from 140 on, not a sign of
  // failure.
  if (hhdVersion >= 140 || challengeClass != 22) return nullptr;
  const std::shared_ptr<SepaPainMessage>& pain = segment.sepaPainMessage();
  if (!pain) return nullptr;
  auto parameters = std::make_shared<DEG_ParameterChallengeKlasse>();
  // The order is fixed: code, IBAN, then amount and currency. The last two are added together or
  // not at all, so the list holds either two or four entries.
  parameters->parameter() << segment.identifier() << pain->creditorIBAN();
  if (withChallengeBetrag) {
    // A pain amount the SEPA format cannot read leaves the amount and currency out: the
    // generator then shows what the bank sends rather than a made-up figure.
    const std::optional<kvp::Decimal> amount =
        KvHBCIHelper::helper().sepaAmountNumberFormatter().numberFromString(pain->amount());
    if (amount && !amount->isNaN()) {
      const QString currency = pain->currency();
      // The parentheses around the conditional are needed because << binds more tightly than ?:.
      parameters->parameter() << KvHBCIHelper::hbciAmountStringFromDecimalNumber(*amount)
                              << (currency.isEmpty() ? QStringLiteral("000") : currency);
    }
  }
  return parameters;
}
