#pragma once

#include <QtCore/QStringList>

#include <functional>
#include <memory>

#include "KvTransferTemplateDictionary.h"
#include "KvView.h"

class KvButton;
class KvCNumberFormatter;
class KvCheckbox;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvSegmentedControl;
class KvTextField;
class KvTransferPrintingTemplateEditingProtocol;

// The panel that edits a transfer-form template in edit mode: the form's size, unit and printer
// feed side, the background image, and every property of the selected text element, with
// buttons that add, remove and step through elements. It owns no template data: it shows what
// it is given and reports each change as one setting code and value to its delegate, which
// stores it. Numbers are shown and read in the user's locale. Main thread only; the delegate and
// the template are not owned, the selected element is kept alive.
class KvTransferPrintingEditControlsView : public KvView {
 public:
  // Setting codes sent with transferTemplateDidChangeSettingsForTypeWithObject.
  enum SettingCode : qint32 {
    DocumentHeight = 0,
    DocumentWidth = 1,
    Measurement = 2,
    PrinterRight = 3,
    ElementX = 4,
    ElementY = 5,
    ElementWidth = 6,
    ElementHeight = 7,
    ElementMaxChars = 8,
    ElementUseBoxes = 9,
    ElementNumBoxes = 10,
    ElementPrefix = 11,
    ElementSuffix = 12,
    ElementAlignment = 13,
    TemplateImage = 14,
    ElementTransaction = 15,
    ElementType = 16,
    AddElement = 17,
    RemoveElement = 18,
  };

  KvTransferPrintingEditControlsView(const QRectF& frame,
                                     KvTransferPrintingTemplateEditingProtocol* delegate,
                                     QWidget* parent = nullptr);
  ~KvTransferPrintingEditControlsView() override;

  static const QString& imageDirectoryDefaultsKey();  // "TransferPrintTemplateImageDirectory"

  // Shows the form's values; fills in a missing "unit" ("cm") and "printer_right" (true).
  void updateGuiWithTemplateDictionary(const std::shared_ptr<KvTransferTemplateDictionary>& dict);
  // Shows the element's values, or greys the element controls out for none.
  void setSelectedTextFieldElementTo(const KvTransferTemplateElementRef& element);
  const KvTransferTemplateElementRef& selectedTextFieldElement() const { return selected_; }
  // Stores a dragged element's position (single precision) and shows it.
  void changePositionOfSelectedElementTo(const QPointF& point);

  // The field-type menu: a new menu each time, tags the "type" codes.
  KvMenu* createFieldTypeMenu();

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

  // The background image: where the open panel starts (the stored folder, else ~/Pictures,
  // else home), and the extensions it offers (those Qt can decode).
  static QString startFolderForImagePanel();
  static QStringList allowedImageExtensions();
  // Runs the open panel; replaced by tests. Answers the chosen file and the panel's folder, or
  // an empty file when cancelled.
  using ImageChooser = std::function<QString(const QString& startFolder,
                                             const QStringList& extensions, QString* folder)>;
  void setImageChooser(ImageChooser chooser) { imageChooser_ = std::move(chooser); }

  // ---- Actions of the controls ----
  void changeDocumentHeight();
  void changeDocumentWidth();
  void changeElementMeasurement();
  void changePrinterRightStatus();
  void changeElementXPos();
  void changeElementYPos();
  void changeElementWidth();
  void changeElementHeight();
  void changeElementMaxChars();
  void changeElementUseBoxes();
  void changeElementNumBoxes();
  void changeElementPrefix();
  void changeElementSuffix();
  void changeAlignment();
  void changeTemplateImage();
  void changeElementRelevantTransactionNumber();
  void changeElementType();
  void addTextElement();
  void removeSelectedTextElement();
  void nextTextElement();
  void prevTextElement();

  // ---- The controls (for the window's key-view loop and for tests) ----
  KvTextField* documentWidthTextField() const { return documentWidthTextField_; }
  KvTextField* documentHeightTextField() const { return documentHeightTextField_; }
  KvPopUpButton* measurementPopUp() const { return measurementPopUp_; }
  KvCheckbox* printerRightSideButton() const { return printerRightSideButton_; }
  KvTextField* elementXPosTextField() const { return elementXPosTextField_; }
  KvTextField* elementYPosTextField() const { return elementYPosTextField_; }
  KvTextField* elementWidthTextField() const { return elementWidthTextField_; }
  KvTextField* elementHeightTextField() const { return elementHeightTextField_; }
  KvTextField* elementMaxCharsTextField() const { return elementMaxCharsTextField_; }
  KvTextField* elementNumBoxesTextField() const { return elementNumBoxesTextField_; }
  KvCheckbox* elementUseBoxesCheckbox() const { return elementUseBoxesCheckbox_; }
  KvTextField* elementPrefixTextField() const { return elementPrefixTextField_; }
  KvTextField* elementSuffixTextField() const { return elementSuffixTextField_; }
  KvSegmentedControl* alignmentControl() const { return alignmentControl_; }
  KvPopUpButton* fieldTypePopUp() const { return fieldTypePopUp_; }
  KvPopUpButton* fieldTransactionNumPopUp() const { return fieldTransactionNumPopUp_; }
  KvButton* elementPlusButton() const { return elementPlusButton_; }
  KvButton* elementMinusButton() const { return elementMinusButton_; }
  KvButton* elementLeftButton() const { return elementLeftButton_; }
  KvButton* elementRightButton() const { return elementRightButton_; }
  KvButton* backgroundImageButton() const { return backgroundImageButton_; }

 private:
  void loadGuiElements();
  KvLabel* createLabelWithRect(const QRectF& frame, const QString& text);
  KvTextField* createTextFieldWithRect(const QRectF& frame, const QString& placeholder,
                                       void (KvTransferPrintingEditControlsView::*action)());
  KvButton* createIconButton(const QString& svgName, int style,
                             void (KvTransferPrintingEditControlsView::*action)());
  void report(qint32 code, const QVariant& value);
  void reportDecimal(qint32 code, KvTextField* field);
  void reportWholeNumber(qint32 code, KvTextField* field);
  void reportDocumentLength(qint32 code, KvTextField* field, const QString& key);
  void setElementControlsEnabled(bool enabled);
  QString decimalText(const QVariant& value) const;
  QString wholeNumberText(const QVariant& value) const;

  KvTextField *documentWidthTextField_ = nullptr, *documentHeightTextField_ = nullptr;
  KvPopUpButton* measurementPopUp_ = nullptr;
  KvCheckbox* printerRightSideButton_ = nullptr;
  KvTextField* elementXPosTextField_ = nullptr;
  KvTextField* elementYPosTextField_ = nullptr;
  KvTextField* elementWidthTextField_ = nullptr;
  KvTextField* elementHeightTextField_ = nullptr;
  KvTextField* elementMaxCharsTextField_ = nullptr;
  KvTextField* elementNumBoxesTextField_ = nullptr;
  KvCheckbox* elementUseBoxesCheckbox_ = nullptr;
  KvTextField *elementPrefixTextField_ = nullptr, *elementSuffixTextField_ = nullptr;
  KvSegmentedControl* alignmentControl_ = nullptr;
  KvPopUpButton *fieldTypePopUp_ = nullptr, *fieldTransactionNumPopUp_ = nullptr;
  KvButton* elementPlusButton_ = nullptr;
  KvButton* elementMinusButton_ = nullptr;
  KvButton* elementLeftButton_ = nullptr;
  KvButton* elementRightButton_ = nullptr;
  KvButton* backgroundImageButton_ = nullptr;
  KvLabel* docWidthLabel_ = nullptr;
  KvLabel* docHeightLabel_ = nullptr;
  KvLabel* maxCharsLabel_ = nullptr;
  KvLabel* boxesLabel_ = nullptr;
  KvLabel* preSuffixFilterLabel_ = nullptr;
  KvLabel* dataTypeLabel_ = nullptr;
  KvLabel* elementWidthLabel_ = nullptr;
  KvLabel* elementHeightLabel_ = nullptr;
  KvLabel* elementXPositionLabel_ = nullptr;
  KvLabel* elementYPositionLabel_ = nullptr;
  KvLabel* documentLabel_ = nullptr;
  std::unique_ptr<KvCNumberFormatter> decimalNumberFormatter_;
  std::unique_ptr<KvCNumberFormatter> normalNumberFormatter_;
  KvTransferPrintingTemplateEditingProtocol* delegate_;
  KvTransferTemplateElementRef selected_;
  std::weak_ptr<KvTransferTemplateDictionary> templateDict_;
  ImageChooser imageChooser_;
};
