// The account's data sheet: one page with the account's title, holder, identifiers, bank and the
// French codes with the RIB key, printed through the shared print controller.
#include "KvAccountSettings.h"

#include <QtGui/QPainter>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvAccountSettingsMainView.h"
#include "KvAccountSettingsPaneCtrl.h"
#include "KvCDAccount.h"
#include "KvCOnlineManager.h"
#include "KvPrintController.h"
#include "KvPrintControllerProtocol.h"
#include "KvPrintHelper.h"
#include "Localization.h"

namespace {

// Matched against the account's country_id, both when the height is estimated and when the rows
// are built, to choose between code banque, code guichet and RIB on one side and the plain bank
// code on the other.
constexpr qint64 kFrenchCountry = 250;

// The printing object the controller keeps: it forwards to the settings view while it lives.
class KvAccountDataSheetPrinting : public KvPrintControllerProtocol {
 public:
  // The settings are held through a QPointer, so a print job that outlives them finds null here
  // instead of a dangling pointer.
  explicit KvAccountDataSheetPrinting(KvAccountSettings* settings) : settings_(settings) {}
  unsigned implementedOperations() const override {
    // Names the four operations this object takes part in; an override added below needs its flag
    // here as well.
    return InitializeLayout | GetMarginsForBorder | DrawPage | NumberOfPages;
  }
  void printCtrlInitializeLayoutWithSize(KvPrintController& /*controller*/,
                                         const QSizeF& size) override {
    if (settings_) settings_->printCtrlInitializeLayoutWithSize(size);
  }
  int printMehodsToUse() override { return 1; }
  KvPrintMargins getMarginsForBorder() override { return KvAccountSettings::getMarginsForBorder(); }
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController& controller, qint64 /*page*/,
                                                 QPainter* context, const QRectF& rect) override {
    // The page number is ignored: each page asked for gets the complete sheet. True is returned
    // even when the settings are gone and nothing was drawn.
    if (settings_) settings_->drawSheet(context, rect, controller.getPrintMargins());
    return true;
  }
  qint64 numberOfPages() override { return settings_ ? settings_->numberOfPages() : 0; }

 private:
  QPointer<KvAccountSettings> settings_;
};

QFont plainFont() { return kvp::FontTable::systemFont(13); }
QFont boldFont() { return kvp::FontTable::boldSystemFont(15); }

QSizeF sizeOfString(const QString& text, bool bold) {
  // The width of 10000 is far beyond any label, so the text is measured on one line without
  // wrapping.
  return KvPrintHelper::sizeOfStringWidthFont(text, 10000, bold ? boldFont() : plainFont());
}

// Save and restore keep the font set here from leaking into whatever the painter draws next.
void drawString(QPainter* context, const QString& text, const QRectF& rect, bool bold) {
  if (!context) return;
  context->save();
  context->setFont(bold ? boldFont() : plainFont());
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WordWrap);
  context->drawText(rect, text, option);
  context->restore();
}

// An empty string is a valid QVariant and counts as set; only a value that is absent altogether
// does not.
bool isSet(KvCDAccount* account, const char* key) {
  return account->valueForKey(QLatin1String(key)).isValid();
}

QString stringOf(KvCDAccount* account, const char* key) {
  return account->valueForKey(QLatin1String(key)).toString();
}

}  // namespace

// Made on first use and then reused. The shared object points back only weakly, so the two do not
// keep each other alive.
std::shared_ptr<KvPrintControllerProtocol> KvAccountSettings::printingObject() {
  if (!printingObject_) printingObject_ = std::make_shared<KvAccountDataSheetPrinting>(this);
  return printingObject_;
}

void KvAccountSettings::kavaroPrint(QObject* sender) {
  KvPrintController* controller = KvPrintController::getSharedPrintCtrl();
  // The print controller is shared, so a request made while it is printing is dropped, not queued.
  if (!controller || controller->isPrinting()) return;
  if (accountSettingsView_ && accountSettingsView_->window())
    controller->setModalWindow(accountSettingsView_->window());
  controller->setPrintingObjAndStartPrintWithSender(printingObject(), sender);
}

// Estimates the page count from the fields that are set, at 20 units each plus 30 for a picture.
// With title, holder, account number, IBAN and bank code set and no picture, n is 5 and the height
// 100; on a page 700 high that rounds up to 1. Without an account there are 0 pages.
void KvAccountSettings::printCtrlInitializeLayoutWithSize(const QSizeF& size) {
  KvCDAccount* account = currentAcc_;
  if (!account) {
    maxPageNumber_ = 0;
    return;
  }
  qint64 n = 0;
  for (const char* key : {"title", "city", "country_id", "account_id", "holder_name", "bank_name",
                          "bic", "currency", "iban"})
    if (isSet(account, key)) ++n;
  // A French account counts three lines whether or not it has a bank code, because its code
  // banque, code guichet and RIB rows are always listed.
  if (account->country_id() == kFrenchCountry)
    n += 3;
  else if (isSet(account, "bank_id"))
    n += 1;
  double height = 20.0 * double(n);
  if (!account->image().isNull()) height += 30;
  maxPageNumber_ = size.height() > 0 ? qint64(std::ceil(height / size.height())) : 0;
}

// Splits a stored bank code into code banque and code guichet, each padded with zeros on the left
// to 5 characters: "3000400123" gives "30004" and "00123", "123" gives "00123" and "00000". A code
// longer than 10 characters leaves a second part longer than 5, as padding does not cut.
std::pair<QString, QString> KvAccountSettings::frenchCodesForBankID(const QString& bankID) {
  if (bankID.size() <= 5)
    return {bankID.rightJustified(5, QLatin1Char('0')), QStringLiteral("00000")};
  return {bankID.left(5), bankID.mid(5).rightJustified(5, QLatin1Char('0'))};
}

QList<std::pair<QString, QString>> KvAccountSettings::dataSheetRows() const {
  QList<std::pair<QString, QString>> rows;
  KvCDAccount* account = currentAcc_;
  if (!account) return rows;
  const QString bankID = account->bank_id();
  const int country = int(account->country_id());
  QString bankName, bic, city, homepage;
  // The bank directory supplies the defaults; without an online manager they stay empty and only
  // the account's own values can fill these rows.
  if (onlineManager_) {
    bankName = onlineManager_->bankNameForBankIDAndCountry(bankID, country);
    bic = onlineManager_->bicForBankIDAndCountry(bankID, country);
    city = onlineManager_->cityNameForBankIDAndCountry(bankID, country);
    homepage = onlineManager_->hompageURLForBankIDAndCountry(bankID, country);
  }
  // The account's own values win whenever it has them, even empty ones.
  if (isSet(account, "bank_name")) bankName = stringOf(account, "bank_name");
  if (isSet(account, "bic")) bic = stringOf(account, "bic");
  if (isSet(account, "city")) city = stringOf(account, "city");
  if (isSet(account, "homepage")) homepage = stringOf(account, "homepage");

  const bool french = account->country_id() == kFrenchCountry;
  rows.append({kvp::tr("_ACC_SETTINGS_ACCOUNT_TITLE"), account->title()});
  rows.append({kvp::tr("_ACC_SETTINGS_ACCOUNT_HOLDER_LABEL"), account->holder_name()});
  if (french) {
    const auto [bank, branch] = frenchCodesForBankID(bankID);
    const QString accountID = account->account_id();
    rows.append({QStringLiteral("Code Banque"), bank});
    rows.append({QStringLiteral("Code Guichet"), branch});
    rows.append({kvp::tr("_ACC_SETTINGS_ACCOUNT_ID_LABEL"), accountID});
    QString rib;
    // Without an account number there is nothing to compute a key for, so the RIB row stays in the
    // list with an empty value.
    if (!accountID.isEmpty()) {
      // Brings the parts to the fixed RIB widths: the branch is cut to 5, the account number cut
      // or zero-padded to 11, so "12345" becomes "00000012345".
      const QString ribBranch = branch.left(5);
      const QString ribAccount = accountID.size() > 11
                                     ? accountID.left(11)
                                     : accountID.rightJustified(11, QLatin1Char('0'));
      const QString key = KvAccountSettingsPaneCtrl::cleRIBFromCodeBanqueCodeGuichetAccountID(
          bank, ribBranch, ribAccount);
      // The key is empty when a part holds a character it cannot count; trimming then removes the
      // space left at the end. Passing all four values to one arg call keeps a percent sign in one
      // of them from being taken as a placeholder.
      rib = QStringLiteral("%1 %2 %3 %4").arg(bank, ribBranch, ribAccount, key).trimmed();
    }
    rows.append({QStringLiteral("RIB"), rib});
  } else {
    rows.append({kvp::tr("_ACC_SETTINGS_ACCOUNT_ID_LABEL"), account->account_id()});
    rows.append({kvp::tr("_ACC_SETTINGS_BANK_ID_LABEL"), bankID});
  }
  rows.append({kvp::tr("_ACC_SETTINGS_BANK_NAME_LABEL"), bankName});
  rows.append({kvp::tr("_ACC_SETTINGS_CITY_LABEL"), city});
  rows.append({kvp::tr("_ACC_SETTINGS_IBAN_LABEL"), account->iban()});
  rows.append({kvp::tr("_ACC_SETTINGS_BIC_LABEL"), bic});
  rows.append({kvp::tr("_ACC_SETTINGS_BANK_HOMEPAGE_LABEL"), homepage});
  return rows;
}

void KvAccountSettings::drawSheet(QPainter* context, const QRectF& pageRect,
                                  const KvPrintMargins& margins) {
  KvCDAccount* account = currentAcc_;
  if (!context || !account) return;
  const double x0 = pageRect.x() + margins.leftMargin;
  double y = pageRect.y() + margins.topMargin;
  const double width = pageRect.width() - margins.leftMargin - margins.rightMargin;
  drawString(context, kvp::tr("_ACC_SETTINGS_DATA"), QRectF(x0, y, width - 50, 24), true);
  y += 24;
  const QImage image = account->image();
  if (!image.isNull())
    KvPrintHelper::drawImageInRectContext(image, QRectF(x0 + width - 50, y, 50, 50), context);
  const QList<std::pair<QString, QString>> rows = dataSheetRows();
  double labelWidth = 0;
  // The widest label sets where the value column starts, so the values line up. The extra 30 units
  // leave room for the colon, which is not measured, and a gap: a widest label of 120 puts the
  // values at x0 + 150.
  for (const auto& row : rows)
    labelWidth = std::max(labelWidth, sizeOfString(row.first, false).width());
  for (const auto& [label, value] : rows) {
    drawString(context, QStringLiteral("%1:").arg(label), QRectF(x0, y, labelWidth + 30, 20),
               false);
    drawString(context, value, QRectF(x0 + labelWidth + 30, y, width - labelWidth - 30, 20), false);
    y += 20;
  }
}
