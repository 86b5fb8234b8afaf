#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

class KvCDAccount;
class KvImportQIFGuiCtrl;
class KvLabel;
class KvPopUpButton;

// The database account that receives the QIF entries for which the file names no account. Every
// complete settings update starts the pop-up again at the first account. With no account in the
// database it reports -1 and says that such entries are not imported. Main thread only; the
// controller and the accounts are not owned.
class KvImportQIFStandardAccountView : public KvView {
 public:
  explicit KvImportQIFStandardAccountView(const QRectF& frame = QRectF(),
                                          QWidget* parent = nullptr);
  ~KvImportQIFStandardAccountView() override;

  KvImportQIFGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportQIFGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // Takes "AvailableAccounts" when the dictionary is a complete one (it holds the formats).
  void updateGuiWithSettings(const QVariantMap& settings);
  void standardAccountChanged(qint64 index);
  // {"StandardAccount": the chosen position in the accounts, -1 without accounts}.
  QVariantMap importSettings();

  KvPopUpButton* standardAccountPopUpButton() const { return standardAccountPopUpButton_; }
  // Shown only while the database has no account.
  KvLabel* noAccountLabel() const { return noAccountLabel_; }
  const QList<KvCDAccount*>& availableAccounts() const { return availableAccounts_; }
  qint64 selectedStandardAccountIndex() const { return selectedStandardAccountIndex_; }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  qint64 selectedIndex() const;

  KvImportQIFGuiCtrl* guiCtrl_ = nullptr;
  KvLabel* standardAccountDescLabel_ = nullptr;
  KvLabel* standardAccountLabel_ = nullptr;
  KvLabel* noAccountLabel_ = nullptr;
  KvPopUpButton* standardAccountPopUpButton_ = nullptr;
  QList<KvCDAccount*> availableAccounts_;
  qint64 selectedStandardAccountIndex_ = -1;
};
