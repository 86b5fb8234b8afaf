#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>

#include "KvDateTextViewProtocol.h"
#include "KvError.h"
#include "KvViewDelegateProtocol.h"

class KvCDEntry;
class KvCDRecurringRule;
class KvCTransactionsManager;
class KvDateTextView;
class KvDetailPaneContainerView;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvPopover;
class KvTextField;

// Edits the recurring rule of one transaction in a popover of the entry inspector: how often it
// repeats and when the repetition ends. Every change goes at once to the transactions manager,
// which creates, changes or removes the rule and its future entries; the popover then shows the
// rule as it stands and presents an error after that refresh. Typed numbers are read with the
// locale's integer rules and held to at most 9999, so a huge value never wraps to a negative
// count. Main thread only; the entry is not owned (the inspector closes the popover when the
// entry goes). One controller serves one opening of the popover.
class KvLocalRecurringTransactionGuiCtrl : public QObject,
                                           public KvViewDelegateProtocol,
                                           public KvDateTextViewProtocol {
 public:
  static constexpr qint64 kMaximumNumber = 9999;

  explicit KvLocalRecurringTransactionGuiCtrl(KvCDEntry* entry);
  ~KvLocalRecurringTransactionGuiCtrl() override;

  KvCDEntry* entry() const { return entry_; }
  KvDetailPaneContainerView* contentView() const;
  KvPopover* popover() const { return popover_; }
  // Keeps the host's popover (not owned) and lays out again, which sizes it.
  void setPopover(KvPopover* popover);
  KvCTransactionsManager* transactionManager() const;

  void updateGui();
  void layoutContentView();
  void changeRepeatModusTo(qint64 code);
  void changeRepeatFactor();
  void changeEndMode(qint64 code);
  void changeEndDateTo(const QDateTime& date);
  void changeEndTimesFactor();

  // The integer a typed text begins with, read with the locale's rules (group separators
  // allowed); 0 for text that does not begin with a number, ±kMaximumNumber beyond it.
  static qint64 typedNumber(const QString& text);

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                            const QString& text) override;

  KvPopUpButton* repeatModusPopUp() const { return repeatModusPopUp_; }
  KvPopUpButton* endPopUp() const { return endPopUp_; }
  KvTextField* repeatFactorTextField() const { return repeatFactorTextField_; }
  KvTextField* endTimesTextField() const { return endTimesTextField_; }
  KvDateTextView* endDateTextField() const { return endDateTextField_; }
  KvLabel* repeatLabel() const { return repeatLabel_; }
  KvLabel* repeatFactorLabelPrefix() const { return repeatFactorLabelPrefix_; }
  KvLabel* repeatFactorLabelSuffix() const { return repeatFactorLabelSuffix_; }
  KvLabel* endLabel() const { return endLabel_; }
  KvLabel* endTimesLabelPrefix() const { return endTimesLabelPrefix_; }

 private:
  void loadGui();
  KvMenu* buildRepeatModeMenu();
  KvMenu* buildEndModeMenu();
  KvCDRecurringRule* rule() const;
  void finishChange(const KvErrorPtr& error);

  KvCDEntry* entry_ = nullptr;
  QPointer<KvDetailPaneContainerView> contentView_;  // owned (no parent until the popover)
  KvLabel *titleLabel_ = nullptr, *repeatLabel_ = nullptr, *repeatFactorLabelPrefix_ = nullptr,
          *repeatFactorLabelSuffix_ = nullptr, *endLabel_ = nullptr,
          *endTimesLabelPrefix_ = nullptr, *endTimesLabelSuffix_ = nullptr;
  KvPopUpButton *repeatModusPopUp_ = nullptr, *endPopUp_ = nullptr;
  KvTextField *repeatFactorTextField_ = nullptr, *endTimesTextField_ = nullptr;
  KvDateTextView* endDateTextField_ = nullptr;
  KvPopover* popover_ = nullptr;  // not owned
};
