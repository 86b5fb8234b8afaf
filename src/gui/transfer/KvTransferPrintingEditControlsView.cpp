/*
 * Shows the settings of a transfer template and of its selected text element, and passes each edit
 * to the delegate as a code with a value. updateGuiWithTemplateDictionary fills the document
 * controls and builds the field type menu; setSelectedTextFieldElementTo then fills and enables
 * the element controls, so it should come second. In the other direction the change handlers read
 * their control, parse it where it holds a number and go through report. The view writes to the
 * model itself in two places: defaults missing from the dictionary and the position given to
 * changePositionOfSelectedElementTo.
 */
#include "KvTransferPrintingEditControlsView.h"

#include "FileDialogStartFolder.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCNumberFormatter.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "KvTransferNumberFormatters.h"
#include "KvTransferPrintingTemplateEditingProtocol.h"
#include "KvTransferTemplateKeys.h"
#include "Localization.h"
#include "SVGData.h"
#include "UserDefaults.h"

#include <QtCore/QPointer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>

namespace K = KvTransferTemplateKeys;

namespace {

// The field types in menu order; 0 marks a separator (type 0 itself is the first entry).
struct FieldType {
  // Serves as the menu item's tag, as the value reported for ElementType and as the number looked
  // up from K::kType. Changing one would make elements that hold the old number select a different
  // entry or none.
  qint64 tag;
  // Localization key of the title. A null key is what createFieldTypeMenu takes as a separator; it
  // does not read the tag then.
  const char* key;
};
// Entries are found by tag and not by position, so they can be reordered or regrouped freely as
// long as each keeps its number.
constexpr FieldType kFieldTypes[] = {{0, "_TEMPLATE_TYPE_NONE"},
                                     {-1, nullptr},
                                     {1, "_TEMPLATE_TYPE_DATE"},
                                     {2, "_TEMPLATE_TYPE_AMOUNT"},
                                     {3, "_TEMPLATE_TYPE_CURRENCYCODE"},
                                     {100, "_TEMPLATE_TYPE_TITLE_OR_MEMO"},
                                     {101, "_TEMPLATE_TYPE_TITLE_OR_MEMO_COPY"},
                                     {4, "_CATEGORY"},
                                     {-1, nullptr},
                                     {10, "_TEMPLATE_TYPE_REMITTEE_ACCOUNT_NUMBER"},
                                     {11, "_TEMPLATE_TYPE_REMITTEE_BANK_NUMBER"},
                                     {12, "_TEMPLATE_TYPE_REMITTEE_NAME"},
                                     {13, "_TEMPLATE_TYPE_REMITTEE_IBAN"},
                                     {14, "_TEMPLATE_TYPE_REMITTEE_BIC"},
                                     {200, "_TEMPLATE_TYPE_REMITTEE_BANK_NAME"},
                                     {-1, nullptr},
                                     {20, "_TEMPLATE_TYPE_PAYER_ACCOUNT_NUMBER"},
                                     {21, "_TEMPLATE_TYPE_PAYER_BANK_NUMBER"},
                                     {23, "_TEMPLATE_TYPE_PAYER_NAME"},
                                     {24, "_TEMPLATE_TYPE_PAYER_IBAN"},
                                     {25, "_TEMPLATE_TYPE_PAYER_BIC"},
                                     {300, "_TEMPLATE_TYPE_PAYER_BANK_NAME"},
                                     {-1, nullptr},
                                     {1002, "_TEMPLATE_TYPE_DAY"},
                                     {1001, "_TEMPLATE_TYPE_MONTH"},
                                     {1003, "_TEMPLATE_TYPE_YEAR_TWO_CHAR"},
                                     {1000, "_TEMPLATE_TYPE_YEAR"},
                                     {-1, nullptr},
                                     {1011, "_TEMPLATE_TYPE_AMOUNT_INTEGER_DIGITS"},
                                     {1010, "_TEMPLATE_TYPE_AMOUNT_FRACTIONAL_DIGITS"},
                                     {1012, "_TEMPLATE_TYPE_AMOUNT_SPELL_OUT"}};

// The three alignment pictures: four text lines, ragged on the side the text is not aligned to,
// in the theme's button text colour.
QImage alignmentImage(int alignment) {
  // The picture has 32 by 24 pixels but is drawn in units of 16 by 12, so it stays sharp on
  // high-density screens. The coordinates below are in those units.
  const double ratio = 2;
  QImage image(int(16 * ratio), int(12 * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage has undefined contents, so it has to be cleared before anything is drawn.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The colour goes into the pixels here, so a picture already made does not follow a later change
  // of theme.
  painter.setPen(
      QPen(KvColor::kavaroButtonFontColor().systemColor(), 1.5, Qt::SolidLine, Qt::RoundCap));
  const double lengths[] = {14, 9, 12, 7};
  for (int i = 0; i < 4; ++i) {
    const double length = lengths[i];
    // Leaves a margin of 1 on the side the text is aligned to. The second line, 9 long, runs from
    // 1 to 10 for left, from 3.5 to 12.5 for centred and from 6 to 15 for right.
    const double x = alignment == 0 ? 1 : alignment == 1 ? (16 - length) / 2 : 15 - length;
    const double y = 1.5 + i * 3;
    painter.drawLine(QPointF(x, y), QPointF(x + length, y));
  }
  // Ends painting before the image is handed out, as a QImage should not be passed on while a
  // painter is still active on it.
  painter.end();
  return image;
}

// The formats wanted for a background, before allowedImageExtensions drops those Qt cannot decode.
// They are compared letter by letter with Qt's lower-case format names, which is why "jpg" and
// "jpeg" both appear.
const char* const kAllowedImageExtensions[] = {"pdf", "psd",  "jpg", "jpeg", "png", "tga", "tiff",
                                               "sgi", "pict", "exr", "bmp",  "gif", "jp2"};

}  // namespace

// loadGuiElements has to come first, because the other two calls use the controls without testing
// for null. No element is selected yet, so the element controls start disabled.
KvTransferPrintingEditControlsView::KvTransferPrintingEditControlsView(
    const QRectF& frame, KvTransferPrintingTemplateEditingProtocol* delegate, QWidget* parent)
    : KvView(frame, parent),
      decimalNumberFormatter_(KvTransferNumberFormatters::makeDecimalFormatter()),
      normalNumberFormatter_(KvTransferNumberFormatters::makeWholeNumberFormatter()),
      delegate_(delegate) {
  loadGuiElements();
  layoutSubviews();
  setElementControlsEnabled(false);
}

KvTransferPrintingEditControlsView::~KvTransferPrintingEditControlsView() = default;

// Both startFolderForImagePanel, which reads the remembered folder, and changeTemplateImage, which
// writes it, take the key from here, so they cannot drift apart.
const QString& KvTransferPrintingEditControlsView::imageDirectoryDefaultsKey() {
  static const QString key = QStringLiteral("TransferPrintTemplateImageDirectory");
  return key;
}

// ---- Building ---------------------------------------------------------------------------------

KvLabel* KvTransferPrintingEditControlsView::createLabelWithRect(const QRectF& frame,
                                                                 const QString& text) {
  auto* label = new KvLabel(frame, this);  // owned by the view tree
  label->setFlipped(true);
  label->setFont(kvp::FontTable::systemFont(9));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setText(text);
  return label;
}

// The handler is given as a member function without parameters. The field that fires is not passed
// on, so each handler must read the member that holds its own field, and field and handler have to
// be paired correctly where they are created.
KvTextField* KvTransferPrintingEditControlsView::createTextFieldWithRect(
    const QRectF& frame, const QString& placeholder,
    void (KvTransferPrintingEditControlsView::*action)()) {
  auto* field = new KvTextField(frame, this);  // owned by the view tree
  field->cell().setAlignment(Qt::AlignHCenter);
  field->setPlaceholder(placeholder);
  field->setTargetAction(this, [this, action](KvTextField&) { (this->*action)(); });
  return field;
}

// The SVG name doubles as the action's name. If the icon cannot be found the button is still
// created, without a picture, so the members set from this are never null.
KvButton* KvTransferPrintingEditControlsView::createIconButton(
    const QString& svgName, int style, void (KvTransferPrintingEditControlsView::*action)()) {
  auto* button = new KvButton(QRectF(), this);  // owned by the view tree
  if (const std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + svgName)) {
    // A copy: the cached document is shared with every other user of the icon.
    std::shared_ptr<SVGData> icon = shared->copyWithZone();
    icon->setMainColor(Qt::black);
    button->setSvgData(icon);
  }
  button->setButtonStyle(style);
  button->setActionForTarget(svgName, this, [this, action](const QVariant&) { (this->*action)(); });
  return button;
}

// Reads fieldTypePopUp_ while building, so that pop-up must already exist; the items keep hold of
// the pop-up seen at this moment.
KvMenu* KvTransferPrintingEditControlsView::createFieldTypeMenu() {
  auto* menu = new KvMenu();  // handed to the caller (a pop-up takes ownership)
  for (const FieldType& type : kFieldTypes) {
    if (!type.key) {
      menu->addSeparator();
      continue;
    }
    auto* item = new KvMenuItem(kvp::Localization::localizedStringOrEmpty(
        QString::fromUtf8(type.key), QStringLiteral("KvCoreLocalizable")));
    item->setTag(type.tag);
    // A guarded pointer: it turns null when the pop-up is destroyed, and an item that is still
    // triggered afterwards skips the selection.
    const QPointer<KvPopUpButton> popUp = fieldTypePopUp_;
    item->setActionForTarget(QStringLiteral("changeElementType:"), this,
                             [this, popUp](KvMenuItem& chosen) {
                               // Selected first, because changeElementType asks the pop-up for its
                               // selected item and would otherwise report the previous type.
                               if (popUp) popUp->selectItem(&chosen);
                               changeElementType();
                             });
    menu->addItem(item);
  }
  return menu;
}

// Creates the controls without a position; layoutSubviews places them. The layout and the enabling
// code rely on each member set here, so a new control needs a line there as well.
void KvTransferPrintingEditControlsView::loadGuiElements() {
  auto text = [](const char* key) {
    return kvp::Localization::localizedStringOrEmpty(QString::fromUtf8(key),
                                                     QStringLiteral("KvCoreLocalizable"));
  };
  using Self = KvTransferPrintingEditControlsView;
  elementPlusButton_ = createIconButton(QStringLiteral("add.svg"), 5, &Self::addTextElement);
  elementPlusButton_->setSvgMaxSize(QSizeF(19, 19));
  elementMinusButton_ =
      createIconButton(QStringLiteral("delete.svg"), 5, &Self::removeSelectedTextElement);
  elementMinusButton_->setSvgMaxSize(QSizeF(19, 19));
  elementLeftButton_ = createIconButton(QStringLiteral("prev2.svg"), 1, &Self::prevTextElement);
  elementLeftButton_->setControlType(0);
  elementRightButton_ = createIconButton(QStringLiteral("next2.svg"), 1, &Self::nextTextElement);
  elementRightButton_->setControlType(0);

  elementXPosTextField_ =
      createTextFieldWithRect(QRectF(), QStringLiteral("X"), &Self::changeElementXPos);
  elementXPositionLabel_ = createLabelWithRect(QRectF(), QStringLiteral("X"));
  elementYPosTextField_ =
      createTextFieldWithRect(QRectF(), QStringLiteral("Y"), &Self::changeElementYPos);
  elementYPositionLabel_ = createLabelWithRect(QRectF(), QStringLiteral("Y"));
  elementWidthTextField_ =
      createTextFieldWithRect(QRectF(), text("_WIDTH"), &Self::changeElementWidth);
  elementWidthLabel_ = createLabelWithRect(QRectF(), text("_WIDTH"));
  elementHeightTextField_ =
      createTextFieldWithRect(QRectF(), text("_HEIGHT"), &Self::changeElementHeight);
  elementHeightLabel_ = createLabelWithRect(QRectF(), text("_HEIGHT"));

  alignmentControl_ = new KvSegmentedControl(QRectF(), this);  // owned by the view tree
  // The segments are left, centred and right in this order. changeAlignment and
  // setSelectedTextFieldElementTo both rely on 1 being centred and 2 being right.
  for (int alignment = 0; alignment < 3; ++alignment) {
    alignmentControl_->addButtonWithTitleImage(QString(), alignmentImage(alignment),
                                               QStringLiteral("changeAlignment:"), this,
                                               [this](const QVariant&) { changeAlignment(); });
  }

  elementMaxCharsTextField_ =
      createTextFieldWithRect(QRectF(), text("_CHARS"), &Self::changeElementMaxChars);
  maxCharsLabel_ = createLabelWithRect(QRectF(), text("_MAX_CHARS"));

  backgroundImageButton_ = new KvButton(QRectF(), this);  // owned by the view tree
  backgroundImageButton_->setText(text("_TEMPLATE_CHANGE_BACKGROUNDIMAGE"));
  backgroundImageButton_->setControlType(0);
  backgroundImageButton_->setActionForTarget(QStringLiteral("changeTemplateImage:"), this,
                                             [this](const QVariant&) { changeTemplateImage(); });

  elementUseBoxesCheckbox_ = new KvCheckbox(QRectF(), this);  // owned by the view tree
  elementUseBoxesCheckbox_->setTitle(text("_RASTER"));
  elementUseBoxesCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeElementUseBoxes(); });

  fieldTypePopUp_ = new KvPopUpButton(QRectF(), this);  // owned by the view tree
  fieldTransactionNumPopUp_ = new KvPopUpButton(QRectF(), this);
  auto* transactions = new KvMenu();
  // The user sees 1 to 3, the template holds 0 to 2: the item titled "2" stands at position 1, and
  // 1 is what gets reported.
  for (int index = 0; index < 3; ++index) {
    auto* item = new KvMenuItem(QString::number(index + 1));
    item->setTag(index);
    const QPointer<KvPopUpButton> popUp = fieldTransactionNumPopUp_;
    item->setActionForTarget(QStringLiteral("changeElementRelevantTransactionNumber:"), this,
                             [this, popUp](KvMenuItem& chosen) {
                               if (popUp) popUp->selectItem(&chosen);
                               changeElementRelevantTransactionNumber();
                             });
    transactions->addItem(item);
  }
  fieldTransactionNumPopUp_->setMenu(transactions);
  fieldTransactionNumPopUp_->selectItemAtIndex(0);
  dataTypeLabel_ = createLabelWithRect(QRectF(), text("_DATATYPE"));

  elementNumBoxesTextField_ =
      createTextFieldWithRect(QRectF(), text("_BOXES"), &Self::changeElementNumBoxes);
  boxesLabel_ = createLabelWithRect(QRectF(), text("_BOXES"));
  elementPrefixTextField_ =
      createTextFieldWithRect(QRectF(), text("_WITHOUT_PREFIX"), &Self::changeElementPrefix);
  elementSuffixTextField_ =
      createTextFieldWithRect(QRectF(), text("_WITHOUT_SUFFIX"), &Self::changeElementSuffix);
  preSuffixFilterLabel_ = createLabelWithRect(QRectF(), text("_FILTER_PREFIX_SUFFIX"));

  measurementPopUp_ = new KvPopUpButton(QRectF(), this);  // owned by the view tree
  auto* units = new KvMenu();
  const char* unitKeys[] = {"_TEMPLATE_MEASUREMENTS_IN_CM", "_TEMPLATE_MEASUREMENTS_IN_INCH"};
  // Tag 0 is centimetres and tag 1 is inches. updateGuiWithTemplateDictionary selects by these
  // tags and changeElementMeasurement translates them back into the unit constants.
  for (int tag = 0; tag < 2; ++tag) {
    auto* item = new KvMenuItem(text(unitKeys[tag]));
    item->setTag(tag);
    const QPointer<KvPopUpButton> popUp = measurementPopUp_;
    item->setActionForTarget(QStringLiteral("changeElementMeasurement:"), this,
                             [this, popUp](KvMenuItem& chosen) {
                               if (popUp) popUp->selectItem(&chosen);
                               changeElementMeasurement();
                             });
    units->addItem(item);
  }
  measurementPopUp_->setMenu(units);
  printerRightSideButton_ = new KvCheckbox(QRectF(), this);  // owned by the view tree
  printerRightSideButton_->setTitle(text("_TEMPLATE_PRINTER_MOVE_IN_DIRECTION_RIGHT_SIDE"));
  printerRightSideButton_->setTargetAction(this,
                                           [this](KvCheckbox&) { changePrinterRightStatus(); });
  documentLabel_ = new KvLabel(QRectF(), this);  // owned by the view tree; default font
  documentLabel_->setFlipped(true);
  documentLabel_->setText(text("_DOCUMENT"));
  documentWidthTextField_ =
      createTextFieldWithRect(QRectF(), text("_WIDTH"), &Self::changeDocumentWidth);
  docWidthLabel_ = createLabelWithRect(QRectF(), text("_WIDTH"));
  documentHeightTextField_ =
      createTextFieldWithRect(QRectF(), text("_HEIGHT"), &Self::changeDocumentHeight);
  docHeightLabel_ = createLabelWithRect(QRectF(), text("_HEIGHT"));

  // Tab runs through the fields in reading order.
  QWidget* previous = nullptr;
  // setTabOrder links two widgets at a time, so each field is tied to the one before it: X to Y, Y
  // to width and so on. The order of this list is the tab order, and a new field has to be
  // inserted at its place.
  for (QWidget* widget : std::initializer_list<QWidget*>{
           elementXPosTextField_, elementYPosTextField_, elementWidthTextField_,
           elementHeightTextField_, elementMaxCharsTextField_, elementNumBoxesTextField_,
           elementPrefixTextField_, elementSuffixTextField_, documentWidthTextField_,
           documentHeightTextField_}) {
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

// The element controls have fixed places and end at x = 526, while the document controls hang on
// the right edge, from W - 226 to W - 64. At W = 800 they span 574 to 736. The two groups just
// touch at W = 752, so that is the least width the layout needs.
void KvTransferPrintingEditControlsView::layoutSubviews() {
  const double W = bounds().width();
  elementPlusButton_->setFrame(QRectF(20, 15, 24, 24));
  elementMinusButton_->setFrame(QRectF(64, 15, 24, 24));
  elementLeftButton_->setFrame(QRectF(110, 15, 30, 24));
  elementRightButton_->setFrame(QRectF(150, 15, 30, 24));
  elementXPosTextField_->setFrame(QRectF(20, 43, 70, 22));
  elementXPositionLabel_->setFrame(QRectF(20, 65, 70, 11));
  elementYPosTextField_->setFrame(QRectF(112, 43, 70, 22));
  elementYPositionLabel_->setFrame(QRectF(112, 65, 70, 11));
  elementWidthTextField_->setFrame(QRectF(20, 76, 70, 22));
  elementWidthLabel_->setFrame(QRectF(20, 98, 70, 11));
  elementHeightTextField_->setFrame(QRectF(112, 76, 70, 22));
  elementHeightLabel_->setFrame(QRectF(112, 98, 70, 11));
  alignmentControl_->setFrame(QRectF(188, 42, 69, 25));
  elementMaxCharsTextField_->setFrame(QRectF(190, 76, 65, 22));
  maxCharsLabel_->setFrame(QRectF(190, 98, 65, 11));
  backgroundImageButton_->setFrame(QRectF(277, 15, 249, 25));
  elementUseBoxesCheckbox_->setFrame(QRectF(275, 46, 112, 18));
  fieldTypePopUp_->setFrame(QRectF(377, 43, 93, 25));
  fieldTransactionNumPopUp_->setFrame(QRectF(478, 43, 48, 25));
  dataTypeLabel_->setFrame(QRectF(377, 65, 149, 11));
  elementNumBoxesTextField_->setFrame(QRectF(277, 76, 65, 22));
  boxesLabel_->setFrame(QRectF(277, 98, 65, 11));
  elementPrefixTextField_->setFrame(QRectF(350, 76, 84, 22));
  elementSuffixTextField_->setFrame(QRectF(442, 76, 84, 22));
  preSuffixFilterLabel_->setFrame(QRectF(350, 98, 176, 11));
  measurementPopUp_->setFrame(QRectF(W - 226, 15, 162, 25));
  printerRightSideButton_->setFrame(QRectF(W - 226, 40, 162, 18));
  documentLabel_->setFrame(QRectF(W - 226, 59, 162, 17));
  documentWidthTextField_->setFrame(QRectF(W - 226, 76, 70, 22));
  docWidthLabel_->setFrame(QRectF(W - 226, 98, 70, 11));
  // Offset by 92 from the width field, the same distance as between the X and Y fields at 20 and
  // 112, so both groups have the same column spacing.
  documentHeightTextField_->setFrame(QRectF(W - 134, 76, 70, 22));
  docHeightLabel_->setFrame(QRectF(W - 134, 98, 70, 11));
}

// Lays out again when the size differs; a move alone keeps the controls' places, which are
// relative to this view. The old size has to be taken before the base class overwrites it.
void KvTransferPrintingEditControlsView::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  if (old != frame.size()) layoutSubviews();
}

void KvTransferPrintingEditControlsView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  KvView::setFrameSize(size);
  if (old != size) layoutSubviews();
}

// ---- Showing ----------------------------------------------------------------------------------

QString KvTransferPrintingEditControlsView::decimalText(const QVariant& value) const {
  // An invalid variant means that the key is missing. The field is then left empty, so it is not
  // mistaken for a stored 0.
  if (!value.isValid()) return QString();
  return KvTransferNumberFormatters::format(*decimalNumberFormatter_, value.toFloat());
}

QString KvTransferPrintingEditControlsView::wholeNumberText(const QVariant& value) const {
  // As in decimalText, a missing value gives an empty field and not "0".
  if (!value.isValid()) return QString();
  return KvTransferNumberFormatters::format(*normalNumberFormatter_, double(value.toLongLong()));
}

void KvTransferPrintingEditControlsView::updateGuiWithTemplateDictionary(
    const std::shared_ptr<KvTransferTemplateDictionary>& dict) {
  // Held weakly, so the view does not keep a closed template alive; users of templateDict_ have to
  // lock it and cope with null. With a null dictionary the controls go on showing their last
  // contents.
  templateDict_ = dict;
  if (!dict) return;
  documentWidthTextField_->setText(decimalText(dict->value(K::kDocumentWidth)));
  documentHeightTextField_->setText(decimalText(dict->value(K::kDocumentHeight)));
  // The default is written into the shared dictionary and not just displayed, so other holders of
  // the dictionary see it too. The delegate is not told about it.
  if (!dict->contains(K::kUnit)) dict->values.insert(K::kUnit, K::kUnitCm);
  const QString unit = dict->stringValue(K::kUnit);
  // A unit that is neither of the two constants leaves the pop-up's selection as it was.
  if (unit == K::kUnitInch) measurementPopUp_->selectItemWithTag(1);
  if (unit == K::kUnitCm) measurementPopUp_->selectItemWithTag(0);
  if (!dict->contains(K::kPrinterRight)) dict->values.insert(K::kPrinterRight, true);
  printerRightSideButton_->setIsON(dict->value(K::kPrinterRight).toBool());
  // The menu is made anew on each call. Its entry for the element's type is selected in
  // setSelectedTextFieldElementTo, which therefore needs this to have run before.
  fieldTypePopUp_->setMenu(createFieldTypeMenu());
}

// The document controls and the buttons for adding, removing and stepping are left out, since they
// do not edit the selected element's fields.
void KvTransferPrintingEditControlsView::setElementControlsEnabled(bool enabled) {
  for (QWidget* widget : std::initializer_list<QWidget*>{
           elementXPosTextField_, elementYPosTextField_, elementWidthTextField_,
           elementHeightTextField_, elementMaxCharsTextField_, elementUseBoxesCheckbox_,
           alignmentControl_, fieldTypePopUp_, fieldTransactionNumPopUp_, elementPrefixTextField_,
           elementSuffixTextField_}) {
    widget->setEnabled(enabled);
  }
  // The box count also depends on the boxes checkbox, so it can be switched off here but not on.
  // When an element is selected, setSelectedTextFieldElementTo decides on it.
  if (!enabled) elementNumBoxesTextField_->setEnabled(false);
}

void KvTransferPrintingEditControlsView::setSelectedTextFieldElementTo(
    const KvTransferTemplateElementRef& element) {
  // The reference is shared with its owner, so changePositionOfSelectedElementTo edits the
  // template's own element. A null reference means no selection: the controls are disabled but
  // keep the texts of the last element.
  selected_ = element;
  if (!element) {
    setElementControlsEnabled(false);
    return;
  }
  setElementControlsEnabled(true);
  const QVariantMap& e = *element;
  elementXPosTextField_->setText(decimalText(e.value(K::kX)));
  elementYPosTextField_->setText(decimalText(e.value(K::kY)));
  elementWidthTextField_->setText(decimalText(e.value(K::kWidth)));
  elementHeightTextField_->setText(decimalText(e.value(K::kHeight)));
  const QString alignment = e.value(K::kAlignment).toString();
  // A missing or unknown alignment is shown as left.
  alignmentControl_->setSelectedIndex(alignment == K::kAlignmentCenter  ? 1
                                      : alignment == K::kAlignmentRight ? 2
                                                                        : 0);
  // An element without a type reads as 0, the tag of the first entry, so it shows as "none" and
  // not as an empty choice.
  fieldTypePopUp_->selectItemWithTag(e.value(K::kType).toLongLong());
  // Selected by position, in line with changeElementRelevantTransactionNumber, which reports a
  // position. A missing value reads as 0 and shows transaction 1.
  fieldTransactionNumPopUp_->selectItemAtIndex(e.value(K::kRelevantTransactionIndex).toLongLong());
  elementPrefixTextField_->setText(e.value(K::kPrefix).toString());
  elementSuffixTextField_->setText(e.value(K::kSuffix).toString());
  elementMaxCharsTextField_->setText(wholeNumberText(e.value(K::kMaxChars)));
  const bool useBoxes = e.value(K::kUseBoxes).toBool();
  elementUseBoxesCheckbox_->setIsON(useBoxes);
  // Has to follow setElementControlsEnabled, which does not enable this field. An element without
  // the boxes setting reads as false and leaves it disabled.
  elementNumBoxesTextField_->setEnabled(useBoxes);
  elementNumBoxesTextField_->setText(wholeNumberText(e.value(K::kNumBoxes)));
}

// Writes the coordinates straight into the selected element and refreshes the two fields; the
// delegate is not called, so whoever moves the element has to take care of any redraw. Does
// nothing without a selection.
void KvTransferPrintingEditControlsView::changePositionOfSelectedElementTo(const QPointF& point) {
  if (!selected_) return;
  // Stored as float, the type decimalText converts to, and read back for display, so the field
  // shows the stored value and not the more precise one in the point.
  selected_->insert(K::kX, float(point.x()));
  elementXPosTextField_->setText(decimalText(selected_->value(K::kX)));
  selected_->insert(K::kY, float(point.y()));
  elementYPosTextField_->setText(decimalText(selected_->value(K::kY)));
}

// ---- Reporting --------------------------------------------------------------------------------

void KvTransferPrintingEditControlsView::report(qint32 code, const QVariant& value) {
  // The changes to settings pass through here, so a view without a delegate can be operated but
  // changes nothing in the template this way. What type the value has depends on the code: a
  // number, a text, a flag, a map or an image.
  if (delegate_) delegate_->transferTemplateDidChangeSettingsForTypeWithObject(code, value);
}

// Text the formatter cannot parse is not reported and stays in the field, so the template keeps
// its old value while the user can correct the entry. Nothing is written to selected_ here; that
// is left to the delegate.
void KvTransferPrintingEditControlsView::reportDecimal(qint32 code, KvTextField* field) {
  if (!delegate_) return;
  const std::optional<double> value =
      KvTransferNumberFormatters::parse(*decimalNumberFormatter_, field->text());
  if (value) report(code, *value);
}

void KvTransferPrintingEditControlsView::reportWholeNumber(qint32 code, KvTextField* field) {
  if (!delegate_) return;
  const std::optional<double> value =
      KvTransferNumberFormatters::parse(*normalNumberFormatter_, field->text());
  // The parser returns a double; the cast makes the variant hold an integer, so 12.0 arrives as
  // 12. A fraction would be cut off.
  if (value) report(code, qint64(*value));
}

// The key must name the same measure as the code, because it is used to fetch the stored value
// when the input is refused.
void KvTransferPrintingEditControlsView::reportDocumentLength(qint32 code, KvTextField* field,
                                                              const QString& key) {
  if (!delegate_) return;
  const std::optional<double> value =
      KvTransferNumberFormatters::parse(*decimalNumberFormatter_, field->text());
  if (!value) return;
  // A form without width or height would make fitting it onto the page divide by zero: such a
  // value is not passed on and the field shows the stored one again.
  if (*value <= 0) {
    // The template may be gone by now, in which case there is no stored value to return to and the
    // field is cleared. With a stored width of 21, entering 0 brings 21 back and the delegate is
    // not called.
    const std::shared_ptr<KvTransferTemplateDictionary> dict = templateDict_.lock();
    field->setText(dict ? decimalText(dict->value(key)) : QString());
    return;
  }
  report(code, *value);
}

void KvTransferPrintingEditControlsView::changeDocumentHeight() {
  reportDocumentLength(DocumentHeight, documentHeightTextField_, K::kDocumentHeight);
}

void KvTransferPrintingEditControlsView::changeDocumentWidth() {
  reportDocumentLength(DocumentWidth, documentWidthTextField_, K::kDocumentWidth);
}

// Reports the unit constant that the dictionary uses, not the tag. The numbers in the fields are
// not converted here.
void KvTransferPrintingEditControlsView::changeElementMeasurement() {
  const KvMenuItem* item = measurementPopUp_->selectedItem();
  if (!item) return;
  if (item->tag() == 0) report(Measurement, K::kUnitCm);
  if (item->tag() == 1) report(Measurement, K::kUnitInch);
}

void KvTransferPrintingEditControlsView::changePrinterRightStatus() {
  report(PrinterRight, printerRightSideButton_->isON());
}

// This and the next three handlers differ in nothing but code and field, which must belong
// together: a wrong pair would write one measure into another without any error.
void KvTransferPrintingEditControlsView::changeElementXPos() {
  reportDecimal(ElementX, elementXPosTextField_);
}

void KvTransferPrintingEditControlsView::changeElementYPos() {
  reportDecimal(ElementY, elementYPosTextField_);
}

void KvTransferPrintingEditControlsView::changeElementWidth() {
  reportDecimal(ElementWidth, elementWidthTextField_);
}

void KvTransferPrintingEditControlsView::changeElementHeight() {
  reportDecimal(ElementHeight, elementHeightTextField_);
}

void KvTransferPrintingEditControlsView::changeElementMaxChars() {
  reportWholeNumber(ElementMaxChars, elementMaxCharsTextField_);
}

void KvTransferPrintingEditControlsView::changeElementUseBoxes() {
  if (!delegate_) return;
  const bool on = elementUseBoxesCheckbox_->isON();
  // Follows the checkbox at once, so the count can be entered without selecting the element again.
  elementNumBoxesTextField_->setEnabled(on);
  report(ElementUseBoxes, on);
}

void KvTransferPrintingEditControlsView::changeElementNumBoxes() {
  reportWholeNumber(ElementNumBoxes, elementNumBoxesTextField_);
}

// The text is passed on as typed, spaces included. Clearing the field reports an empty string,
// which is how a prefix is removed.
void KvTransferPrintingEditControlsView::changeElementPrefix() {
  report(ElementPrefix, elementPrefixTextField_->text());
}

void KvTransferPrintingEditControlsView::changeElementSuffix() {
  report(ElementSuffix, elementSuffixTextField_->text());
}

// The counterpart of the mapping in setSelectedTextFieldElementTo. An index other than 1 or 2 is
// reported as left.
void KvTransferPrintingEditControlsView::changeAlignment() {
  const qint64 segment = alignmentControl_->selectedSegment();
  report(ElementAlignment, segment == 1   ? K::kAlignmentCenter
                           : segment == 2 ? K::kAlignmentRight
                                          : K::kAlignmentLeft);
}

void KvTransferPrintingEditControlsView::changeElementRelevantTransactionNumber() {
  const KvMenuItem* item = fieldTransactionNumPopUp_->selectedItem();
  if (!item || !fieldTransactionNumPopUp_->menu()) return;
  const std::vector<KvMenuItem*> items = fieldTransactionNumPopUp_->menu()->items();
  // The position in the menu is reported and the tag is not used. An item that does not belong to
  // the present menu is ignored.
  const auto it = std::find(items.begin(), items.end(), item);
  if (it != items.end()) report(ElementTransaction, qint64(it - items.begin()));
}

void KvTransferPrintingEditControlsView::changeElementType() {
  const KvMenuItem* item = fieldTypePopUp_->selectedItem();
  // Reports the tag, that is the number from kFieldTypes. Separators and menu order therefore have
  // no effect on the value.
  if (item) report(ElementType, item->tag());
}

void KvTransferPrintingEditControlsView::addTextElement() {
  report(AddElement,
         QVariantMap{{K::kWidth, 4.0f}, {K::kHeight, 0.5f}, {K::kX, 1.0f}, {K::kY, 1.0f}});
}

// No value says which element is meant, so the delegate has to know the selection itself.
// selected_ is not cleared here; that takes a call of setSelectedTextFieldElementTo with the next
// element or null.
void KvTransferPrintingEditControlsView::removeSelectedTextElement() {
  report(RemoveElement, QVariant());
}

// The view knows the selected element but not the list it belongs to, so stepping is left to the
// delegate, which has to hand the new element back through setSelectedTextFieldElementTo for the
// fields to change.
void KvTransferPrintingEditControlsView::nextTextElement() {
  if (delegate_) delegate_->selectNextTextElement();
}

void KvTransferPrintingEditControlsView::prevTextElement() {
  if (delegate_) delegate_->selectPrevTextElement();
}

// ---- Background image -------------------------------------------------------------------------

QString KvTransferPrintingEditControlsView::startFolderForImagePanel() {
  // Without a Pictures folder the panel opens in the home folder, not the documents.
  const QString pictures = QDir::home().filePath(QStringLiteral("Pictures"));
  return kvp::fileDialogStartFolder(imageDirectoryDefaultsKey(),
                                    QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
}

QStringList KvTransferPrintingEditControlsView::allowedImageExtensions() {
  // What Qt can decode depends on the image plugins present at run time, so the list is worked out
  // on each call. If only "png" and "jpg" were available, the result would be "jpg", "png", in the
  // order of kAllowedImageExtensions.
  const QList<QByteArray> decodable = QImageReader::supportedImageFormats();
  QStringList extensions;
  for (const char* extension : kAllowedImageExtensions) {
    if (decodable.contains(QByteArray(extension))) extensions << QString::fromLatin1(extension);
  }
  return extensions;
}

// Has the user choose a picture, remembers its folder and reports the decoded image. Cancelling,
// an oversized picture or a failed read ends the method without a report, so the present
// background stays.
void KvTransferPrintingEditControlsView::changeTemplateImage() {
  const QString start = startFolderForImagePanel();
  const QStringList extensions = allowedImageExtensions();
  QString folder;
  QString file;
  // A chooser that has been set takes the place of the dialog. It gets the same start folder and
  // extensions, returns the file and has to fill in the folder, since that is saved below; an
  // empty file means cancelled.
  if (imageChooser_) {
    file = imageChooser_(start, extensions, &folder);
  } else {
    QFileDialog dialog(window(), QString(), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
    // Patterns separated by spaces form one filter, as in "*.jpg *.png", so the files of all
    // formats are listed together.
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      file = dialog.selectedFiles().constFirst();
      folder = dialog.directory().absolutePath();
    }
  }
  if (file.isEmpty()) return;
  // Saved before the picture is read, so the folder is remembered even if this file turns out to
  // be unusable. After a cancelled choice it is left alone.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(folder, imageDirectoryDefaultsKey());
  QImageReader reader(file);
  // Asks for the size before decoding, so an oversized picture is refused without its pixels being
  // allocated. At 4 bytes a pixel, 8192 by 8192 is exactly 256 MiB and still accepted, 8193 by
  // 8192 is not. The product is formed in 64 bits because 50000 by 50000 would already overflow an
  // int. Where the reader cannot tell the size in advance, the limit is not applied.
  const QSize size = reader.size();
  // A picture that would need more than 256 MiB once decoded is not read.
  if (size.isValid() && qint64(size.width()) * size.height() * 4 > 256LL * 1024 * 1024) return;
  QImage image;
  if (!reader.read(&image)) return;
  // The delegate receives the decoded picture and not the path, so it does not depend on the file
  // staying where it is.
  report(TemplateImage, image);
}
