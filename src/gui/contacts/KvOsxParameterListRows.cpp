// The address and bank-account rows of the property lists, with the live IBAN and BIC checks.
#include <QtCore/QRegularExpression>
#include <QtCore/QVariantAnimation>

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "KvButton.h"
#include "KvCContactManager.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCCountryManagerKvCountryMenu.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvContactFieldEditability.h"
#include "KvBICChecker.h"
#include "KvIBANChecker.h"
#include "KvImage.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxParameterList.h"
#include "KvOsxParameterListPopUpButton.h"
#include "KvOsxTextFieldHover.h"
#include "KvPopover.h"
#include "KvTransactionListOnlineServices.h"
#include "KvView.h"
#include "FontTable.h"
#include "Localization.h"

namespace {

// Gives -1 only for a null object. An object that was never tagged reads as row 0, because an
// absent property converts to 0, so a control has to pass through setRowTag() before its action
// can find the right row.
int rowTagOf(const QObject* object) { return object ? object->property("kvRowTag").toInt() : -1; }

// A KvButton gets the number as its own tag as well, but rowTagOf() reads the dynamic property,
// which works for text fields and pop-ups alike.
void setRowTag(QObject* object, int tag) {
  if (auto* button = dynamic_cast<KvButton*>(object)) button->setTag(tag);
  if (object) object->setProperty("kvRowTag", tag);
}

// An open editor goes before the field, so that the live checks judge the text as it stands while
// the user types.
QString currentText(const KvTextField& field) {
  if (KvOsxFieldEditor* editor = field.currentEditor()) return editor->text();
  return field.text();
}

// Moves a view's frame from one rectangle to another over `ms`, then calls `done`.
void animateFrame(QWidget* view, const QRectF& from, const QRectF& to, int ms,
                  std::function<void()> done = {}) {
  auto* v = kvp::ViewInterface::viewOf(view);
  // Without a view interface nothing is animated and `done` is not called, so a caller must not
  // rely on `done` for a widget of another kind.
  if (!v) return;
  auto* animation = new QVariantAnimation(view);
  animation->setDuration(ms);
  animation->setEasingCurve(QEasingCurve::InQuad);
  animation->setStartValue(from);
  animation->setEndValue(to);
  // The animation is a child of the view and the view is also the context of both connections, so
  // when the view is destroyed midway the animation ends with it and `done` does not run.
  QPointer<QWidget> guard(view);
  QObject::connect(animation, &QVariantAnimation::valueChanged, view,
                   [guard](const QVariant& value) {
                     if (auto* target = kvp::ViewInterface::viewOf(guard.data()))
                       target->setFrame(value.toRectF());
                   });
  // The exact end frame is set before `done` is called, since `done` may delete the view, as
  // hideWarningSign() does with its sign.
  QObject::connect(animation, &QAbstractAnimation::finished, view, [guard, to, done] {
    if (auto* target = kvp::ViewInterface::viewOf(guard.data())) target->setFrame(to);
    if (done) done();
  });
  // The start frame is set before the animation starts, so the view does not stand in its old
  // place until the first step.
  v->setFrame(from);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Always returns a filled optional. A negative tag, the menu's entry for no country, and a code
// the manager does not know both give an empty KvCContactCountry; that differs from std::nullopt,
// which the text edits pass when they do not concern the country.
std::optional<KvCContactCountry> countryOfTag(qint64 tag) {
  if (tag < 0) return KvCContactCountry{};
  std::shared_ptr<KvCCountry> country = KvCCountryManager::sharedManager().countryForHBCICode(tag);
  if (!country) return KvCContactCountry{};
  return KvCContactCountry{country->iso_code(), country->hbci_code()};
}

// The country a bank account takes from a typed IBAN: the IBAN's own, while the account has
// no IBAN yet and still the country it was given by default (none, or the user's locale's);
// none when the IBAN names no known country or the country was chosen.
std::optional<KvCContactCountry> countryFollowingIBAN(const KvCDAccountRelationship& relation,
                                                      const QString& iban) {
  // This reads the stored IBAN, not the typed one, so the function has to be asked before the new
  // IBAN is written; afterwards it would return none for every filled account.
  if (!relation.iban().trimmed().isEmpty()) return std::nullopt;
  const std::shared_ptr<KvCCountry> standard = KvCCountryManager::standardCountry();
  // A country of 0 or less counts as not set. Without a standard country, any country that is set
  // counts as chosen and stays.
  if (relation.country() > 0 && (!standard || relation.country() != standard->hbci_code()))
    return std::nullopt;
  const std::optional<qint64> code = KvCDAccountRelationship::hbciCountryOfIBAN(iban);
  if (!code) return std::nullopt;
  const std::shared_ptr<KvCCountry> country =
      KvCCountryManager::sharedManager().countryForHBCICode(*code);
  if (!country) return std::nullopt;
  return KvCContactCountry{country->iso_code(), country->hbci_code()};
}

// The bank code and the account number inside a German IBAN, once its check digits hold; none
// for any other text. Blanks and lower case, as typed, do not matter.
std::optional<std::pair<QString, QString>> germanNumbersOfIBAN(const QString& iban) {
  // Blanks are filtered and letters raised before the checks, because the validity test, the
  // country comparison and both extractions all work on this one cleaned text.
  const QString clean = KvIBANChecker::filteredString(iban).toUpper();
  if (!KvIBANChecker::isValidIBAN(clean) ||
      KvIBANChecker::ibanCountryStringFromIBAN(clean) != QLatin1String("DE"))
    return std::nullopt;
  return std::pair(KvIBANChecker::bankIDFromIBAN(clean), KvIBANChecker::accountIDFromIBAN(clean));
}

// Whether two account numbers are one: equal but for leading zeros.
bool sameAccountNumber(const QString& a, const QString& b) {
  // Both sides are copied first because remove() changes its string in place. "0001234" and "1234"
  // both become "1234" and match; "000" becomes empty and so matches an empty number.
  static const QRegularExpression leadingZeros(QStringLiteral("^0+"));
  return QString(a).remove(leadingZeros) == QString(b).remove(leadingZeros);
}

}  // namespace

// Shrinks the font just enough for the number to fit. Each call starts again from the full size,
// so a shorter number or a wider field gets its normal size back. The field's frame and text must
// be set before the call, as both are measured here.
void KvOsxParameterList::fitNumberFieldFont(KvOsxTextFieldHover* field) {
  QFont font = field->font();
  font.setPointSizeF(kValueFontSize);
  const QString text = field->text();
  // The room the field's cell gives its text, with a point to spare for rounding.
  const double room = field->frame().width() - 5;
  // The width is measured at the full size and scaled in proportion: a field 100 wide has room for
  // 95, so a number needing 190 gets half the normal size, but never less than
  // kLeastNumberFontSize.
  const double needed = QFontMetricsF(font).horizontalAdvance(text);
  if (!text.isEmpty() && room > 0 && needed > room)
    font.setPointSizeF(std::max(kLeastNumberFontSize, kValueFontSize * room / needed));
  if (font != field->font()) field->setFont(font);
}

KvLabel* KvOsxParameterList::createLabelWithFrame(const QRectF& frame) {
  auto* label = new KvLabel(frame);
  label->setTextColor(KvColor::kavaroContactLabelFontColor());
  label->setFont(kvp::FontTable::systemFont(8));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Offers a transfer only outside edit mode and only for a complete pair: bank code with account
// number, or IBAN with BIC. An IBAN with just an account number does not count. The online
// services are asked last, once the account itself qualifies.
bool KvOsxParameterList::transferLineShown(KvCDAccountRelationship* r) const {
  if (isEditMode_ || !r) return false;
  const bool account = (!r->bank_id().isEmpty() && !r->account_id().isEmpty()) ||
                       (!r->iban().isEmpty() && !r->bic().isEmpty());
  return account && KvTransactionListOnlineServices::installed()->transferGuiAvailable();
}

// Lays out one address from the line at `y` downwards and leaves `y` below the last line shown.
// `order` collects the shown views from top to bottom. The controls are built at the first layout,
// kept in the row under their keys and only refilled later. The item must be a KvCDAddress.
void KvOsxParameterList::layoutAddressRow(int row, kvp::ManagedObject* item, double& y,
                                          QList<QWidget*>& order) {
  auto* address = dynamic_cast<KvCDAddress*>(item);
  Row& controls = additionalGuiElements_[row];
  // The lines start at 118, which leaves 2 points free at the right edge; rounding down keeps the
  // width whole.
  const double W = std::floor(scrollContentView_->frame().width() - 120);
  KvOsxTextFieldHover* street = usedDataGuiObjects_[row];
  // A hidden view takes no height and does not enter `order`, so the next line moves up. From y =
  // 40 with only street and city filled, outside edit mode, the street stands at 40, the city at
  // 58, and `y` ends at 76.
  auto line = [&](QWidget* view, bool shown) {
    view->setHidden(!shown);
    if (!shown) return;
    if (auto* v = kvp::ViewInterface::viewOf(view)) v->setFrame(QRectF(118, y, W, 18));
    order << view;
    y += 18;
  };
  line(street, isEditMode_ || !address->street().isEmpty());
  struct Field {
    const char* key;
    const char* placeholder;
    QString value;
  };
  const Field fields[] = {{"zip", "_CONTACT_ADDRESS_ZIP", address->zip()},
                          {"city", "_CONTACT_ADDRESS_CITY", address->city()},
                          {"state", "_CONTACT_ADDRESS_STATE", address->state()}};
  for (const Field& f : fields) {
    // The key is held as a string of its own because the action below copies it and runs long
    // after this loop has ended.
    const QString key = QLatin1String(f.key);
    auto* field = dynamic_cast<KvOsxTextFieldHover*>(controls.controls.value(key).data());
    if (!field) {
      field = createTextFieldWithFrame(QRectF(118, y, W, 18));
      field->setPlaceholder(kvp::tr(f.placeholder));
      field->setTargetAction(this,
                             [this, key](KvTextField& t) { changeAddressFieldAction(t, key); });
      scrollContentView_->addSubview(field);
      controls.controls.insert(key, field);
    }
    // The tag is renewed at each layout, also for reused fields, because the actions find their
    // item through the tag and not through a captured row number.
    setRowTag(field, row);
    field->setEditable(isEditMode_);
    field->setStringValue(f.value);
    line(field, isEditMode_ || !f.value.isEmpty());
  }
  auto* country = dynamic_cast<KvOsxParameterListPopUpButton*>(
      controls.controls.value(QStringLiteral("country")).data());
  if (!country) {
    country = createPopUpButtonWithFrame(QRectF(118, y, W, 18));
    country->setDisplayMode(1);
    country->setMenu(
        KvCCountryManagerKvCountryMenu::countriesMenu(KvCCountryManager::sharedManager()));
    country->setSelectionAction(
        [this](KvOsxParameterListPopUpButton& p) { changeCountryAction(p); });
    scrollContentView_->addSubview(country);
    controls.controls.insert(QStringLiteral("country"), country);
  }
  setRowTag(country, row);
  std::shared_ptr<KvCCountry> known =
      KvCCountryManager::sharedManager().countryForIsoCode(address->country());
  // The entry with tag -1 is chosen both when the country is unknown and when the menu has no
  // entry for a known one. Without this fallback a reused pop-up would go on showing its previous
  // selection.
  if (!known || !country->selectItemWithTag(known->hbci_code())) country->selectItemWithTag(-1);
  country->setEnabled(isEditMode_);
  country->setIsEditMode(isEditMode_);
  line(country, isEditMode_ || known);
}

// Lays out one bank account in the order account number, bank code, IBAN, BIC, bank name, country
// and transfer button, with `y` and `order` handled as in layoutAddressRow(). The IBAN and BIC
// lines are checked as soon as they are placed. The item must be a KvCDAccountRelationship.
void KvOsxParameterList::layoutAccountRow(int row, kvp::ManagedObject* item, double& y,
                                          QList<QWidget*>& order) {
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(item);
  Row& controls = additionalGuiElements_[row];
  const double W = std::floor(scrollContentView_->frame().width() - 120);
  // The captions are as wide as the widest of them needs (at least 30 points), so that none is
  // cut in a language or a face with longer ones; the number fields start after them.
  const char* const captionTexts[] = {"_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_ACCOUNT_ID",
                                      "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BANK_ID",
                                      "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_IBAN",
                                      "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BIC"};
  // The font has to be the one createLabelWithFrame() sets, or the measured widths would not match
  // the captions drawn.
  const QFontMetricsF captionMetrics(kvp::FontTable::systemFont(8));
  double captionWidth = 30;
  for (const char* text : captionTexts)
    captionWidth =
        std::max(captionWidth, std::ceil(captionMetrics.horizontalAdvance(kvp::tr(text)) + 2));
  // At the least width of 30 the fields start at 118 + 30 + 5 = 153. A widest caption of 41.3
  // points gives 44 after adding 2 and rounding up, and the fields then start at 167.
  const double fieldX = 118 + captionWidth + 5;
  // Builds the caption at the first layout and returns the same label afterwards. Its text is set
  // only then; numberLine() places it anew each time.
  auto caption = [&](const QString& key, const char* text) {
    auto* label = dynamic_cast<KvLabel*>(controls.controls.value(key).data());
    if (!label) {
      label = createLabelWithFrame(QRectF(118, y + 4, captionWidth, 10));
      label->setText(kvp::tr(text));
      scrollContentView_->addSubview(label);
      controls.controls.insert(key, label);
    }
    return label;
  };
  // A number line: caption in front, the field narrower; a marked field keeps its short frame.
  // A number is shown whole: where the field is too narrow for it, its face gets smaller.
  auto numberLine = [&](KvOsxTextFieldHover* field, KvLabel* label, bool shown,
                        const QString& warningKey) {
    field->setHidden(!shown);
    label->setHidden(!shown);
    if (!shown) return;
    label->setFrame(QRectF(118, y + 4, captionWidth, 10));
    QWidget* sign = warningKey.isEmpty() ? nullptr : controls.controls.value(warningKey).data();
    if (sign) {
      // Only the vertical place changes here. The widths of the field and its sign were fixed
      // together when the sign appeared, and the full width would push the field under the sign.
      const QRectF f = field->frame();
      field->setFrame(QRectF(f.x(), y, f.width(), 18));
      auto* signView = kvp::ViewInterface::viewOf(sign);
      signView->setFrame(
          QRectF(signView->frame().x(), y, signView->frame().width(), signView->frame().height()));
    } else {
      field->setFrame(QRectF(fieldX, y, W - (fieldX - 118), 18));
    }
    // This follows the frame, because the font is fitted to the width the field has just been
    // given.
    fitNumberFieldFont(field);
    order << field;
    y += 18;
  };
  KvOsxTextFieldHover* accountField = usedDataGuiObjects_[row];
  numberLine(accountField,
             caption(QStringLiteral("accountIDLabel"),
                     "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_ACCOUNT_ID"),
             isEditMode_ || !relation->account_id().isEmpty(), QString());
  struct Field {
    const char* key;
    const char* placeholder;
    const char* caption;
    const char* captionText;
    QString value;
  };
  const Field fields[] = {
      {"bankID", "_CONTACT_ACCOUNT_RELATIONSHIP_BANK_ID", "bankIDLabel",
       "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BANK_ID", relation->bank_id()},
      {"iban", "_CONTACT_ACCOUNT_RELATIONSHIP_IBAN", "ibanLabel",
       "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_IBAN", relation->iban()},
      {"bic", "_CONTACT_ACCOUNT_RELATIONSHIP_BIC", "bicLabel",
       "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BIC", relation->bic()},
  };
  for (const Field& f : fields) {
    const QString key = QLatin1String(f.key);
    auto* field = dynamic_cast<KvOsxTextFieldHover*>(controls.controls.value(key).data());
    if (!field) {
      field = createTextFieldWithFrame(QRectF(153, y, W - 35, 18));
      field->setPlaceholder(kvp::tr(f.placeholder));
      // The control is stored under "bankID", but the edit method compares with "bank_id"; for
      // IBAN and BIC the control key and the attribute are the same word.
      const QString attribute = key == QLatin1String("bankID") ? QStringLiteral("bank_id") : key;
      field->setTargetAction(this, [this, attribute](KvTextField& t) {
        changeAccountRelationshipFieldAction(t, attribute);
      });
      // Only IBAN and BIC report each change to controlTextDidChange(), since only they have a
      // live check. The bank code is handled when its edit action fires.
      if (key != QLatin1String("bankID")) field->setDelegate(this);
      field->setObjectName(key == QLatin1String("iban")  ? QStringLiteral("IBAN")
                           : key == QLatin1String("bic") ? QStringLiteral("BIC")
                                                         : QString());
      scrollContentView_->addSubview(field);
      controls.controls.insert(key, field);
    }
    setRowTag(field, row);
    field->setEditable(isEditMode_);
    // A field being edited keeps its typed text. A layout in the middle of typing would otherwise
    // put the stored value back over it.
    if (!field->isEditing()) field->setStringValue(f.value);
    const bool shown = isEditMode_ || !f.value.isEmpty();
    const QString warningKey = key == QLatin1String("iban")  ? QStringLiteral("ibanWarningButton")
                               : key == QLatin1String("bic") ? QStringLiteral("bicWarningButton")
                                                             : QString();
    numberLine(field, caption(QLatin1String(f.caption), f.captionText), shown, warningKey);
    if (!warningKey.isEmpty()) {
      // The check comes after numberLine(), because a new sign takes its height and vertical place
      // from the field's frame. A line that is not shown loses its sign and its stored error, so
      // no sign is left standing over the lines that move up.
      if (shown)
        checkFieldOfRow(row, key, relation, false);
      else
        removeWarningView(row, warningKey);
    }
  }
  auto* bankName = dynamic_cast<KvOsxTextFieldHover*>(
      controls.controls.value(QStringLiteral("bank_name")).data());
  if (!bankName) {
    bankName = createTextFieldWithFrame(QRectF(118, y, W, 18));
    bankName->setPlaceholder(kvp::tr("_CONTACT_ACCOUNT_RELATIONSHIP_BANK_NAME"));
    bankName->setTargetAction(this, [this](KvTextField& t) {
      changeAccountRelationshipFieldAction(t, QStringLiteral("bank_name"));
    });
    scrollContentView_->addSubview(bankName);
    controls.controls.insert(QStringLiteral("bank_name"), bankName);
  }
  setRowTag(bankName, row);
  bankName->setEditable(isEditMode_);
  bankName->setStringValue(relation->bank_name());
  const bool nameShown = isEditMode_ || !relation->bank_name().isEmpty();
  bankName->setHidden(!nameShown);
  if (nameShown) {
    bankName->setFrame(QRectF(118, y, W, 18));
    order << bankName;
    y += 18;
  }
  auto* country = dynamic_cast<KvOsxParameterListPopUpButton*>(
      controls.controls.value(QStringLiteral("country")).data());
  if (!country) {
    country = createPopUpButtonWithFrame(QRectF(118, y, W, 18));
    country->setDisplayMode(1);
    country->setMenu(
        KvCCountryManagerKvCountryMenu::countriesMenu(KvCCountryManager::sharedManager()));
    country->setSelectionAction(
        [this](KvOsxParameterListPopUpButton& p) { changeCountryAction(p); });
    scrollContentView_->addSubview(country);
    controls.controls.insert(QStringLiteral("country"), country);
  }
  setRowTag(country, row);
  // An account stores its country as a numeric HBCI code, while an address stores the ISO code;
  // the menu's tags are HBCI codes in both cases.
  std::shared_ptr<KvCCountry> known =
      KvCCountryManager::sharedManager().countryForHBCICode(relation->country());
  if (!known || !country->selectItemWithTag(known->hbci_code())) country->selectItemWithTag(-1);
  country->setEnabled(isEditMode_);
  country->setIsEditMode(isEditMode_);
  const bool countryShown = isEditMode_ || known;
  country->setHidden(!countryShown);
  if (countryShown) {
    country->setFrame(QRectF(118, y, W, 18));
    order << country;
    y += 18;
  }
  auto* transfer =
      dynamic_cast<KvButton*>(controls.controls.value(QStringLiteral("transfer_button")).data());
  const bool transferShown = transferLineShown(relation);
  // The button is built the first time a transfer can be offered. After that it stays in the row
  // and is only hidden, for example while the list is in edit mode.
  if (!transfer && transferShown) {
    transfer = new KvButton(QRectF(118, y, W, 18));
    transfer->setAutoresizingMask(kvp::ViewWidthSizable);
    transfer->setText(kvp::tr("_CONTACT_ACCOUNT_RELATIONSHIP_START_TRANSFER_TO_ACCOUNT"));
    transfer->setTitle_short(
        kvp::tr("_CONTACT_ACCOUNT_RELATIONSHIP_START_TRANSFER_TO_ACCOUNT_SHORT"));
    transfer->setFont(kvp::FontTable::systemFont(10));
    // The closure is stored in the button itself, so it holds a guarded pointer. The row is read
    // from the tag at the click, which follows a later change of the row's number.
    QPointer<KvButton> guard(transfer);
    transfer->setActionForTarget(QStringLiteral("showTransferGuiAction:"), this,
                                 [this, guard](const QVariant&) {
                                   if (guard) showTransferGuiAction(rowTagOf(guard));
                                 });
    scrollContentView_->addSubview(transfer);
    controls.controls.insert(QStringLiteral("transfer_button"), transfer);
  }
  if (transfer) {
    setRowTag(transfer, row);
    transfer->setHidden(!transferShown);
    if (transferShown) {
      transfer->setFrame(QRectF(118, y, W, 18));
      order << transfer;
      y += 18;
    }
  }
  // A relation without any value reads as nothing outside edit mode.
  if (!isEditMode_ && itemIsEmpty(relation) && !known) usedPopUpButtons_[row]->hide();
}

// ---- Edits ------------------------------------------------------------------------------------

void KvOsxParameterList::changeAddressFieldAction(KvTextField& field, const QString& key) {
  // The action does nothing without a manager, or when the tagged row no longer holds an address.
  auto* address = dynamic_cast<KvCDAddress*>(itemAt(rowTagOf(&field)));
  if (!manager_ || !address) return;
  const QString text = field.text();
  // "state" is the fallback, so a new key needs its own branch here and its own argument in the
  // call below.
  const QString stored = key == QLatin1String("street") ? address->street()
                         : key == QLatin1String("zip")  ? address->zip()
                         : key == QLatin1String("city") ? address->city()
                                                        : address->state();
  // Leaving a field without changing it ends here, so no change reaches the manager.
  if (text == stored) return;
  const QString none;
  // Only the edited attribute carries text; the others get a null string and the country
  // std::nullopt. The arguments run street, city, state, zip, which is not the order of the fields
  // on screen, and as all are strings the compiler would not notice a swap.
  manager_->changeAddressWithStreetCityStateZipCountryType(
      address, key == QLatin1String("street") ? text : none,
      key == QLatin1String("city") ? text : none, key == QLatin1String("state") ? text : none,
      key == QLatin1String("zip") ? text : none, std::nullopt, none);
}

// Stores one edited account attribute; an IBAN may bring the country, the bank code and the
// account number along. All of it goes to the manager in a single call, and everything the new
// values depend on is read from the relation before that call.
void KvOsxParameterList::changeAccountRelationshipFieldAction(KvTextField& field,
                                                              const QString& key) {
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(itemAt(rowTagOf(&field)));
  if (!manager_ || !relation) return;
  const QString text = field.text();
  const QString stored = key == QLatin1String("bank_id")      ? relation->bank_id()
                         : key == QLatin1String("account_id") ? relation->account_id()
                         : key == QLatin1String("bank_name")  ? relation->bank_name()
                         : key == QLatin1String("bic")        ? relation->bic()
                                                              : relation->iban();
  // An unchanged text ends here, so leaving an IBAN field untouched does not fill in the numbers
  // again.
  if (text == stored) return;
  const QString none;
  auto pick = [&](const char* name) { return key == QLatin1String(name) ? text : none; };
  // Only an IBAN edit can set the country. For the other attributes it stays std::nullopt.
  const std::optional<KvCContactCountry> country =
      key == QLatin1String("iban") ? countryFollowingIBAN(*relation, text) : std::nullopt;
  QString bankID = pick("bank_id"), accountID = pick("account_id");
  // A German IBAN holds the bank code and the account number: they fill the account's fields
  // where these are empty or still hold what the former IBAN gave; numbers the user typed
  // otherwise stay, and the IBAN's check marks the disagreement.
  if (key == QLatin1String("iban")) {
    // For text that is not a valid German IBAN, both numbers keep their null strings from above,
    // so the account's own numbers are not touched.
    if (const auto numbers = germanNumbersOfIBAN(text)) {
      // The former IBAN shows where a stored number came from. If it held bank code 10000000 and
      // the field still does, a new IBAN with 20000000 replaces it; a field holding 30000000
      // stays. The two numbers are decided separately, and the account number is compared without
      // leading zeros.
      const auto former = germanNumbersOfIBAN(relation->iban());
      if (relation->bank_id_clean().isEmpty() ||
          (former && relation->bank_id_clean() == former->first))
        bankID = numbers->first;
      if (relation->account_id_clean().isEmpty() ||
          (former && sameAccountNumber(relation->account_id_clean(), former->second)))
        accountID = numbers->second;
    }
  }
  manager_->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
      relation, bankID, accountID, pick("bank_name"), pick("bic"), pick("iban"), country, none);
}

// Serves the country pop-ups of both row kinds; the type of the tagged item decides which manager
// method is called. Choosing the entry for no country passes an empty country, not std::nullopt,
// so it counts as a choice.
void KvOsxParameterList::changeCountryAction(KvOsxParameterListPopUpButton& popUp) {
  kvp::ManagedObject* item = itemAt(rowTagOf(&popUp));
  KvMenuItem* selected = popUp.selectedItem();
  if (!manager_ || !item || !selected) return;
  const std::optional<KvCContactCountry> country = countryOfTag(selected->tag());
  const QString none;
  if (auto* address = dynamic_cast<KvCDAddress*>(item)) {
    manager_->changeAddressWithStreetCityStateZipCountryType(address, none, none, none, none,
                                                             country, none);
  } else if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(item)) {
    // Editing ends before the country is written, so anything stored by ending it comes first and
    // the country chosen here comes last. The focus then goes to the pop-up, as the field that had
    // it is no longer being edited.
    kvEndEditingInWindow(this);
    manager_->changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        relation, none, none, none, none, none, country, none);
    popUp.setFocus();
  }
}

// Takes the row number, not the relation, so the account is looked up at the time of the click; a
// row that holds no account is ignored.
void KvOsxParameterList::showTransferGuiAction(int index) {
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(itemAt(index));
  if (!manager_ || !relation) return;
  KvTransactionListOnlineServices::installed()->showTransferGuiForAccountRelation(
      manager_->openDatabaseManager(), relation);
}

// ---- IBAN and BIC checks ----------------------------------------------------------------------

void KvOsxParameterList::controlTextDidChange(KvTextField& field) {
  // Text can change while no rows are laid out; then there is nothing to check.
  if (additionalGuiElements_.isEmpty()) return;
  const int row = rowTagOf(&field);
  if (row < 0 || row >= additionalGuiElements_.size()) return;
  const Row& controls = additionalGuiElements_[row];
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(itemAt(row));
  // The field is recognised by comparing it with the row's stored controls, so a change in any
  // other field falls through without a check. The last argument is true because the user is
  // typing, which animates the sign.
  if (controls.controls.value(QStringLiteral("iban")) == &field)
    checkFieldOfRow(row, QStringLiteral("iban"), relation, true);
  else if (controls.controls.value(QStringLiteral("bic")) == &field)
    checkFieldOfRow(row, QStringLiteral("bic"), relation, true);
}

// Checks one IBAN or BIC and brings the warning sign and the stored error in line with the result.
// Layout calls it with `animated` false, typing with true. The flag therefore also tells the check
// that the text is not stored yet, and only then can the country the IBAN would bring count.
void KvOsxParameterList::checkFieldOfRow(int row, const QString& key,
                                         KvCDAccountRelationship* relation, bool animated) {
  if (row < 0 || row >= additionalGuiElements_.size()) return;
  auto* field = dynamic_cast<KvTextField*>(additionalGuiElements_[row].controls.value(key).data());
  if (!field) return;
  const bool iban = key == QLatin1String("iban");
  const QString text = currentText(*field);
  KvErrorPtr error;
  bool valid;
  // While an IBAN is typed, an account whose country it will set is checked in that country.
  if (relation)
    valid = iban ? relation->isIBANValidForThisAccountRelationError(
                       text, &error, animated && countryFollowingIBAN(*relation, text))
                 : relation->isBICValidForThisAccountRelationError(text, &error);
  else
    valid = iban ? KvIBANChecker::isValidIBAN(text) : KvBICChecker::isValidBIC(text);
  const QString signKey =
      iban ? QStringLiteral("ibanWarningButton") : QStringLiteral("bicWarningButton");
  const QString errorKey = iban ? QStringLiteral("ibanError") : QStringLiteral("bicError");
  Row& controls = additionalGuiElements_[row];
  // An empty field counts as correct, so a new account shows no signs. Because the sign's presence
  // is tested first, repeated checks with the same result neither add a second sign nor start the
  // animation again.
  if (text.isEmpty() || valid) {
    if (controls.controls.value(signKey)) hideWarningSign(row, key, animated);
    controls.errors.remove(errorKey);
    return;
  }
  if (!controls.controls.value(signKey)) showWarningSign(row, key, animated);
  // The error is renewed at each failed check, as the reason may change while the sign stays. A
  // failure without an error, as in the general checks used when there is no relation, removes the
  // old one, so no outdated explanation is shown.
  if (error)
    controls.errors.insert(errorKey, error);
  else
    controls.errors.remove(errorKey);
}

// Gives the horizontal room shared by a field and its sign; y is 0, and callers use their field's
// own y. For a line width of 300 this is 153 to 418 beside a caption and 118 to 418 without one,
// so the right edge is the same.
QRectF KvOsxParameterList::rectForTextFieldWithWarning(const KvTextField& field) const {
  const double Wc = std::floor(scrollContentView_->frame().width() - 120);
  if (!currentText(field).isEmpty() || isEditMode_) return QRectF(153, 0, Wc - 35, 18);
  return QRectF(118, 0, Wc, 18);
}

// The size is only provisional, since showWarningSign() sets the final frame. The flexible left
// margin keeps the sign at the right edge when its parent grows wider.
KvButton* KvOsxParameterList::warningButton() {
  auto* sign = new KvButton(QRectF(0, 0, 20, 20));
  sign->setDrawsBackground(false);
  sign->setButtonStyle(5);
  sign->setImage(KvImage::imageNamed(QStringLiteral("sign_warning")));
  sign->setAutoresizingMask(kvp::ViewMinXMargin);
  return sign;
}

// Adds a sign to a field that has none; checkFieldOfRow() makes sure of that. A second sign under
// the same key would replace the first in the row's table, while the first stayed on screen with
// nothing left to remove it.
void KvOsxParameterList::showWarningSign(int row, const QString& key, bool animated) {
  Row& controls = additionalGuiElements_[row];
  auto* field = dynamic_cast<KvTextField*>(controls.controls.value(key).data());
  if (!field) return;
  const bool iban = key == QLatin1String("iban");
  const QString signKey =
      iban ? QStringLiteral("ibanWarningButton") : QStringLiteral("bicWarningButton");
  KvButton* sign = warningButton();
  QPointer<KvButton> guard(sign);
  sign->setActionForTarget(
      iban ? QStringLiteral("showIBANError:") : QStringLiteral("showBICError:"), this,
      [this, guard, key](const QVariant&) {
        // The click reads the row from the sign's tag and the error from that row, so it shows the
        // result of the latest check, not the one that brought the sign up.
        if (guard) showErrorOfRow(rowTagOf(guard), key);
      });
  setRowTag(sign, row);
  if (QWidget* parent = field->parentWidget()) {
    if (auto* view = dynamic_cast<KvView*>(parent))
      view->addSubview(sign);
    else
      sign->setParent(parent);
  }
  controls.controls.insert(signKey, sign);
  const QRectF R = rectForTextFieldWithWarning(*field);
  const double y = field->frame().y(), h = field->frame().height();
  // The sign is a square as high as the field, at the right end, with a gap of 5. For a room of
  // 153 to 418 and a height of 18, the sign stands at 400 and the field is 265 - 5 - 18 = 242
  // wide, ending at 395.
  const QRectF signEnd(R.x() + R.width() - h, y, h, h);
  const QRectF fieldEnd(R.x(), y, R.width() - 5 - h, 18);
  // A Qt child widget added to a parent that is already visible stays hidden until it is shown.
  sign->show();
  if (!animated) {
    sign->setFrame(signEnd);
    field->setFrame(fieldEnd);
    return;
  }
  // The sign grows out of its own centre: an end frame at x = 400 and y = 40 with sides of 18
  // starts as an empty rectangle at (409, 49).
  const QRectF signStart(std::round(signEnd.center().x()), std::round(signEnd.center().y()), 0, 0);
  animateFrame(sign, signStart, signEnd, 100);
  animateFrame(field, QRectF(R.x(), y, R.width(), 18), fieldEnd, 100);
}

// Takes the sign away and gives its room back to the field. The stored error is not touched here;
// checkFieldOfRow() removes it right after the call.
void KvOsxParameterList::hideWarningSign(int row, const QString& key, bool animated) {
  Row& controls = additionalGuiElements_[row];
  auto* field = dynamic_cast<KvTextField*>(controls.controls.value(key).data());
  const QString signKey = key == QLatin1String("iban") ? QStringLiteral("ibanWarningButton")
                                                       : QStringLiteral("bicWarningButton");
  auto* sign = dynamic_cast<KvButton*>(controls.controls.value(signKey).data());
  if (!field || !sign) return;
  const QRectF R = rectForTextFieldWithWarning(*field);
  const double y = field->frame().y(), h = field->frame().height();
  const QRectF fieldEnd(R.x(), y, R.width(), 18);
  // The sign leaves the row at once, so a second check finds none; its picture shrinks away.
  controls.controls.remove(signKey);
  if (!animated) {
    delete sign;
    field->setFrame(fieldEnd);
    return;
  }
  // From here on the sign is reachable only through the animation, which deletes it at the end. If
  // the sign's parent goes first, the guard is null.
  const QRectF signEnd(std::round(sign->frame().x() + h / 2), std::round(y + h / 2), 0, 0);
  QPointer<KvButton> guard(sign);
  animateFrame(sign, sign->frame(), signEnd, 100, [guard] { delete guard.data(); });
  animateFrame(field, field->frame(), fieldEnd, 100);
}

// Drops a sign and its error at once, without animation. The field's width is not restored here:
// the next layout finds no sign and gives the field its full frame. A missing sign does no harm,
// as deleting a null pointer has no effect.
void KvOsxParameterList::removeWarningView(int row, const QString& signKey) {
  if (row < 0 || row >= additionalGuiElements_.size()) return;
  Row& controls = additionalGuiElements_[row];
  delete controls.controls.take(signKey).data();
  controls.errors.remove(signKey == QLatin1String("ibanWarningButton")
                             ? QStringLiteral("ibanError")
                             : QStringLiteral("bicError"));
}

void KvOsxParameterList::removeAllWarningSigns() {
  for (int row = 0; row < additionalGuiElements_.size(); ++row) {
    removeWarningView(row, QStringLiteral("ibanWarningButton"));
    removeWarningView(row, QStringLiteral("bicWarningButton"));
  }
}

void KvOsxParameterList::showErrorOfRow(int row, const QString& key) {
  if (additionalGuiElements_.isEmpty()) return;
  if (popover_) {
    // The sign's second click closes the explanation; it never opens a second one.
    closePopover();
    return;
  }
  if (row < 0 || row >= additionalGuiElements_.size()) return;
  const bool iban = key == QLatin1String("iban");
  const KvErrorPtr error = additionalGuiElements_[row].errors.value(
      iban ? QStringLiteral("ibanError") : QStringLiteral("bicError"));
  QWidget* sign =
      additionalGuiElements_[row]
          .controls
          .value(iban ? QStringLiteral("ibanWarningButton") : QStringLiteral("bicWarningButton"))
          .data();
  // A sign can stand without an explanation when the check gave no error; a click on it then does
  // nothing.
  if (!error || error->title().isEmpty() || !sign) return;
  auto* label = new KvLabel(QRectF(0, 0, 320, 20));
  label->setText(error->title());
  label->setLineBreakMode(0);
  // The text is measured for a width of at most 320 and the view is built around the result with 8
  // points on each side. A need of 250 by 31.2 gives a label of 250 by 32 in a view of 266 by 48.
  const QSizeF needed = label->currentNeededSizeForWidth(320);
  label->setFrame(QRectF(8, 8, needed.width(), std::ceil(needed.height())));
  auto* view = new KvView(QRectF(0, 0, label->frame().width() + 16, label->frame().height() + 16));
  view->addSubview(label);
  popover_ = std::make_shared<KvPopover>(view);
  popover_->setDelegate(this);
  // The explanation hangs below the sign. The sign counts y downwards, so its lower edge is its
  // max Y (direction 1); direction 3 names the lower edge only of a view counting y upwards.
  const kvp::ViewInterface* signView = kvp::ViewInterface::viewOf(sign);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(signView->bounds(), sign,
                                                           signView->isFlipped() ? 1 : 3, true);
}

void KvOsxParameterList::popoverDidClose(KvPopover& popover) {
  // Only the current popover clears the member, so a late message from an earlier one cannot drop
  // its successor.
  if (popover_.get() == &popover) popover_.reset();
}

void KvOsxParameterList::closePopover() {
  if (!popover_) return;
  // The member is emptied before closing, so code that runs during the close already finds no open
  // popover. The local pointer keeps the object alive until performClose() returns, and without a
  // delegate popoverDidClose() is not called for it.
  std::shared_ptr<KvPopover> popover = std::move(popover_);
  popover->setDelegate(nullptr);
  popover->performClose(nullptr);
}
