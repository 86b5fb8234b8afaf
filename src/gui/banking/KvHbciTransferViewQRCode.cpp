// The payment-order form's fill from a scanned payment QR code. The code's values are outside
// input: each takes the typing path (the field's limit, the family's character rule).
#include "KvHbciTransferView.h"

#include "BreloraStats.h"
#include "KvAmountEditorView.h"
#include "KvCOnlineManager.h"
#include "KvDateTextView.h"
#include "KvIBANCreationManager.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPartTextField.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"

#include <QtCore/QRegularExpression>

namespace {

void count(const char* key) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QLatin1String(key));
}

// A missing key and an empty value both give an empty string; where the difference matters,
// callers ask contains() first.
QString codeValue(const QVariantMap& results, const char* key) {
  return results.value(QLatin1String(key)).toString();
}

// The value of a key of the payment URL's parts ("URL_SCHEME", "URL_HOST"), whose names are
// matched without regard to case.
QString urlPart(const QVariantMap& results, const QString& part) {
  // The keys are compared one by one because a lookup in the map would mind the case. A missing
  // part gives an empty string, on which the caller gives up.
  for (auto it = results.begin(); it != results.end(); ++it)
    if (it.key().compare(QStringLiteral("url_") + part, Qt::CaseInsensitive) == 0)
      return it.value().toString();
  return QString();
}

// "ddMMyyyy"; invalid when unreadable.
QDateTime codeDate(const QString& value) {
  // Day and month need two digits each; an empty text or an impossible day such as 31 February is
  // unreadable. Midnight is taken in UTC, so the result does not depend on the local time zone.
  const QDate date = QDate::fromString(value, QStringLiteral("ddMMyyyy"));
  return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
}

}  // namespace

// An amount of a code, read exactly: digits with a decimal comma two places from the end (and
// points as thousands separators) or a decimal point, at most two fraction digits; anything else
// is no amount. A negative amount counts as positive.
std::optional<kvp::Decimal> KvHbciTransferView::qrCodeAmount(const QString& value, bool usOnly) {
  QString amount = value;
  amount.remove(QLatin1Char(' '));
  const bool negative = amount.startsWith(QLatin1Char('-'));
  if (negative) amount.remove(0, 1);
  // Thousands separators only in their places: "1.234,56" (German) or "1,234.56".
  static const QRegularExpression german(
      QStringLiteral("^([0-9]+|[0-9]{1,3}(\\.[0-9]{3})+),[0-9]{2}$"));
  static const QRegularExpression us(
      QStringLiteral("^([0-9]+|[0-9]{1,3}(,[0-9]{3})+)(\\.[0-9]{1,2})?$"));
  // A comma third from the end selects the German reading, so "1.234,56" becomes 1234.56. "1,234"
  // has no comma there and is read as 1234 by the other branch, which refuses "12,5" and "1.234".
  // With usOnly, "1,50" is refused as well. The length test keeps the index in range and demands
  // something before the comma.
  if (!usOnly && amount.size() >= 4 && amount[amount.size() - 3] == QLatin1Char(',')) {
    if (!german.match(amount).hasMatch()) return std::nullopt;
    amount.remove(QLatin1Char('.'));
    amount.replace(QLatin1Char(','), QLatin1Char('.'));
  } else {
    if (!us.match(amount).hasMatch()) return std::nullopt;
    amount.remove(QLatin1Char(','));
  }
  bool ok = false;
  const kvp::Decimal number = kvp::Decimal::fromString(amount, &ok);
  if (!ok) return std::nullopt;
  return number;
}

void KvHbciTransferView::qrCodeCtrlDidCancel() { count("bezahlcode_cancel"); }

bool KvHbciTransferView::qrChooseJob(const QString& code) {
  // Choosing the job already shown succeeds without running selectJob() again. Callers fill payee,
  // bank and amount after a true result, so a refused job leaves those fields untouched.
  if (layoutMode_ == code) return true;
  return selectJob(code);
}

void KvHbciTransferView::qrCodeCtrlDidFinishScanningWithResults(
    const std::optional<QVariantMap>& results) {
  // No value means that no code was found, which is not counted as a scan. A code of an unknown
  // kind is counted and then refused with a different message.
  if (!results) {
    showError(KvError::errorWithTitleDescription(kvp::tr("_QRCODE_NOT_FOUND_HEADER"),
                                                 kvp::tr("_QRCODE_NOT_FOUND_DESCRIPTION")));
    return;
  }
  count("bezahlcode_scan");
  if (results->value(QStringLiteral("IsPaymentCode")).toBool())
    qrFillPaymentURL(*results);
  else if (results->value(QStringLiteral("IsGiroCode")).toBool())
    qrFillGiroCode(*results);
  else
    showError(KvError::errorWithTitleDescription(kvp::tr("_QRCODE_NO_PAYCODE_HEADER"),
                                                 kvp::tr("_QRCODE_NO_PAYCODE_DESCRIPTION")));
  update();
}

void KvHbciTransferView::qrFillPaymentURL(const QVariantMap& r) {
  if (urlPart(r, QStringLiteral("scheme")).toLower() != QLatin1String("bank")) return;
  const std::optional<kvp::Decimal> amount = r.contains(QStringLiteral("amount"))
                                                 ? qrCodeAmount(codeValue(r, "amount"), false)
                                                 : std::nullopt;
  const QString host = urlPart(r, QStringLiteral("host")).toLower();
  if (host.isEmpty()) return;
  KvCOnlineManager* online = onlineManager();
  const QString name = codeValue(r, "name");
  const QString account = codeValue(r, "account");
  const QString bnc = codeValue(r, "bnc");
  const QString executionDate = codeValue(r, "executiondate");
  auto setSepaFields = [&](const QString& iban, const QString& bic) {
    setTextThroughRule(empfaengerTextField_, name);
    ibanTextField_->setText(iban.toUpper());
    bicTextField_->setText(bic.toUpper());
    if (amount) amountEditor_->setDecimalValue(*amount);
  };
  // The length at which qrFillPurpose() cuts an unnumbered reason; one host below changes it to
  // 28.
  int pieceLength = 27;
  if (host == QLatin1String("singlepayment")) {
    if (name.isEmpty() || account.isEmpty() || bnc.isEmpty() || !amount) {
      showError(KvError::errorWithTitleDescription(
          kvp::tr("_QRCODE_NOT_ALL_NECESSARY_INFORMATION_FOUND_TITLE"),
          kvp::tr("_QRCODE_NOT_ALL_NECESSARY_INFORMATION_FOUND_DESC")));
    } else {
      // An execution date picks the dated job of either family: HKTUE instead of HKUEB, HKCSE
      // instead of HKCCS.
      const QString national =
          executionDate.isEmpty() ? QStringLiteral("HKUEB") : QStringLiteral("HKTUE");
      const QString iban = KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
          bnc, account, 280, nullptr);
      const QString bic = online ? online->bicForBankIDAndCountry(bnc, 280) : QString();
      // SEPA is taken when both IBAN and BIC could be derived, or when the account does not
      // support the national job. In the second case one of them may be missing, and then account
      // and bnc go unconverted into the IBAN and BIC fields. Without an online manager the BIC
      // stays empty, so the choice rests on the national job alone.
      if ((!iban.isEmpty() && !bic.isEmpty()) || !isJobSupportedForCurrentAccount(national)) {
        const QString sepa =
            executionDate.isEmpty() ? QStringLiteral("HKCCS") : QStringLiteral("HKCSE");
        if (qrChooseJob(sepa)) {
          if (!iban.isEmpty() && !bic.isEmpty())
            setSepaFields(iban, bic);
          else
            setSepaFields(account, bnc);
          if (!executionDate.isEmpty()) executionDateView_->setDate(codeDate(executionDate));
        }
      } else if (qrChooseJob(national)) {
        setTextThroughRule(empfaengerTextField_, name);
        empfKontoTextField_->setText(account);
        blzTextField_->setText(bnc);
        amountEditor_->setDecimalValue(*amount);
        if (!executionDate.isEmpty()) executionDateView_->setDate(codeDate(executionDate));
      }
    }
  } else if (host == QLatin1String("singlepaymentsepa")) {
    pieceLength = 28;
    // All four values are needed here; if one is missing, no job is chosen and no message appears.
    if (!name.isEmpty() && !codeValue(r, "iban").isEmpty() && !codeValue(r, "bic").isEmpty() &&
        amount) {
      const QString sepa =
          executionDate.isEmpty() ? QStringLiteral("HKCCS") : QStringLiteral("HKCSE");
      if (qrChooseJob(sepa)) {
        setSepaFields(codeValue(r, "iban"), codeValue(r, "bic"));
        if (!executionDate.isEmpty()) executionDateView_->setDate(codeDate(executionDate));
      }
    }
  } else if (host == QLatin1String("periodicsinglepayment")) {
    const QString unit = codeValue(r, "periodictimeunit").toLower();
    // A missing or unreadable number gives 0, which the test for interval > 0 turns away.
    // qrChooseJob() stands last in that condition, so the form does not switch jobs for an
    // incomplete code.
    const int interval = r.value(QStringLiteral("periodictimeunitrotation")).toInt();
    if (!name.isEmpty() && !account.isEmpty() && !bnc.isEmpty() && amount && !unit.isEmpty() &&
        interval > 0 && qrChooseJob(QStringLiteral("HKDAE"))) {
      setTextThroughRule(empfaengerTextField_, name);
      empfKontoTextField_->setText(account);
      blzTextField_->setText(bnc);
      amountEditor_->setDecimalValue(*amount);
      // An item matches when its tag equals the interval and its represented object names the
      // unit. The cast is unchecked, so each represented object in this menu must be a QString.
      // Without a match the selection stays as it was.
      for (KvMenuItem* item : turnusPopUpButton_->menu()->items())
        if (item->tag() == interval && item->representedObject() &&
            std::static_pointer_cast<const QString>(item->representedObject())->toLower() == unit)
          turnusPopUpButton_->selectItem(item);
      // Runs whether or not an item matched, and before the dates, so that the code's own dates
      // are written last. A missing or unreadable date leaves its view alone.
      turnusChanged(turnusPopUpButton_->selectedItem());
      const QDateTime first = codeDate(codeValue(r, "periodicfirstexecutiondate"));
      const QDateTime last = codeDate(codeValue(r, "periodiclastexecutiondate"));
      if (first.isValid()) firstDateView_->setDate(first);
      if (last.isValid()) lastDateView_->setDate(last);
    }
  } else if (host == QLatin1String("contact_v2")) {
    QString iban = codeValue(r, "iban");
    QString bic = codeValue(r, "bic");
    // A contact may lack name and amount. A missing IBAN is derived from account and bnc, and the
    // BIC is then looked up in place of the code's own, which stays if there is no online manager.
    if (iban.isEmpty() && !account.isEmpty() && !bnc.isEmpty()) {
      iban = KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(bnc, account, 280,
                                                                              nullptr);
      if (online) bic = online->bicForBankIDAndCountry(bnc, 280);
    }
    if (qrChooseJob(QStringLiteral("HKCCS"))) {
      if (!name.isEmpty()) setTextThroughRule(empfaengerTextField_, name);
      if (!iban.isEmpty() && !bic.isEmpty()) {
        ibanTextField_->setText(iban.toUpper());
        bicTextField_->setText(bic.toUpper());
      }
      if (amount) amountEditor_->setDecimalValue(*amount);
    }
  } else {
    return;
  }
  // Each known host gets here, even when its values were incomplete or its job was refused; an
  // unknown host has already returned.
  if (const QString key = codeValue(r, "postingkey"); !key.isEmpty() && transferSubTypePopUpButton_)
    transferSubTypePopUpButton_->selectItemWithTag(key.toLongLong());
  qrFillPurpose(r, pieceLength);
  updateBankNameTextField();
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
}

void KvHbciTransferView::qrFillPurpose(const QVariantMap& r, int pieceLength) {
  QStringList pieces;
  bool numbered = false;
  // Numbered reasons win over a plain one and are not cut to length. Gaps close up, so reason1 and
  // reason3 give two neighbouring lines, and a key with an empty value still makes a line.
  for (int i = 1; i <= 15; ++i) {
    const QString key = QStringLiteral("reason%1").arg(i);
    if (r.contains(key)) {
      numbered = true;
      pieces << r.value(key).toString();
    }
  }
  if (!numbered) {
    // No reason at all leaves the purpose lines as they are, while an empty one passes on a single
    // empty piece. A text of 60 characters cut at 27 gives pieces of 27, 27 and 6.
    if (!r.contains(QStringLiteral("reason"))) return;
    const QString reason = r.value(QStringLiteral("reason")).toString();
    for (qsizetype at = 0; at < reason.size(); at += pieceLength)
      pieces << reason.mid(at, pieceLength);
    if (pieces.isEmpty()) pieces << QString();
  }
  // Text beyond the lines the order allows is not dropped without a word.
  if (quint64(pieces.size()) > maxPurposeLines_) {
    pieces = pieces.mid(0, qsizetype(maxPurposeLines_));
    showError(
        KvError::informationWithTitleDescription(kvp::tr("_QRCODE_PURPOSE_SHORTENED"), QString()));
  }
  fillPurposeLines(pieces);
}

void KvHbciTransferView::qrFillGiroCode(const QVariantMap& r) {
  const QString receiver = codeValue(r, "Receiver");
  // The BIC is optional in version 002 codes (the reader leaves it out when the line is empty):
  // the payee and IBAN are still taken, and the BIC field is left for the user or the bank.
  if (receiver.isEmpty() || codeValue(r, "IBAN").isEmpty()) return;
  if (!qrChooseJob(QStringLiteral("HKCCS"))) return;
  setTextThroughRule(empfaengerTextField_, receiver);
  ibanTextField_->setText(codeValue(r, "IBAN").toUpper());
  // Written even when empty, so a BIC from an earlier fill does not stay beside the new IBAN.
  bicTextField_->setText(codeValue(r, "BIC").toUpper());
  // Read with usOnly: "12.50" is taken and "12,50" refused. An absent or refused amount leaves the
  // editor's value alone.
  if (r.contains(QStringLiteral("Amount")))
    if (const auto amount = qrCodeAmount(codeValue(r, "Amount"), true))
      amountEditor_->setDecimalValue(*amount);
  const QString reference = codeValue(r, "PaymentReference");
  // A payment reference wins over the free purpose text; the two are not joined.
  const QString purpose = reference.isEmpty() ? codeValue(r, "UsagePurpose") : reference;
  QStringList pieces;
  // A purpose of 80 characters gives pieces of 35, 35 and 10. An empty one still hands a single
  // empty piece to fillPurposeLines(), unlike a payment URL without a reason, which never calls
  // it.
  for (qsizetype at = 0; at < purpose.size(); at += 35) pieces << purpose.mid(at, 35);
  if (pieces.isEmpty()) pieces << QString();
  if (quint64(pieces.size()) > maxPurposeLines_) {
    pieces = pieces.mid(0, qsizetype(maxPurposeLines_));
    showError(
        KvError::informationWithTitleDescription(kvp::tr("_QRCODE_PURPOSE_SHORTENED"), QString()));
  }
  fillPurposeLines(pieces);
  // Both calls follow the last change to the fields, so they work on the values taken from the
  // code.
  updateBankNameTextField();
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
}
