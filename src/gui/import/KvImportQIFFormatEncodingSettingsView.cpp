/*
 * Offers three pop-ups for reading the file and keeps them in step with the importer's settings.
 * Date and number formats are matched by menu tag and their menus are built once; the encoding
 * menu is rebuilt whenever a new list of encodings arrives. A choice goes through send to the
 * controller as a single key. Incoming settings are applied key by key, and the list of encodings
 * has to be handled before the chosen encoding.
 */
#include "KvImportQIFFormatEncodingSettingsView.h"

#include <cmath>

#include "FontTable.h"
#include "KeyedArchivable.h"
#include "KvCImportEncodingObject.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "Localization.h"
#include "KvImportSheetWindow.h"

namespace {

// One menu row: the tag is both the menu item's tag and the value exchanged with the importer, and
// the key names the translated title. A separator has no key.
struct TaggedTitle {
  qint64 tag;
  const char* key;
};

// The date formats the QIF importer reads; a negative tag stands for a separator.
const TaggedTitle kDateFormats[] = {
    {0, "_IMPORT_SETTINGS_NORTH_AMERICAN_DATE_FORMAT_TITLE"},
    {1, "_IMPORT_SETTINGS_EUROPEAN_DATE_FORMAT_TITLE"},
    {5, "_IMPORT_SETTINGS_OTHER4_DATE_FORMAT_TITLE"},
    {6, "_IMPORT_SETTINGS_OTHER5_DATE_FORMAT_TITLE"},
    {7, "_IMPORT_SETTINGS_OTHER6_DATE_FORMAT_TITLE"},
    {8, "_IMPORT_SETTINGS_OTHER7_DATE_FORMAT_TITLE"},
    {9, "_IMPORT_SETTINGS_OTHER8_DATE_FORMAT_TITLE"},
    {10, "_IMPORT_SETTINGS_OTHER9_DATE_FORMAT_TITLE"},
    {-1, nullptr},
    {11, "_IMPORT_SETTINGS_SYSTEM_DATE_FORMAT_TITLE"},
};

// Tags equal positions here, but the date table shows that this is not a rule: there the third row
// has tag 5. Code should go by the tag.
const TaggedTitle kNumberFormats[] = {
    {0, "_IMPORT_SETTINGS_ENGLISCH_NUMBER_FORMAT_TITLE"},
    {1, "_IMPORT_SETTINGS_GERMAN_NUMBER_FORMAT_TITLE"},
    {2, "_IMPORT_SETTINGS_FRENCH_NUMBER_FORMAT_TITLE"},
    {3, "_IMPORT_SETTINGS_APOSTROPH1_NUMBER_FORMAT_TITLE"},
    {4, "_IMPORT_SETTINGS_APOSTROPH2_NUMBER_FORMAT_TITLE"},
};

KvLabel* newRowLabel(const char* key, QWidget* parent) {
  auto* label = new KvLabel(QRectF(), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setText(kvp::tr(key));
  return label;
}

// Gives null when the value holds no archivable object or one of another class, so callers have to
// check the result.
std::shared_ptr<KvCImportEncodingObject> encodingFrom(const QVariant& value) {
  return std::dynamic_pointer_cast<KvCImportEncodingObject>(value.value<kvp::ArchivableObject>());
}

}  // namespace

KvImportQIFFormatEncodingSettingsView::KvImportQIFFormatEncodingSettingsView(const QRectF& frame,
                                                                             QWidget* parent)
    : KvView(frame, parent) {
  settingsToInterpretFileLabel_ = new KvLabel(QRectF(), this);
  settingsToInterpretFileLabel_->setFont(kvp::FontTable::boldSystemFont(13));
  settingsToInterpretFileLabel_->setLineBreakMode(0);
  settingsToInterpretFileLabel_->setText(
      kvp::tr("_IMPORT_QIF_SETTINGS_FOR_QIF_FILE_INTERPRETING_TITLE"));
  dateFormatLabel_ = newRowLabel("_IMPORT_SETTINGS_DATE_FORMAT_TITLE", this);
  numberFormatLabel_ = newRowLabel("_IMPORT_SETTINGS_NUMBER_FORMAT_TITLE", this);
  characterEncodingsLabel_ = newRowLabel("_IMPORT_SETTINGS_CHARACTERS_ENCODING_TITLE", this);

  dateFormatPopUpButton_ = new KvPopUpButton(QRectF(), this);
  dateFormatPopUpButton_->setObjectName(QStringLiteral("qifDateFormatPopUp"));
  auto* dates = new KvMenu();
  for (const TaggedTitle& row : kDateFormats) {
    // A separator has neither tag nor action, and skipping the rest keeps its null key away from
    // the translation call.
    if (row.tag < 0) {
      dates->addSeparator();
      continue;
    }
    const qint64 tag = row.tag;
    auto* item = new KvMenuItem(
        kvp::tr(row.key), QImage(), QStringLiteral("dateFormatChanged:"), this,
        [this, tag](KvMenuItem&) { dateFormatChanged(tag); }, dates);
    // updateGuiWithSettings finds the row by this tag, which makes the selection independent of
    // the separator and of gaps in the numbering: tag 11 belongs to the tenth row.
    item->setTag(tag);
    dates->addItem(item);
  }
  dateFormatPopUpButton_->setMenu(dates);

  numberFormatPopUpButton_ = new KvPopUpButton(QRectF(), this);
  numberFormatPopUpButton_->setObjectName(QStringLiteral("qifNumberFormatPopUp"));
  auto* numbers = new KvMenu();
  for (const TaggedTitle& row : kNumberFormats) {
    const qint64 tag = row.tag;
    auto* item = new KvMenuItem(
        kvp::tr(row.key), QImage(), KvImportSheetWindow::numberFormatChangedCommand(), this,
        [this, tag](KvMenuItem&) { numberFormatChanged(tag); }, numbers);
    item->setTag(tag);
    numbers->addItem(item);
  }
  numberFormatPopUpButton_->setMenu(numbers);

  // This pop-up gets no menu yet; its entries come with the first "CharacterEncodingsArray".
  characterEncodingsPopUpButton_ = new KvPopUpButton(QRectF(), this);
  characterEncodingsPopUpButton_->setObjectName(QStringLiteral("qifEncodingPopUp"));
  for (KvPopUpButton* button :
       {dateFormatPopUpButton_, numberFormatPopUpButton_, characterEncodingsPopUpButton_})
    button->setControlType(0);
  layoutSubviews();
}

KvImportQIFFormatEncodingSettingsView::~KvImportQIFFormatEncodingSettingsView() = default;

void KvImportQIFFormatEncodingSettingsView::updateGuiWithSettings(const QVariantMap& settings) {
  if (settings.isEmpty()) return;
  if (settings.contains(QStringLiteral("DateFormat")))
    dateFormatPopUpButton_->selectItemWithTag(
        settings.value(QStringLiteral("DateFormat")).toLongLong());
  if (settings.contains(QStringLiteral("NumberFormat")))
    numberFormatPopUpButton_->selectItemWithTag(
        settings.value(QStringLiteral("NumberFormat")).toLongLong());
  // This has to come before "CharacterEncoding": rebuilding the menu selects its first entry,
  // which would undo a selection made earlier, and the search below needs the new items.
  if (settings.contains(QStringLiteral("CharacterEncodingsArray"))) {
    encodingsArray_.clear();
    // A value that is not an encoding is kept as null, so that positions here stay those of the
    // received list. characterEncodingChanged sends such a position back.
    for (const QVariant& value : settings.value(QStringLiteral("CharacterEncodingsArray")).toList())
      encodingsArray_.push_back(encodingFrom(value));
    rebuildEncodingMenu();
  }
  if (settings.contains(QStringLiteral("CharacterEncoding"))) {
    // If nothing in the menu matches, no encoding object stays chosen, although the pop-up keeps
    // the entry it shows.
    encodingObject_.reset();
    const auto wanted = encodingFrom(settings.value(QStringLiteral("CharacterEncoding")));
    KvMenu* menu = characterEncodingsPopUpButton_->menu();
    if (wanted && menu) {
      for (KvMenuItem* item : menu->items()) {
        // The cast relies on rebuildEncodingMenu, which gives the items encoding objects or null
        // as their represented object.
        const auto* shown =
            static_cast<const KvCImportEncodingObject*>(item->representedObject().get());
        // The importer sends its own object again with each re-read: the same code is the same one.
        if (shown && shown->encoding() == wanted->encoding()) {
          characterEncodingsPopUpButton_->selectItem(item);
          // The item yields only a plain pointer here; looking it up in the list gives the shared
          // pointer to the same object, so encodingObject_ refers to the offered object and not to
          // the one received.
          for (const auto& encoding : encodingsArray_)
            if (encoding.get() == shown) encodingObject_ = encoding;
          break;
        }
      }
    }
  }
}

void KvImportQIFFormatEncodingSettingsView::rebuildEncodingMenu() {
  // An empty list still replaces the menu, so that no item of the former list stays with a
  // position that is no longer valid.
  if (encodingsArray_.empty()) {
    characterEncodingsPopUpButton_->setMenu(new KvMenu());
    return;
  }
  auto* menu = new KvMenu();
  for (size_t i = 0; i < encodingsArray_.size(); ++i) {
    const auto& encoding = encodingsArray_[i];
    const qsizetype index = qsizetype(i);
    auto* item = new KvMenuItem(
        encoding ? encoding->name() : QString(), QImage(),
        QStringLiteral("characterEncodingChanged:"), this,
        [this, index](KvMenuItem&) { characterEncodingChanged(index); }, menu);
    item->setRepresentedObject(encoding);
    // A null encoding stays visible as an untitled, disabled row; leaving it out would shift the
    // menu against the list.
    item->setEnabled(encoding && encoding->available());
    menu->addItem(item);
  }
  characterEncodingsPopUpButton_->setMenu(menu);
  // The first entry is only a starting selection: it is not sent and does not set encodingObject_.
  // A "CharacterEncoding" in the same settings is applied afterwards.
  characterEncodingsPopUpButton_->selectItemAtIndex(0);
}

// Without a controller the choice is dropped; the pop-up keeps showing it.
void KvImportQIFFormatEncodingSettingsView::send(const QString& key, const QVariant& value) {
  if (guiCtrl_) guiCtrl_->updateImportManagerWithInformation({{key, value}});
}

void KvImportQIFFormatEncodingSettingsView::dateFormatChanged(qint64 tag) {
  send(QStringLiteral("DateFormat"), tag);
}

void KvImportQIFFormatEncodingSettingsView::numberFormatChanged(qint64 tag) {
  send(QStringLiteral("NumberFormat"), tag);
}

void KvImportQIFFormatEncodingSettingsView::characterEncodingChanged(qsizetype index) {
  // An index outside the current list changes nothing and sends nothing.
  if (index < 0 || size_t(index) >= encodingsArray_.size()) return;
  // The object is stored before the send, so that settings arriving during that call have the last
  // word. What goes out is the position: the third entry sends 2.
  encodingObject_ = encodingsArray_[size_t(index)];
  send(QStringLiteral("CharacterEncoding"), qint64(index));
}

void KvImportQIFFormatEncodingSettingsView::setFrame(const QRectF& frame) {
  // A mere move needs no new layout, because the children's frames are relative to this view.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportQIFFormatEncodingSettingsView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportQIFFormatEncodingSettingsView::neededHeightForWidth(
    double width) const {
  const double t = std::ceil(
      settingsToInterpretFileLabel_->currentNeededSizeForWidth(std::max(0.0, width - 40)).height());
  // The 106 is made up of 16 down to the first row, 60 for two steps of 30, 22 for the last row
  // and 8 below it. It has to follow the row positions in layoutSubviews.
  return t + 106;
}

void KvImportQIFFormatEncodingSettingsView::layoutSubviews() {
  const double w = bounds().width();
  const double t = std::ceil(
      settingsToInterpretFileLabel_->currentNeededSizeForWidth(std::max(0.0, w - 40)).height());
  settingsToInterpretFileLabel_->setFrame(QRectF(20, 8, std::max(0.0, w - 40), t));
  const double c = w / 2;
  // Labels end at the middle and pop-ups start 8 to its right. With w = 640, p is 600 / 3 - 4 =
  // 196, so the labels span 20 to 320 and the pop-ups 328 to 524.
  const double p = std::max(0.0, std::floor((w - 40) / 3) - 4);
  const double y0 = t + 16;
  KvLabel* labels[] = {dateFormatLabel_, numberFormatLabel_, characterEncodingsLabel_};
  KvPopUpButton* popUps[] = {dateFormatPopUpButton_, numberFormatPopUpButton_,
                             characterEncodingsPopUpButton_};
  for (int i = 0; i < 3; ++i) {
    labels[i]->setFrame(QRectF(20, y0 + 30 * i, std::max(0.0, c - 20), 22));
    popUps[i]->setFrame(QRectF(c + 8, y0 + 30 * i, p, 22));
  }
}
