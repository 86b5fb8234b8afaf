#pragma once

#include <QtCore/QList>

#include "KvPrintAccessorizingViewProtocol.h"
#include "KvView.h"

class KvCheckbox;
class KvTransactionListPrintCtrl;

// The print options of a transaction list beside the print panel's preview: eight check boxes,
// one per option of its layout, each applied at once and followed by a preview update. Shows the
// options as they were when the job started. The layout owns the view; neither the layout nor
// the accessory controller is owned by it. Main thread only.
class KvOsxTransactionListPrintView : public KvView, public KvPrintAccessorizingViewProtocol {
 public:
  KvOsxTransactionListPrintView(const QRectF& frame, KvTransactionListPrintCtrl* printCtrl);
  ~KvOsxTransactionListPrintView() override;

  KvAccessorizingAdditionalCtrl* accessorizingCtrl() const override { return accessorizingCtrl_; }
  void setAccessorizingCtrl(KvAccessorizingAdditionalCtrl* controller) override {
    accessorizingCtrl_ = controller;
  }
  QWidget* accessoryWidget() override { return this; }

  KvCheckbox* showTagsForEntryCheckbox() const { return boxes_[0]; }
  KvCheckbox* useOneColumnForIncomeOutputCheckbox() const { return boxes_[1]; }
  KvCheckbox* useNegativePositiveAmountColorsCheckbox() const { return boxes_[2]; }
  KvCheckbox* showTransactionTitleInFullWidthCheckbox() const { return boxes_[3]; }
  KvCheckbox* showCommentForEntryCheckbox() const { return boxes_[4]; }
  KvCheckbox* showAccountDescCheckbox() const { return boxes_[5]; }
  KvCheckbox* showFilterCheckbox() const { return boxes_[6]; }
  KvCheckbox* showDayBalancesCheckbox() const { return boxes_[7]; }

  void createCheckboxes();
  void layoutSubviews() override;

 private:
  void checkboxDidChange(int index, bool on);

  KvTransactionListPrintCtrl* printCtrl_;                       // not owned
  KvAccessorizingAdditionalCtrl* accessorizingCtrl_ = nullptr;  // not owned
  QList<KvCheckbox*> boxes_;  // children, in the order of creation
};
