#pragma once

#include <memory>
#include <optional>

#include "KvView.h"

class KvButton;
class KvCCountry;
class KvLabel;
class KvPopUpButton;
class KvTextField;
class KvTransferPrintingTemplateDescriptionProtocol;

// The sheet that asks for a template's name, country and bank. OK answers the delegate with the
// entered values, Cancel with none; both end the sheet on the holding window. It checks nothing.
// The controls are children of the view (Qt parent ownership). Main thread only; the delegate and
// the holding window are not owned.
class KvTransferPrintingTemplateDescriptionView : public KvView {
 public:
  // What the sheet shows at first; each part optional.
  struct Info {
    std::optional<QString> name;
    std::shared_ptr<KvCCountry> country;
    std::optional<QString> bankName;
  };

  KvTransferPrintingTemplateDescriptionView(KvTransferPrintingTemplateDescriptionProtocol* delegate,
                                            const Info& info, QWidget* parent = nullptr);
  ~KvTransferPrintingTemplateDescriptionView() override;

  // The window the sheet is attached to; cleared when the sheet ends.
  QWidget* holdingWindow() const { return holdingWindow_; }
  void setHoldingWindow(QWidget* window) { holdingWindow_ = window; }

  void okButtonClicked();
  void cancelButtonClicked();

  void layoutSubviews() override;

  KvTextField* templateDescriptionTextField() const { return templateDescriptionTextField_; }
  KvPopUpButton* countrySelectionPopUpButton() const { return countrySelectionPopUpButton_; }
  KvTextField* bankNameTextField() const { return bankNameTextField_; }
  KvButton* okButton() const { return okButton_; }
  KvButton* cancelButton() const { return cancelButton_; }

 private:
  void loadGuiElementsWithDictionary(const Info& info);
  // Ends the sheet with the code: a dialog finishes with it, another window closes.
  void endSheet(int code);

  KvLabel *bankNameLabel_ = nullptr, *countryNameLabel_ = nullptr,
          *templateDescriptionLabel_ = nullptr;
  KvTextField* templateDescriptionTextField_ = nullptr;
  KvPopUpButton* countrySelectionPopUpButton_ = nullptr;
  KvTextField* bankNameTextField_ = nullptr;
  KvButton *okButton_ = nullptr, *cancelButton_ = nullptr;
  KvTransferPrintingTemplateDescriptionProtocol* delegate_;
  QWidget* holdingWindow_ = nullptr;
};
