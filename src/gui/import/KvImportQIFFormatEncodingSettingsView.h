#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

class KvCImportEncodingObject;
class KvImportQIFGuiCtrl;
class KvLabel;
class KvPopUpButton;

// The top of the QIF import sheet: the date format, number format and text encoding the importer
// reads the file with. Every choice goes at once to the importer as a one-key dictionary (the
// encoding as its position in the offered list); the importer reads the file again and answers
// with the complete settings. Main thread only; the controller is not owned.
class KvImportQIFFormatEncodingSettingsView : public KvView {
 public:
  explicit KvImportQIFFormatEncodingSettingsView(const QRectF& frame = QRectF(),
                                                 QWidget* parent = nullptr);
  ~KvImportQIFFormatEncodingSettingsView() override;

  KvImportQIFGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportQIFGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // "DateFormat", "NumberFormat", "CharacterEncodingsArray", "CharacterEncoding", each when there.
  void updateGuiWithSettings(const QVariantMap& settings);

  void dateFormatChanged(qint64 tag);
  void numberFormatChanged(qint64 tag);
  void characterEncodingChanged(qsizetype index);

  KvPopUpButton* dateFormatPopUpButton() const { return dateFormatPopUpButton_; }
  KvPopUpButton* numberFormatPopUpButton() const { return numberFormatPopUpButton_; }
  KvPopUpButton* characterEncodingsPopUpButton() const { return characterEncodingsPopUpButton_; }
  const std::shared_ptr<KvCImportEncodingObject>& encodingObject() const { return encodingObject_; }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  void rebuildEncodingMenu();
  void send(const QString& key, const QVariant& value);

  KvImportQIFGuiCtrl* guiCtrl_ = nullptr;
  KvLabel* settingsToInterpretFileLabel_ = nullptr;
  KvLabel* dateFormatLabel_ = nullptr;
  KvLabel* numberFormatLabel_ = nullptr;
  KvLabel* characterEncodingsLabel_ = nullptr;
  KvPopUpButton* dateFormatPopUpButton_ = nullptr;
  KvPopUpButton* numberFormatPopUpButton_ = nullptr;
  KvPopUpButton* characterEncodingsPopUpButton_ = nullptr;
  std::vector<std::shared_ptr<KvCImportEncodingObject>> encodingsArray_;
  std::shared_ptr<KvCImportEncodingObject> encodingObject_;
};
