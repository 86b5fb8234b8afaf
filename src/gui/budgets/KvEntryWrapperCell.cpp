/*
 * Shows one entry as a row: a jump button, the category symbol, a title over an info line with an
 * optional warning, and the amount at the right. The row object is a variant holding either a live
 * entry or a line of an analysis, and updateFromRepresentetObject fills the subviews according to
 * which it is. Filling ends in layoutSubviews, because the amount's width decides how much room
 * the texts get. A notification about the title setting reads the setting again and refills the
 * row.
 */
#include "KvEntryWrapperCell.h"

#include <cmath>

#include "FontTable.h"
#include "KvAmountView.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCManagedObjectContext.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategorySymbolView.h"
#include "KvLabel.h"
#include "KvTransactionListCtrl.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

constexpr int kTruncateTail = 4;
constexpr double kLabelPadding = 4;

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// An invalid date still yields a visible placeholder, so the info line keeps its three parts.
QString dateText(const QDateTime& date) {
  return date.isValid() ? KvCDateFormatter::standardDateFormatter()->stringFromDate(date)
                        : QStringLiteral("???");
}

QString accountTitle(const KvCDAccount* account) {
  const QString title = account ? account->title() : QString();
  // Tests for null and not for empty: no account or a title that was never set gives the
  // placeholder, while a title set to an empty text stays empty.
  return title.isNull() ? text("_ACCOUNT_WITHOUT_TITLE") : title;
}

// "date - account - kind", each part substituted once.
QString infoText(const QDateTime& date, const KvCDAccount* account, const QString& kind) {
  // One call with all three arguments leaves percent signs in the data alone. With chained calls
  // an account titled "50%2" would have its %2 replaced by the kind.
  return QStringLiteral("%1 - %2 - %3").arg(dateText(date), accountTitle(account), kind);
}

QString oneLineTitle(const QString& title) {
  // "Rent\nMay" becomes "Rent May", because the label has one line. The copy is needed since
  // replace changes the string in place.
  return title.isEmpty() ? text("_NO_TITLE") : QString(title).replace(QLatin1Char('\n'), ' ');
}

}  // namespace

KvEntryWrapperCell::KvEntryWrapperCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  loadGui();
}

KvEntryWrapperCell::~KvEntryWrapperCell() { unloadGui(); }

// The subviews are created with the cell as parent and are not deleted by unloadGui, which only
// ends the observation.
void KvEntryWrapperCell::loadGui() {
  const QRectF bounds = this->bounds();
  titleLabel_ = new KvLabel(bounds, this);
  titleLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 14));
  titleLabel_->setLineBreakMode(kTruncateTail);
  const QFont small = kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 12);
  infoLabel_ = new KvLabel(bounds, this);
  infoLabel_->setFont(small);
  infoLabel_->setLineBreakMode(kTruncateTail);
  warningLabel_ = new KvLabel(bounds, this);
  warningLabel_->setFont(small);
  warningLabel_->setTextColor(KvColor::redColor());
  // Stays hidden until an analysis line needs it; layoutSubviews places it only while it is shown.
  warningLabel_->hide();
  amountView_ = new KvAmountView(bounds, this);
  amountView_->setStaticFontSize(18);
  linkButton_ = new KvButton(bounds, this);
  linkButton_->setButtonStyle(1);
  linkButton_->setDrawsBackground(false);
  linkButton_->setSvgMaxSize(QSizeF(16, 16));
  // If the picture cannot be loaded, the button simply has none and still works.
  if (const std::shared_ptr<SVGData> shared =
          SVGData::svgNamed(QStringLiteral("svg/link_button.svg"))) {
    // The grey is set on a copy, so the object returned by svgNamed keeps its own colours.
    std::shared_ptr<SVGData> svg = shared->copyWithZone();
    svg->setMainColor(KvColor::grayColor().systemColor());
    svg->setBorderColor(KvColor::grayColor().systemColor());
    linkButton_->setSvgData(svg);
  }
  linkButton_->setActionForTarget(QStringLiteral("jumpToRepresentetObject:"), this,
                                  [this](const QVariant&) { jumpToRepresentetObject(); });
  categorySymbolView_ = new KvCategorySymbolView(bounds, this);
  // Read before any row object arrives, because the first fill already depends on it.
  readTextType();
  // The observer function captures this cell, so it must not outlive it. It is registered with
  // this context object, which unloadGui destroys at the start of the cell's destruction.
  observerContext_ = std::make_unique<QObject>();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvTransactionListCtrl::cellDisplayChangedNotification(), nullptr,
      [this](const kvp::Notification&) { transactionTitleTextTypeDidChange(); },
      observerContext_.get());
  layoutSubviews();
}

void KvEntryWrapperCell::unloadGui() { observerContext_.reset(); }

// A missing or non-numeric setting turns into 0, which stands for the entry's own title.
void KvEntryWrapperCell::readTextType() {
  transactionCellTextType_ = kvp::UserDefaults::standardUserDefaults()
                                 .objectForKey(KvTransactionListCtrl::cellUpperTextKey())
                                 .toULongLong();
}

void KvEntryWrapperCell::transactionTitleTextTypeDidChange() {
  readTextType();
  updateFromRepresentetObject();
}

// The variant holds plain pointers to entries; the cell keeps them without owning them.
void KvEntryWrapperCell::setRepresentetObject(const RowObject& object) {
  representetObject_ = object;
  updateFromRepresentetObject();
}

// Sets every subview in each branch, so nothing from the previous row object remains when a cell
// is given another one.
void KvEntryWrapperCell::updateFromRepresentetObject() {
  KvCCurrencyManager& currencies = KvCCurrencyManager::sharedManager();
  // An empty or unknown currency code clears the code and symbol, and the amount is shown bare.
  auto showAmount = [&](const kvp::Decimal& amount, bool circa, const QString& code) {
    const std::shared_ptr<KvCCurrency> currency =
        code.isEmpty() ? nullptr : currencies.currencyForIsoCode(code);
    amountView_->setIsCircaValue(circa);
    amountView_->setCurrencyCode(currency ? currency->iso_code() : QString());
    amountView_->setCurrencySymbol(currency ? currency->symbol() : QString());
    amountView_->setNumValue(amount);
  };
  // Reset first, because only some analysis lines show a warning again further down.
  warningLabel_->hide();
  warningLabel_->setText(QString());
  // A null entry fails this test and the next one too, and so ends in the placeholder branch.
  if (KvCDEntry* const* entryPtr = std::get_if<KvCDEntry*>(&representetObject_);
      entryPtr && *entryPtr) {
    KvCDEntry* entry = *entryPtr;
    KvCDAccount* account = entry->account();
    showAmount(entry->amount(), false, account ? account->currency() : QString());
    // The setting applies to live entries only: 1 shows the transfer partner, 0 the title, and any
    // other value leaves the title empty. Analysis lines always show the title.
    if (transactionCellTextType_ == 1) {
      const QString partner = entry->transfer_partner_description();
      titleLabel_->setText(partner.isEmpty() ? text("_TRANSACTION_WITHOUT_CONTACT") : partner);
    } else if (transactionCellTextType_ == 0) {
      titleLabel_->setText(oneLineTitle(entry->title()));
    } else {
      titleLabel_->setText(QString());
    }
    categorySymbolView_->setTransaction(entry);
    infoLabel_->setText(
        infoText(entry->date(), account,
                 text(entry->transfer_entry() ? "_TRANSFER_TRANSACTION" : "_TRANSACTION")));
  } else if (const auto* line = std::get_if<KvCAnalyserEntryWrapper>(&representetObject_)) {
    // A line that was not converted carries no circa mark, even if isCircaAmount is set, since its
    // amount is still in its own currency.
    showAmount(line->amount, line->isCircaAmount && !line->notConverted, line->currency);
    titleLabel_->setText(
        oneLineTitle(line->originalEntry ? line->originalEntry->title() : QString()));
    categorySymbolView_->setCategory(line->category);
    // The line's own account pointer belongs to the context the analysis read: the entry
    // (back in this context) gives date and account.
    const KvCDBasisEntry* original = line->originalEntry;
    // Without an original entry the date comes from the line itself, and the null account gives
    // the placeholder title.
    infoLabel_->setText(infoText(original ? original->date() : line->date,
                                 original ? original->account() : nullptr, line->type));
    if (line->notConverted) {
      // Listed in its own currency, marked as counting for nothing.
      warningLabel_->setText(text("_BUDGET_LINE_NOT_CONVERTED").arg(line->currency));
      warningLabel_->show();
    } else if (!line->originalCurrency.isEmpty()) {
      // Names the currency the amount was converted from, for example "[US Dollar]". An unknown
      // code leaves the warning hidden.
      if (const std::shared_ptr<KvCCurrency> source =
              currencies.currencyForIsoCode(line->originalCurrency)) {
        warningLabel_->setText(QStringLiteral("[%1]").arg(source->name()));
        warningLabel_->show();
      }
    }
  } else {
    titleLabel_->setText(QStringLiteral("???"));
    showAmount(kvp::Decimal::zero(), false, QString());
    infoLabel_->setText(QStringLiteral("???"));
    categorySymbolView_->setCategory(nullptr);
  }
  // Needed after every fill: the amount's width and the visibility of the warning may both have
  // changed.
  layoutSubviews();
}

// Both kinds of row object lead to one entry, and from there the way goes over its context to the
// open database, which shows it. If any step yields nothing, the click has no effect.
void KvEntryWrapperCell::jumpToRepresentetObject() {
  KvCDBasisEntry* entry = nullptr;
  if (KvCDEntry* const* entryPtr = std::get_if<KvCDEntry*>(&representetObject_))
    entry = *entryPtr;
  else if (const auto* line = std::get_if<KvCAnalyserEntryWrapper>(&representetObject_))
    entry = line->originalEntry;
  // Must precede the question for the context, as the row may still hold an entry that has since
  // been deleted.
  if (!entry || entry->isDeleted()) return;
  auto* context = dynamic_cast<KvCManagedObjectContext*>(entry->managedObjectContext());
  auto* database =
      context ? dynamic_cast<KvCOpenDatabaseManager*>(context->openDatabaseManager()) : nullptr;
  if (database) database->showEntryInGui(entry);
}

// The left columns are fixed: button from 4 to 36, symbol from 40 to 72, texts from 76. The amount
// takes the width it needs at the right, and the texts get what lies between.
void KvEntryWrapperCell::layoutSubviews() {
  if (!amountView_) return;
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  linkButton_->setFrame(QRectF(x + 4, y + 2, 32, h - 4));
  categorySymbolView_->setFrame(QRectF(x + 40, y + std::round((h - 32) * 0.5), 32, 32));
  const QSizeF needed = amountView_->neededSize();
  // In a row 400 wide with an amount of 80, the amount starts at 316 and the texts have 316 - 76 -
  // 4 = 236, ending 4 before it.
  const double ax = x + w - needed.width() - 4;
  amountView_->setFrame(
      QRectF(ax, y + std::round((h - needed.height()) * 0.5), needed.width(), needed.height()));
  const double tw = ax - (x + 76) - 4;
  titleLabel_->setFrame(QRectF(x + 76, y + 2, tw, 22));
  // The label draws its text 2 pt in from each side: the text's width and that padding.
  const double iw = std::ceil(infoLabel_->currentNeededSizeForWidth(tw).width()) + kLabelPadding;
  // The info line is only as wide as its text, up to the full text width, so a warning can follow
  // it. With 236 available and an info width of 150, the warning starts at 230, is 82 wide and
  // ends at 312 like the title.
  infoLabel_->setFrame(QRectF(x + 76, y + 26, std::min(iw, tw), 16));
  if (!warningLabel_->isHidden())
    warningLabel_->setFrame(QRectF(x + 76 + iw + 4, y + 26, tw - iw - 4, 16));
}

void KvEntryWrapperCell::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}
