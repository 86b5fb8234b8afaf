/*
 * Checks a BIC by fixed character positions, without looking up whether such a bank exists.
 * isValidBIC() runs the length test and then the part tests; each part test guards its own minimum
 * length, so it can also be called alone on a shorter string. isBICValidError() wraps the result
 * for callers that collect errors and show a localized text.
 */
#include "KvBICChecker.h"

#include "Localization.h"

namespace {

constexpr QLatin1StringView kAlphanumerics("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// True for an empty part as well, so the callers test the length first.
bool allInAlphanumerics(const QString& part) {
  for (QChar c : part)
    if (!kAlphanumerics.contains(c)) return false;
  return true;
}

}  // namespace

const QSet<QString>& KvBICChecker::getValidCountryCode() {
  // Not the current ISO 3166 list: it also holds reserved codes (AC, CP, DG, EA, EU, EX, FX, IC,
  // TA) and withdrawn ones (AN, YU), and lacks some newer ones (CW, SX, BQ, SS, CX).
  static const QSet<QString> codes = [] {
    const QString all = QStringLiteral(
        "AC AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN "
        "BO "
        "BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CP CR CU CV CY CZ DE DG DJ DK DM "
        "DO "
        "DZ EA EC EE EG EH ER ES ET EU EX FI FJ FK FM FO FR FX GA GB GD GE GF GG GH GI GL GM GN GP "
        "GQ "
        "GR GS GT GU GW GY HK HM HN HR HT HU IC ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH "
        "KI "
        "KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO "
        "MP "
        "MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL "
        "PM "
        "PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY "
        "SZ "
        "TA TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU "
        "WF "
        "WS YE YT YU ZA ZM ZW");
    const QStringList list = all.split(QLatin1Char(' '));
    return QSet<QString>(list.begin(), list.end());
  }();
  return codes;
}

bool KvBICChecker::isValidBICLength(const QString& bic) {
  return bic.size() == 8 || bic.size() == 11;
}

bool KvBICChecker::isValidBankCode(const QString& bic) {
  if (bic.size() < 4) return false;
  const QString part = bic.left(4).toUpper();
  for (QChar c : part)
    if (c.category() != QChar::Letter_Uppercase) return false;
  return true;
}

bool KvBICChecker::isValidCountryCode(const QString& bic) {
  if (bic.size() < 6) return false;
  return getValidCountryCode().contains(bic.mid(4, 2).toUpper());
}

bool KvBICChecker::isValidLocationCode(const QString& bic) {
  if (bic.size() < 8) return false;
  return allInAlphanumerics(bic.mid(6, 2).toUpper());
}

bool KvBICChecker::isValidBranchCode(const QString& bic) {
  if (bic.size() < 11) return false;
  return allInAlphanumerics(bic.mid(8, 3).toUpper());
}

// ABCDDEFF splits into bank ABCD, country DE and location FF; ABCDDEFF500 adds branch 500. The
// branch test is skipped for 8 characters because it would fail there.
bool KvBICChecker::isValidBIC(const QString& bic) {
  if (!isValidBICLength(bic)) return false;
  if (!isValidBankCode(bic) || !isValidCountryCode(bic) || !isValidLocationCode(bic)) return false;
  return bic.size() != 11 || isValidBranchCode(bic);
}

bool KvBICChecker::isBICValidError(const QString& bic, KvErrorPtr* error) {
  // Empty input must be let through before isValidBIC() sees it, which refuses it because its
  // length is 0.
  if (bic.isEmpty() || isValidBIC(bic)) return true;
  if (error) {
    const QString format = kvp::Localization::localizedStringOrEmpty(
        QStringLiteral("_CONTACT_WARNING_INVALID_BIC"), QStringLiteral("KvCoreLocalizable"));
    // arg() on a text without a place marker logs a warning, so a translation without %1, or an
    // empty one, is used as it stands.
    const QString title = format.contains(QLatin1StringView("%1")) ? format.arg(bic) : format;
    KvError::chainError(error, KvError::warningWithTitleDescription(title, QString()));
  }
  return false;
}

QString KvBICChecker::countryCodeFromBIC(const QString& bic) {
  // Stricter than isValidCountryCode(), which needs 6 characters: ABCDDE has a valid country part
  // but gives a null string here.
  if (bic.size() < 8) return QString();
  return bic.mid(4, 2).toUpper();
}
