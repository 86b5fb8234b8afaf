/*
 * Turns choices and typing in the format row into calls on the CSV manager, which is looked up
 * through the sheet controller for each report and skipped when there is none. Menu choices call
 * the manager directly; typed text lands in pendingCustomText_ or customSeparator_ and starts a
 * single-shot timer whose timeout reports it. In the other direction
 * updateGUIElementsWithSettings() rebuilds the menus and selects the importer's values, sparing a
 * field the user is busy in. removeCurrentFirstResponder() has to run before settingsForImport()
 * is read, because the stored pattern lags behind the field until the pending report has gone.
 */
#include "KvImportCSVFormatEncodingSettingsView.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>

#include <cmath>

#include "KvCDateFormatter.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCImportCSVManager.h"
#include "KvCImportEncodingObject.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportDateFormattingHelpView.h"
#include "KvImportSeparatorCharAutoCompletionCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

KvImportCSVGuiCtrl* KvImportCSVFormatEncodingSettingsView::guiCtrl() const { return guiCtrl_; }
KvPopUpButton* KvImportCSVFormatEncodingSettingsView::dateFormatPopUpButton() const {
  return dateFormatPopUpButton_;
}
KvPopUpButton* KvImportCSVFormatEncodingSettingsView::numberFormatPopUpButton() const {
  return numberFormatPopUpButton_;
}
KvPopUpButton* KvImportCSVFormatEncodingSettingsView::characterEncodingPopUpButton() const {
  return characterEncodingPopUpButton_;
}
KvTextField* KvImportCSVFormatEncodingSettingsView::customDateFormatTextField() const {
  return customDateFormatTextField_;
}
KvTextField* KvImportCSVFormatEncodingSettingsView::separatorCharTextField() const {
  return separatorCharTextField_;
}
KvLabel* KvImportCSVFormatEncodingSettingsView::characterEncodingLabel() const {
  return characterEncodingLabel_;
}
QWidget* KvImportCSVFormatEncodingSettingsView::dateFormatDescriptionView() const {
  return dateFormatDescriptionView_;
}
KvImportSeparatorCharAutoCompletionCtrl* KvImportCSVFormatEncodingSettingsView::autoCompletionCtrl()
    const {
  return autoCompletionCtrl_.get();
}

namespace {

// The separator is held as one UTF-16 unit, so a tab is 9 here while the field shows the three
// letters TAB; controlTextDidChange() has to keep the two apart.
constexpr char16_t kTab = 9;
constexpr char16_t kQuote = u'"';

struct DateFormatRow {
  qint64 tag;
  const char* key;
  const char* pattern;  // null: the system's or the custom one
};

// The tags are the values of the "DateFormat" setting and jump from 6 to 11. Tag 11 gets the menu
// separator above it and 12 opens the custom field, both tested as plain numbers further down, so
// renumbering a row means changing those tests too.
const DateFormatRow kDateFormats[] = {
    {0, "_IMPORT_SETTINGS_NORTH_AMERICAN_DATE_FORMAT_TITLE", "M/d/y"},
    {1, "_IMPORT_SETTINGS_EUROPEAN_DATE_FORMAT_TITLE", "d.M.y"},
    {2, "_IMPORT_SETTINGS_OTHER1_DATE_FORMAT_TITLE", "y/M/d"},
    {3, "_IMPORT_SETTINGS_OTHER2_DATE_FORMAT_TITLE", "d-M-y"},
    {4, "_IMPORT_SETTINGS_OTHER3_DATE_FORMAT_TITLE", "yyyyMMdd"},
    {5, "_IMPORT_SETTINGS_OTHER4_DATE_FORMAT_TITLE", "ddMMyyyy"},
    {6, "_IMPORT_SETTINGS_OTHER5_DATE_FORMAT_TITLE", "d/M/y"},
    {11, "_IMPORT_SETTINGS_SYSTEM_DATE_FORMAT_TITLE", nullptr},
    {12, "_IMPORT_SETTINGS_CUSTOM_DATE_FORMAT_TITLE", nullptr},
};

struct NumberFormatRow {
  qint64 tag;
  const char* key;
};

// Tags, not positions, go to the manager and into the settings: the third row, at index 2, has tag
// 3.
const NumberFormatRow kNumberFormats[] = {
    {0, "_IMPORT_SETTINGS_ENGLISCH_NUMBER_FORMAT_TITLE"},
    {1, "_IMPORT_SETTINGS_GERMAN_NUMBER_FORMAT_TITLE"},
    {3, "_IMPORT_SETTINGS_APOSTROPH1_NUMBER_FORMAT_TITLE"},
    {4, "_IMPORT_SETTINGS_APOSTROPH2_NUMBER_FORMAT_TITLE"},
};

KvLabel* newCaption(const char* key, QWidget* parent) {
  auto* label = new KvLabel(QRectF(), parent);
  label->setFont(kvp::FontTable::systemFont(12));
  label->setTextColor(KvColor::kavaroNormalTextColor());
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setText(kvp::tr(key));
  return label;
}

KvPopUpButton* newPopUp(const QString& name, QWidget* parent) {
  auto* button = new KvPopUpButton(QRectF(), parent);
  button->setObjectName(name);
  button->setControlType(0);
  return button;
}

// Gives null when the variant holds no such object or one of another class. The settings code
// drops null list entries and takes a null "CharacterEncoding" as no current encoding.
std::shared_ptr<KvCImportEncodingObject> encodingFrom(const QVariant& value) {
  return std::dynamic_pointer_cast<KvCImportEncodingObject>(value.value<kvp::ArchivableObject>());
}

QString systemDatePattern() { return KvCDateFormatter::standardDateFormatter()->dateFormat(); }

}  // namespace

// The separator field must exist before the completion controller and the observer, which both
// take it, and the menus before the first selection by tag. The layout comes last, when all the
// views it touches have been created.
KvImportCSVFormatEncodingSettingsView::KvImportCSVFormatEncodingSettingsView(const QRectF& frame,
                                                                             QWidget* parent)
    : KvView(frame, parent),
      timer_(std::make_unique<QTimer>()),
      reparseFileTimer_(std::make_unique<QTimer>()) {
  dateFormatLabel_ = newCaption("_IMPORT_SETTINGS_DATE_FORMAT_TITLE", this);
  numberFormatLabel_ = newCaption("_IMPORT_SETTINGS_NUMBER_FORMAT_TITLE", this);
  characterEncodingLabel_ = newCaption("_IMPORT_SETTINGS_CHARACTERS_ENCODING_TITLE", this);
  characterEncodingLabel_->setObjectName(QStringLiteral("characterEncodingLabel"));
  dateFormatPopUpButton_ = newPopUp(QStringLiteral("dateFormatPopUp"), this);
  numberFormatPopUpButton_ = newPopUp(QStringLiteral("numberFormatPopUp"), this);
  characterEncodingPopUpButton_ = newPopUp(QStringLiteral("characterEncodingPopUp"), this);

  customDateFormatTextField_ = new KvTextField(QRectF(), this);
  customDateFormatTextField_->setObjectName(QStringLiteral("customDateFormatField"));
  customDateFormatTextField_->setControlType(0);
  customDateFormatTextField_->setDelegate(this);
  customDateFormatTextField_->setTargetAction(
      this, [this](KvTextField&) { customDateFormatDidChange(); });
  customDateFormatTextField_->hide();

  separatorCharLabel_ = newCaption("_IMPORT_SEPARATOR_CHARACTER_TITLE", this);
  separatorCharTextField_ = new KvTextField(QRectF(), this);
  separatorCharTextField_->setObjectName(QStringLiteral("separatorCharField"));
  separatorCharTextField_->setControlType(0);
  separatorCharTextField_->setToolTip(
      kvp::tr("ENTER_COLUMN_SEPARATOR_CHARACTER", "KvTooltipsLocalizable"));
  separatorCharTextField_->setTargetAction(
      this, [this](KvTextField&) { separatorCharTextFieldChanged(); });
  autoCompletionCtrl_ = std::make_unique<KvImportSeparatorCharAutoCompletionCtrl>(
      separatorCharTextField_, this,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);

  // The note and help button under the custom pattern field.
  dateFormatDescriptionView_ = new KvView(QRectF(), this);
  dateFormatDescriptionView_->setObjectName(QStringLiteral("dateFormatDescriptionView"));
  dateFormatDescriptionLabel_ = new KvLabel(QRectF(), dateFormatDescriptionView_);
  dateFormatDescriptionLabel_->setFont(
      kvp::FontTable::systemFont(std::max(8.0, kvp::FontTable::fontSize(font()) - 4)));
  dateFormatDescriptionLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  dateFormatDescriptionLabel_->setLineBreakMode(0);
  dateFormatDescriptionLabel_->setText(kvp::tr("_IMPORT_CUSTOM_DATEFORMAT_DESCRIPTIONS"));
  dateFormatHelpButton_ = new KvButton(QRectF(0, 0, 22, 22), dateFormatDescriptionView_);
  dateFormatHelpButton_->setObjectName(QStringLiteral("dateFormatHelpButton"));
  dateFormatHelpButton_->setButtonStyle(5);
  dateFormatHelpButton_->setDrawsBackground(false);
  dateFormatHelpButton_->setSvgMaxSize(QSizeF(18, 18));
  dateFormatHelpButton_->setSvgData(SVGData::svgNamed(QStringLiteral("svg/alert_question.svg")));
  dateFormatHelpButton_->setActionForTarget(
      QStringLiteral("showDateFormattingInformation:"), this,
      [this](const QVariant&) { showDateFormattingInformation(); });
  dateFormatDescriptionView_->hide();

  // The timeouts capture this without a context object; the timers are members of the view, so
  // they cannot outlive it.
  timer_->setSingleShot(true);
  timer_->setInterval(500);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { updateCustomDateString(); });
  reparseFileTimer_->setSingleShot(true);
  reparseFileTimer_->setInterval(100);
  QObject::connect(reparseFileTimer_.get(), &QTimer::timeout, [this] { separatorTimerFinished(); });

  kvp::NotificationCenter::defaultCenter().addObserver(
      KvTextField::becomeFirstResponderNotification(), separatorCharTextField_.data(),
      [this](const kvp::Notification&) { openCompletionList(); }, this);

  rebuildDateMenu();
  rebuildNumberMenu();
  rebuildEncodingMenu();
  dateFormatPopUpButton_->selectItemWithTag(0);
  numberFormatPopUpButton_->selectItemWithTag(0);
  layoutSubviews();
}

KvImportCSVFormatEncodingSettingsView::~KvImportCSVFormatEncodingSettingsView() {
  timer_->stop();
  reparseFileTimer_->stop();
  // The popover was shown from the help button, a child widget that QWidget deletes only after
  // this body has run, so it is closed while that button still exists.
  if (dateFormattingPopover_) dateFormattingPopover_->close();
  // The completion controller gives the field its delegate back while the field still lives.
  autoCompletionCtrl_.reset();
}

void KvImportCSVFormatEncodingSettingsView::setGuiCtrl(KvImportCSVGuiCtrl* ctrl) {
  guiCtrl_ = ctrl;
  // A timer left running would find no controller and report nothing, yet the hasPending methods
  // would answer true until it fired.
  if (!ctrl) {
    timer_->stop();
    reparseFileTimer_->stop();
  }
}

void KvImportCSVFormatEncodingSettingsView::setReportDelays(int customDateMs, int separatorMs) {
  timer_->setInterval(customDateMs);
  reparseFileTimer_->setInterval(separatorMs);
}

bool KvImportCSVFormatEncodingSettingsView::hasPendingCustomDateReport() const {
  return timer_->isActive();
}

bool KvImportCSVFormatEncodingSettingsView::hasPendingSeparatorReport() const {
  return reparseFileTimer_->isActive();
}

// ---- Menus

void KvImportCSVFormatEncodingSettingsView::rebuildDateMenu() {
  auto* menu = new KvMenu();
  for (const DateFormatRow& row : kDateFormats) {
    if (row.tag == 11) menu->addSeparator();
    const qint64 tag = row.tag;
    auto* item = new KvMenuItem(
        kvp::tr(row.key), QImage(), QStringLiteral("dateFormatDidChange:"), this,
        [this, tag](KvMenuItem&) { dateFormatDidChange(tag); }, menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  dateFormatPopUpButton_->setMenu(menu);
}

void KvImportCSVFormatEncodingSettingsView::rebuildNumberMenu() {
  auto* menu = new KvMenu();
  for (const NumberFormatRow& row : kNumberFormats) {
    const qint64 tag = row.tag;
    auto* item = new KvMenuItem(
        kvp::tr(row.key), QImage(), QStringLiteral("numberFormatDidChange:"), this,
        [this, tag](KvMenuItem&) { numberFormatDidChange(tag); }, menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  numberFormatPopUpButton_->setMenu(menu);
}

void KvImportCSVFormatEncodingSettingsView::rebuildEncodingMenu() {
  auto* menu = new KvMenu();
  KvMenuItem* current = nullptr;
  for (const auto& encoding : encodingsArray_) {
    if (!encoding) continue;
    // Captured by value, so the item keeps its encoding alive after
    // updateGUIElementsWithSettings() has cleared encodingsArray_ for the next list.
    std::shared_ptr<KvCImportEncodingObject> chosen = encoding;
    auto* item = new KvMenuItem(
        encoding->name(), QImage(), QStringLiteral("characterEncodingDidChange:"), this,
        [this, chosen](KvMenuItem&) { characterEncodingDidChange(chosen); }, menu);
    item->setRepresentedObject(encoding);
    item->setEnabled(encoding->available());
    menu->addItem(item);
    // The current encoding may be a different object from the one in the list, so an equal
    // encoding number counts as well as the same pointer. If several entries match, the last one
    // wins; if none does, nothing is selected here.
    if (encodingObject_ &&
        (encoding == encodingObject_ || encoding->encoding() == encodingObject_->encoding()))
      current = item;
  }
  characterEncodingPopUpButton_->setMenu(menu);
  if (current) characterEncodingPopUpButton_->selectItem(current);
}

// ---- Settings in and out

void KvImportCSVFormatEncodingSettingsView::updateGUIElementsWithSettings(
    const QVariantMap& settings) {
  if (settings.isEmpty()) return;
  encodingsArray_.clear();
  for (const QVariant& value : settings.value(QStringLiteral("CharacterEncodingsArray")).toList())
    if (auto encoding = encodingFrom(value)) encodingsArray_.push_back(encoding);
  // Must be set before rebuildEncodingMenu() below, which finds the item to select by it.
  encodingObject_ = encodingFrom(settings.value(QStringLiteral("CharacterEncoding")));

  rebuildDateMenu();
  // Taken before the date tag, because for tag 12 dateStringForDateType() returns this string for
  // the field. A map without the key keeps the earlier pattern.
  if (settings.contains(QStringLiteral("CustomDateString")))
    customDateFormatString_ = settings.value(QStringLiteral("CustomDateString")).toString();
  if (settings.contains(QStringLiteral("DateFormat"))) {
    const qint64 tag = settings.value(QStringLiteral("DateFormat")).toLongLong();
    shownDateTag_ = tag;
    dateFormatPopUpButton_->selectItemWithTag(tag);
    setCustomFieldShown(tag == 12);
    // While the user edits the pattern the field keeps its text; the answer to an earlier report
    // would otherwise overwrite what was typed since.
    if (!customTextFieldIsEditing_) customDateFormatTextField_->setText(dateStringForDateType(tag));
  } else {
    dateFormatPopUpButton_->selectItemWithTag(shownDateTag_);
  }

  rebuildNumberMenu();
  // The first row is the fallback both for a missing key and for a tag that cannot be selected.
  if (!settings.contains(QStringLiteral("NumberFormat")) ||
      !numberFormatPopUpButton_->selectItemWithTag(
          settings.value(QStringLiteral("NumberFormat")).toLongLong()))
    numberFormatPopUpButton_->selectItemAtIndex(0);

  rebuildEncodingMenu();

  const QString separator = settings.value(QStringLiteral("SeparatorChar")).toString();
  // A separator typed and not yet reported is the user's: an answer to an earlier change must
  // not take it back.
  if (!separator.isEmpty() && !reparseFileTimer_->isActive()) {
    // Only the first character of the setting counts: ";x" gives the separator ";".
    customSeparator_ = separator.at(0).unicode();
    separatorCharTextField_->setText(customSeparator_ == kTab ? QStringLiteral("TAB")
                                                              : QString(separator.at(0)));
  }
}

qint64 KvImportCSVFormatEncodingSettingsView::selectedDateTag() const {
  KvMenuItem* item = dateFormatPopUpButton_->selectedItem();
  return item ? item->tag() : shownDateTag_;
}

QVariantMap KvImportCSVFormatEncodingSettingsView::settingsForImport() const {
  QVariantMap settings;
  const qint64 tag = selectedDateTag();
  settings.insert(QStringLiteral("DateFormat"), tag);
  // The pattern goes along only with tag 12 and once one has been set. It is the last one reported
  // or received, not text still waiting in pendingCustomText_.
  if (tag == 12 && !customDateFormatString_.isNull())
    settings.insert(QStringLiteral("CustomDateString"), customDateFormatString_);
  KvMenuItem* number = numberFormatPopUpButton_->selectedItem();
  settings.insert(QStringLiteral("NumberFormat"), number ? number->tag() : 0);
  KvMenuItem* encoding = characterEncodingPopUpButton_->selectedItem();
  // The static cast holds because rebuildEncodingMenu() puts only KvCImportEncodingObject
  // instances into this menu. The menu's choice goes first, since encodingObject_ changes only
  // when the importer's settings arrive; it serves as the fallback when no item is selected.
  const auto* chosen =
      encoding ? static_cast<const KvCImportEncodingObject*>(encoding->representedObject().get())
               : nullptr;
  if (chosen)
    settings.insert(QStringLiteral("CharacterEncoding"), quint64(chosen->encoding()));
  else if (encodingObject_)
    settings.insert(QStringLiteral("CharacterEncoding"), quint64(encodingObject_->encoding()));
  return settings;
}

QString KvImportCSVFormatEncodingSettingsView::dateStringForDateType(qint64 tag) const {
  for (const DateFormatRow& row : kDateFormats)
    if (row.tag == tag && row.pattern && tag <= 4) return QString::fromLatin1(row.pattern);
  if (tag == 11) return systemDatePattern();
  return customDateFormatString_;
}

double KvImportCSVFormatEncodingSettingsView::widthForString(const QString& text,
                                                             const QFont& font) {
  if (text.isEmpty()) return 0;
  return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

void KvImportCSVFormatEncodingSettingsView::setCustomFieldShown(bool shown) {
  customDateFormatTextField_->setVisible(shown);
  dateFormatDescriptionView_->setVisible(shown);
  if (!shown && dateFormattingPopover_) dateFormattingPopover_->close();
}

// ---- Actions

void KvImportCSVFormatEncodingSettingsView::dateFormatDidChange(qint64 tag) {
  shownDateTag_ = tag;
  setCustomFieldShown(tag == 12);
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->dateFormatChangedWithCustomFormat(quint64(tag), customDateFormatString_);
  if (tag != 12) customDateFormatTextField_->setText(dateStringForDateType(tag));
}

void KvImportCSVFormatEncodingSettingsView::numberFormatDidChange(qint64 tag) {
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->numberFormatChanged(quint64(tag));
}

void KvImportCSVFormatEncodingSettingsView::characterEncodingDidChange(
    const std::shared_ptr<KvCImportEncodingObject>& encoding) {
  // An encoding the file cannot be read in is not chosen (its item is disabled as well).
  if (!encoding || !encoding->available()) return;
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->encodingChanged(encoding);
}

void KvImportCSVFormatEncodingSettingsView::customDateFormatDidChange() {
  // The field's action replaces the delayed report, so the timer is stopped first and the same
  // pattern is not sent twice. The text is read from the field itself, not from
  // pendingCustomText_.
  timer_->stop();
  // QWidget::isVisible() is also false while a parent is hidden, so an action fired on a hidden
  // sheet reports nothing.
  if (!customDateFormatTextField_->isVisible()) return;
  customDateFormatString_ = customDateFormatTextField_->text();
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->dateFormatChangedWithCustomFormat(12, customDateFormatString_);
}

void KvImportCSVFormatEncodingSettingsView::updateCustomDateString() {
  // removeCurrentFirstResponder() also calls this ahead of time; stopping the timer then prevents
  // a second report. The text sent is the one saved at the last change.
  timer_->stop();
  customDateFormatString_ = pendingCustomText_;
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->dateFormatChangedWithCustomFormat(12, pendingCustomText_);
}

void KvImportCSVFormatEncodingSettingsView::separatorCharTextFieldChanged() {
  restartParseFileTimer();
}

void KvImportCSVFormatEncodingSettingsView::userDidSelectAutocompletionObject(
    const QVariant& object) {
  const std::optional<QString> text =
      KvImportSeparatorCharAutoCompletionCtrl::representedTextForObject(object);
  // An object without a text leaves the field alone. The separator is taken from the object and
  // not from the field, because the field shows a tab as the word TAB.
  if (text) separatorCharTextField_->setText(*text);
  customSeparator_ = KvImportSeparatorCharAutoCompletionCtrl::charForObject(object);
  restartParseFileTimer();
}

void KvImportCSVFormatEncodingSettingsView::openCompletionList() {
  if (autoCompletionCtrl_) autoCompletionCtrl_->doAutocompletionWithoutString();
}

void KvImportCSVFormatEncodingSettingsView::restartParseFileTimer() {
  // Each further change starts the pause again, so quick typing leads to one report. Once
  // removeCurrentFirstResponder() has cleared useTimer_, the report goes out within this call.
  reparseFileTimer_->stop();
  if (useTimer_)
    reparseFileTimer_->start();
  else
    separatorTimerFinished();
}

void KvImportCSVFormatEncodingSettingsView::separatorTimerFinished() {
  // Stopped for the calls that come before the timeout, which would otherwise be followed by a
  // second report. What is sent is customSeparator_, so TAB reaches the manager as the single
  // character 9.
  reparseFileTimer_->stop();
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->separatorCharChanged(QChar(customSeparator_));
}

void KvImportCSVFormatEncodingSettingsView::removeCurrentFirstResponder() {
  // Cleared first: if ending the edit fires the separator field's action, the change is then
  // reported immediately instead of starting a new wait.
  useTimer_ = false;
  KvView::finishFirstResponderOfView(this);
  // Whatever is still pending goes now, before the settings are read.
  if (timer_->isActive()) updateCustomDateString();
  // The test keeps a separator that already went out while editing ended from being sent again.
  if (reparseFileTimer_->isActive()) separatorTimerFinished();
}

// ---- Typing

void KvImportCSVFormatEncodingSettingsView::controlTextDidBeginEditing(KvTextField& field) {
  if (&field == customDateFormatTextField_) customTextFieldIsEditing_ = true;
}

void KvImportCSVFormatEncodingSettingsView::controlTextDidEndEditing(KvTextField& field) {
  if (&field == customDateFormatTextField_) customTextFieldIsEditing_ = false;
}

void KvImportCSVFormatEncodingSettingsView::controlTextDidChange(KvTextField& field) {
  if (&field == customDateFormatTextField_) {
    // Set here too, so that incoming settings leave the text alone even if no begin call came
    // before the first change.
    customTextFieldIsEditing_ = true;
    pendingCustomText_ = field.text();
    // Starting a running QTimer restarts it: with the default pause of 500 ms, changes at 0, 300
    // and 600 ms give one report at 1100 ms.
    timer_->start();
    return;
  }
  if (&field != separatorCharTextField_) return;
  const QString text = field.text();
  // The field is meant to hold one character, so a longer text is normally a key typed behind the
  // old separator, and the last character wins. Typing a comma behind ";" gives ";," and leaves
  // ","; typing a double quote there leaves ";".
  if (text.size() > 1) {
    // "TAB" less one letter has two characters while customSeparator_ is still 9. Without this
    // test "TA" would be taken as a newly typed A.
    if (customSeparator_ == kTab && text.size() <= 2) {
      // A letter was deleted from "TAB": the separator is chosen anew.
      field.setText(QString());
      customSeparator_ = 0;
      openCompletionList();
      return;
    }
    const QChar last = text.back();
    if (last.unicode() == kQuote) {
      field.setText(text.left(text.size() - 1));
    } else {
      field.setText(QString(last));
    }
    // When a quote typed behind TAB has been removed, the field holds "TAB" again and
    // customSeparator_ must stay 9 instead of becoming T.
    if (field.text() != QLatin1String("TAB") && !field.text().isEmpty())
      customSeparator_ = field.text().at(0).unicode();
    restartParseFileTimer();
    return;
  }
  if (text.size() == 1) {
    // A lone quote is refused: the field is emptied and the list offered, and no new report is
    // started.
    if (text.at(0).unicode() == kQuote) {
      field.setText(QString());
      customSeparator_ = 0;
      openCompletionList();
      return;
    }
    customSeparator_ = text.at(0).unicode();
    restartParseFileTimer();
    return;
  }
  customSeparator_ = 0;
  openCompletionList();
}

// ---- Help popover

void KvImportCSVFormatEncodingSettingsView::showDateFormattingInformation() {
  // The help button works as a switch: pressing it again closes the open popover. One that was
  // closed in another way no longer counts as open and is replaced by a new one below.
  if (dateFormattingPopover_ && dateFormattingPopover_->isOpen()) {
    dateFormattingPopover_->close();
    dateFormattingPopover_.reset();
    return;
  }
  auto* help = new KvImportDateFormattingHelpView(QRectF(0, 0, 320, 100));
  help->setFrame(QRectF(0, 0, 320, help->neededHeightForWidth(320).value_or(100)));
  dateFormattingPopover_ = std::make_unique<KvPopover>(help);
  dateFormattingPopover_->showAtPositionOfViewWithArrowDirectionAnimated(
      dateFormatHelpButton_->bounds(), dateFormatHelpButton_, 1, true);
}

// ---- Layout

void KvImportCSVFormatEncodingSettingsView::setFrame(const QRectF& frame) {
  // The old size has to be read before KvView::setFrame() replaces it. A pure move skips the
  // layout, which measures text.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportCSVFormatEncodingSettingsView::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

void KvImportCSVFormatEncodingSettingsView::layoutSubviews() {
  const double width = bounds().width();
  // At a width of 600 the caption is round(300 * 0.5) - 14 = 136 and the pop-up 240, so x2 is 150,
  // x3 is 394 and the right column, which reuses the caption width, ends at 530. In a very narrow
  // view the caption stops at 0 instead of going negative.
  const double caption = std::max(0.0, std::round(std::round(width * 0.5) * 0.5) - 14);
  const double popUp = std::round(0.4 * width);
  const double x2 = 10 + caption + 4, x3 = x2 + popUp + 4;
  dateFormatLabel_->setFrame(QRectF(10, 10, caption, 22));
  dateFormatPopUpButton_->setFrame(QRectF(x2, 10, popUp, 22));
  customDateFormatTextField_->setFrame(QRectF(x3, 10, caption, 22));
  numberFormatLabel_->setFrame(QRectF(10, 40, caption, 22));
  numberFormatPopUpButton_->setFrame(QRectF(x2, 40, popUp, 22));
  characterEncodingLabel_->setFrame(QRectF(10, 70, caption, 22));
  characterEncodingPopUpButton_->setFrame(QRectF(x2, 70, popUp, 22));
  separatorCharLabel_->setFrame(QRectF(10, 100, caption, 22));
  separatorCharTextField_->setFrame(QRectF(x2, 100, 100, 22));
  // Narrow sheets take the short caption of the encoding.
  const QString full = kvp::tr("_IMPORT_SETTINGS_CHARACTERS_ENCODING_TITLE");
  // Chosen again at each layout, so the full caption returns when the sheet widens. The test is
  // strict: a column exactly as wide as the text takes the short form.
  characterEncodingLabel_->setText(
      caption > widthForString(full, characterEncodingLabel_->font())
          ? full
          : kvp::tr("_IMPORT_SETTINGS_CHARACTERS_ENCODING_SHORT_TITLE"));
  // The 22 wide help button and a gap of 4 are taken off: a caption of 136 leaves 110 for the
  // note, and the button starts at 114. The view around them is at least 22 high, so that a low
  // note does not cut the button.
  const double noteWidth = std::max(0.0, caption - 26);
  const double note =
      std::ceil(dateFormatDescriptionLabel_->currentNeededSizeForWidth(noteWidth).height());
  dateFormatDescriptionView_->setFrame(QRectF(x3, 36, caption, std::max(22.0, note)));
  dateFormatDescriptionLabel_->setFrame(QRectF(0, 0, noteWidth, note));
  dateFormatHelpButton_->setFrame(QRectF(caption - 22, 0, 22, 22));
}
