/*
 * Builds the pane's child views once and refills them from the reader's current card. A new reader
 * and the chip-card status notification both lead to updateReaderAndCard, which turns the card's
 * raw values into label lines and purse amounts, decides which views are hidden and then calls
 * updateLayout to place them. layoutMode_ and hasPurse_ carry the outcome from the first step to
 * the second, so they have to be set before the layout runs. The views live from loadNib to
 * unloadNib, and updates that arrive outside that span return early.
 */
#include "KvOsxSmartCardDetailGuiCtrl.h"

#include "FontTable.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "KvHBCICardDDV.h"
#include "KvHelper.h"
#include "KvOsxSmartCardFBZView.h"
#include "KvOsxSmartCardGeldKarteView.h"
#include "KvOsxSmartCardUseabilityView.h"
#include "KvSmartCardController.h"
#include "KvSmartCardReader.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UprightDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <typeinfo>

namespace {

constexpr unsigned kSizable = kvp::ViewWidthSizable | kvp::ViewHeightSizable;

// An amount in hundredths as units of the currency, rounded as every amount of the program.
kvp::Decimal unitsFromHundredths(quint64 hundredths) {
  // The number becomes a Decimal before it is divided, so the hundredths survive: 2550 gives 25.5,
  // where an integer division would give 25.
  return kvp::Decimal(static_cast<unsigned long long>(hundredths))
      .dividingBy(kvp::Decimal(100), KvCNumberFormatter::standardKavaroNumberHandler());
}

// The details label: a title label whose lines are each cut at its width, instead of the whole
// text cut as one line.
class KvSmartCardInfoLabel : public KvTitleLabel {
 public:
  using KvTitleLabel::KvTitleLabel;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    if (text().isEmpty()) return;
    QPainter painter(this);
    applyViewTransform(painter);
    const QFontMetricsF metrics(font());
    QStringList lines = text().split(QLatin1Char('\n'));
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, bounds().width());
    kvp::UprightDrawing::drawText(painter, bounds(), int(Qt::AlignLeft | Qt::AlignTop),
                                  lines.join(QLatin1Char('\n')), font(),
                                  currentTextColor().systemColor());
  }
};

// Accepts ASCII 0 to 9 only, while QChar::isDigit would also take digits of other scripts. Empty
// text gives false, so callers can treat a missing value like an unreadable one.
bool allDigits(const QString& text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return !text.isEmpty();
}

}  // namespace

KvOsxSmartCardDetailGuiCtrl::KvOsxSmartCardDetailGuiCtrl(std::shared_ptr<KvSmartCardReader> reader,
                                                         ReaderLookup lookup)
    : reader_(std::move(reader)), lookup_(std::move(lookup)) {
  if (!lookup_) {
    // Compares addresses only and does not dereference `wanted`. A match returns the controller's
    // own shared pointer, so the pane shares ownership of the reader instead of keeping a bare
    // address.
    lookup_ = [](const KvSmartCardReader* wanted) -> std::shared_ptr<KvSmartCardReader> {
      if (!wanted || !KvSmartCardController::hasSharedSmartCardController()) return nullptr;
      for (const auto& known : KvSmartCardController::sharedSmartCardController().cardReaders())
        if (known.get() == wanted) return known;
      return nullptr;
    };
  }
  layoutMode_ = 0;
  // Needs reader_, which the initialiser list has already set, because loadNib ends by filling the
  // views from it. Inside a constructor the call resolves to this class's loadNib, even for a
  // derived object.
  loadNib();
  updateReaderAndCard();
  // The handler captures `this`, so it must not run once the pane is gone. After unloadNib it may
  // still run: updateReaderAndCard then returns at its first check.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvSmartCardController::kStatusChangedNotification, nullptr,
      [this](const kvp::Notification&) { updateReaderAndCard(); }, this);
}

KvOsxSmartCardDetailGuiCtrl::~KvOsxSmartCardDetailGuiCtrl() { unloadNib(); }

void KvOsxSmartCardDetailGuiCtrl::loadNib() {
  if (nibHasBeenLoaded()) return;
  auto* view = new KvView(QRectF(0, 0, 400, 300));
  view->setAutoresizingMask(kSizable);
  // A placeholder frame shared by all five views; updateLayout gives them their real places.
  const QRectF start(0, 0, 400, 300);
  auto* name = new KvTitleLabel(start);
  name->setFont(kvp::FontTable::boldSystemFont(18));
  name->setTextColor(KvColor::kavaroMainFontColor());
  name->setDrawShadow(false);
  auto* info = new KvSmartCardInfoLabel(start);
  info->setFont(kvp::FontTable::systemFont(13));
  info->setTextColor(KvColor::kavaroMainFontColor());
  info->setDrawShadow(false);
  info->setTextAlignmentVertical(1);
  auto* fbz = new KvOsxSmartCardFBZView(start);
  auto* purse = new KvOsxSmartCardGeldKarteView(start);
  auto* notUsable = new KvOsxSmartCardUseabilityView(start);
  for (QWidget* child :
       {static_cast<QWidget*>(name), static_cast<QWidget*>(info), static_cast<QWidget*>(fbz),
        static_cast<QWidget*>(purse), static_cast<QWidget*>(notUsable)})
    view->addSubview(child);
  view_ = view;
  cardNameLabel_ = name;
  infoLabel_ = info;
  fbzView_ = fbz;
  geldkarteView_ = purse;
  notUsableView_ = notUsable;
  setContentView(view);
  // Has to come before updateReaderAndCard, which does nothing while the flag is false.
  setNibHasBeenLoaded(true);
  nibDidLoad();
  updateReaderAndCard();
}

void KvOsxSmartCardDetailGuiCtrl::unloadNib() {
  if (!nibHasBeenLoaded()) return;
  // The view is taken out of its parent and released by the base class before it is deleted, so
  // neither keeps a pointer to a dead view. The QPointers then turn null by themselves, which the
  // null checks in the other methods rely on.
  removeFromSuperView();
  setContentView(nullptr);
  // The five views are children of the content view and go with it.
  delete view_.data();
  setNibHasBeenLoaded(false);
}

// Compares the reader, not its card: a card changed in the same reader reaches the pane through
// the status notification instead.
void KvOsxSmartCardDetailGuiCtrl::setReader(const std::shared_ptr<KvSmartCardReader>& reader) {
  if (reader == reader_) return;
  reader_ = reader;
  updateReaderAndCard();
}

// The reader already shown returns before the lookup. Otherwise one that the controller has
// dropped would not be found and would be replaced by null.
void KvOsxSmartCardDetailGuiCtrl::setReader(KvSmartCardReader* reader) {
  if (reader && reader_.get() == reader) return;
  setReader(lookup_ ? lookup_(reader) : std::shared_ptr<KvSmartCardReader>());
}

// Unreadable text is passed through, so the line still shows what the card holds;
// expirationDateText drops such a value instead.
QString KvOsxSmartCardDetailGuiCtrl::activationDateText(const QString& text) {
  const QDateTime date = KvCDateFormatter::standardTodayExtensionFormatter()->dateFromString(text);
  if (!date.isValid()) return text;
  return KvCDateFormatter::standardDateFormatter()->stringFromDate(date);
}

// "2512" is split into year 25 and month 12 and gives December 2025 with the month's name from
// KvHelper; "2513" gives an empty string. Two-digit years are all taken as 2000 to 2099.
QString KvOsxSmartCardDetailGuiCtrl::expirationDateText(const QString& text) {
  if (text.size() != 4 || !allDigits(text)) return QString();
  const int month = text.mid(2, 2).toInt();
  if (month < 1 || month > 12) return QString();
  const int year = 2000 + text.left(2).toInt();
  return QStringLiteral("%1 %2").arg(KvHelper::helper()->nameOfMonth(month), QString::number(year));
}

QString KvOsxSmartCardDetailGuiCtrl::cardDetailsText(const KvHBCICard& card) {
  QString text;
  if (!card.cardNumber().isEmpty())
    text += QStringLiteral("%1: %2\n").arg(kvp::tr("_CARD_NUMBER"), card.cardNumber());
  if (!card.activationDate().isEmpty())
    text += QStringLiteral("%1: %2\n")
                .arg(kvp::tr("_CARD_ACTIVATION_DATE"), activationDateText(card.activationDate()));
  const QString expiry = expirationDateText(card.expirationDate());
  if (!expiry.isEmpty())
    text += QStringLiteral("%1: %2\n").arg(kvp::tr("_CARD_EXPERATION_DATE"), expiry);
  // Nine digits fit easily into a qint64, so the conversion cannot overflow. The code is printed
  // from the parsed number, which drops leading zeros: "040" shows as 40. A code without a known
  // country still gets its line, with the number alone.
  if (allDigits(card.countryCode()) && card.countryCode().size() <= 9) {
    const qint64 code = card.countryCode().toLongLong();
    const auto country = KvCCountryManager::sharedManager().countryForHBCICode(code);
    if (country)
      text += QStringLiteral("%1: %2 (%3)\n")
                  .arg(kvp::tr("_CARD_COUNTRY_CODE"), country->name(), QString::number(code));
    else
      text += QStringLiteral("%1: %2\n").arg(kvp::tr("_CARD_COUNTRY_CODE"), QString::number(code));
  }
  // Unused CID bytes are zeros, not a currency.
  QString currency;
  for (const QChar c : card.currency())
    if (c.isPrint()) currency += c;
  // isPrint lets spaces through, so a field of blanks only turns out to be empty after trimming.
  if (!currency.trimmed().isEmpty())
    text += QStringLiteral("%1: %2\n").arg(kvp::tr("_CURRENCY"), currency.trimmed());
  return text;
}

// Sets hasPurse_ before checking the view, since updateLayout reads it to reserve room for the
// box. A null card counts as one without a purse.
void KvOsxSmartCardDetailGuiCtrl::showPurseOfCard(const KvSmartCard* card) {
  hasPurse_ = card && card->hasElectronicPurseApplication();
  if (!geldkarteView_) return;
  if (hasPurse_) {
    const auto* banking = dynamic_cast<const KvHBCICard*>(card);
    QString currency;
    // Only letters are kept here, as the code is written after each amount. A purse card that is
    // no KvHBCICard leaves the currency empty, and the amounts appear as bare numbers.
    for (const QChar c : banking ? banking->currency() : QString())
      if (c.isLetter()) currency += c;
    geldkarteView_->setCurrency(currency);
    geldkarteView_->setAmount(unitsFromHundredths(card->electronicPurseAmount()));
    geldkarteView_->setMaxAmount(unitsFromHundredths(card->electronicPurseMaxAmount()));
    geldkarteView_->setMaxTransactionAmount(
        unitsFromHundredths(card->electronicPurseMaxTransactionAmount()));
    geldkarteView_->setMaxTransactionWithoutMACAmount(
        unitsFromHundredths(card->electronicPurseMaxDebitAmountWithoutMAC()));
  }
  geldkarteView_->setHidden(!hasPurse_);
}

void KvOsxSmartCardDetailGuiCtrl::updateReaderAndCard() {
  if (!nibHasBeenLoaded() || !cardNameLabel_) return;
  if (reader_) {
    // This shared pointer keeps the card alive while the raw pointers taken from it below are in
    // use.
    const std::shared_ptr<KvSmartCard> card = reader_->smartCard();
    if (!card) {
      cardNameLabel_->setText(kvp::tr("_NO_CHIPCARD_FOUND"));
      infoLabel_->setHidden(true);
      fbzView_->setHidden(true);
      // showPurseOfCard is not called on this path, so the flag of the previous card has to be
      // cleared here.
      hasPurse_ = false;
      geldkarteView_->setHidden(true);
      notUsableView_->setHidden(true);
      layoutMode_ = 0;
    } else {
      const QString name = card->cardName();
      cardNameLabel_->setText(name.isEmpty() ? kvp::tr("_UNKNOWN_CHIPCARD") : name);
      // Runs before the banking check, so a card that is no banking card still shows its purse.
      showPurseOfCard(card.get());
      const auto* banking = dynamic_cast<const KvHBCICard*>(card.get());
      if (!banking) {
        infoLabel_->setHidden(true);
        fbzView_->setHidden(true);
        notUsableView_->setHidden(false);
        layoutMode_ = 0;
      } else {
        // typeid matches the exact class: a class derived from KvHBCICardDDV would not count and
        // would get the notice. The match is also what makes the static_cast below valid.
        const bool ddv = typeid(*banking) == typeid(KvHBCICardDDV);
        infoLabel_->setText(cardDetailsText(*banking));
        infoLabel_->setHidden(false);
        fbzView_->setFbz_count(
            ddv ? static_cast<const KvHBCICardDDV*>(banking)->fehlbedienungszaehler() : 0);
        fbzView_->setHidden(false);
        notUsableView_->setHidden(ddv);
        layoutMode_ = 1;
      }
    }
  }
  updateLayout();
}

void KvOsxSmartCardDetailGuiCtrl::updateLayout() {
  if (!view_) return;
  const QRectF b = view_->bounds();
  // The right column is 200 wide with a margin of 16. In a view 400 wide it starts at 184, where
  // the name (16 + 168) and the details (32 + 152) end.
  const double right = b.x() + b.width() - 216;
  double y = 16;
  if (layoutMode_ == 0) {
    cardNameLabel_->setTextAlignment(Qt::AlignHCenter);
    cardNameLabel_->setTextAlignmentVertical(0);
    cardNameLabel_->setFrame(b);
    cardNameLabel_->setAutoresizingMask(kSizable);
  } else {
    fbzView_->setFrame(QRectF(right, 16, 200, 80));
    // The left margin is the flexible one, so the box keeps its distance from the right edge when
    // the view is resized.
    fbzView_->setAutoresizingMask(kvp::ViewMinXMargin);
    cardNameLabel_->setTextAlignment(Qt::AlignLeft);
    cardNameLabel_->setTextAlignmentVertical(1);
    // The clamp keeps the width from going negative in a view narrower than 232.
    cardNameLabel_->setFrame(QRectF(16, 16, std::max(0.0, b.width() - 232), 32));
    cardNameLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
    infoLabel_->setTextAlignment(Qt::AlignLeft);
    infoLabel_->setFrame(
        QRectF(32, 64, std::max(0.0, b.width() - 248), std::max(0.0, b.height() - 64)));
    infoLabel_->setAutoresizingMask(kSizable);
    // Past the counter box and a gap: 16 + 80 + 16. In mode 0 that box is hidden and the column
    // starts at 16.
    y = 112;
  }
  if (hasPurse_) {
    geldkarteView_->setFrame(QRectF(right, y, 200, 128));
    geldkarteView_->setAutoresizingMask(kvp::ViewMinXMargin);
    y += 144;
  }
  // The notice comes last in the column, at 112 below the counter box alone or at 256 with the
  // purse's 128 + 16 added. It is placed even while hidden.
  notUsableView_->setFrame(QRectF(right, y, 200, notUsableView_->neededHeightForWidth(200)));
  notUsableView_->setAutoresizingMask(kvp::ViewMinXMargin);
}
