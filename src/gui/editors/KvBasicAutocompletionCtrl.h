#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "KvAutocompletionTriggerProtocol.h"
#include "KvAutocompletionViewDataSource.h"
#include "KvAutocompletionViewProtocol.h"
#include "KvTextFieldDelegate.h"

class KvAutocompletionView;
class KvTextField;
class QTimer;

// The controller that attaches a completion list to one text field: it takes the field's delegate
// slot (passing every message on to the previous delegate, not owned) and its completion trigger,
// searches `neededTimeToOpen` seconds after the last change the user made, shows or updates the
// list it owns, writes the chosen entry's text into the field and hands the entry to the
// callback, which runs while its callback object lives. Subclasses decide which entries exist and
// how a row looks. Destroying the controller gives the field its previous delegate back, clears
// the trigger and closes the list. Main thread only.
class KvBasicAutocompletionCtrl : public KvTextFieldDelegate,
                                  public KvAutocompletionViewDataSource,
                                  public KvAutocompletionViewProtocol,
                                  public KvAutocompletionTriggerProtocol {
 public:
  using Callback = std::function<void(const QVariant& object)>;

  KvBasicAutocompletionCtrl(KvTextField* field, KvTextFieldDelegate* initialDelegate,
                            Callback callback, const QObject* callbackObject);
  ~KvBasicAutocompletionCtrl() override;
  KvBasicAutocompletionCtrl(const KvBasicAutocompletionCtrl&) = delete;
  KvBasicAutocompletionCtrl& operator=(const KvBasicAutocompletionCtrl&) = delete;

  double neededTimeToOpen() const { return neededTimeToOpen_; }
  void setNeededTimeToOpen(double seconds) { neededTimeToOpen_ = seconds; }
  KvTextField* acTextField() const;
  KvTextFieldDelegate* initialDelegate() const { return initialDelegate_; }
  KvAutocompletionView* autocompletionView() const { return list_.get(); }
  double maxRowsToDisplay() const;
  // The pending search's timer, or null.
  const QTimer* autocompletionDelayTimer() const { return timer_.get(); }

  // One search for the field's current text; shows, updates or closes the list.
  virtual void doAutocompletion() {}
  // The text the choice of an entry writes into the field; none leaves it alone.
  virtual std::optional<QString> representedTextForTextfieldForAutocompletionObject(
      const QVariant& object);

  void delayedAutocompletion();
  void invalidateTimer();
  void invalidateTimerAndClose();

  // The list's questions and messages.
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;
  double rowHeightForObject(const QVariant& object) override;
  void userDidSelectAutocompletionObject(const QVariant& object) override;
  void autocompletionShouldClose(KvAutocompletionView& list) override;
  void autocompletionShouldShowForTextField(KvTextField& field) override;

  // The field's delegate messages: own work, then the previous delegate's answer.
  void controlTextDidBeginEditing(KvTextField& field) override;
  void controlTextDidChange(KvTextField& field) override;
  void controlTextDidEndEditing(KvTextField& field) override;
  // The list stays open: the edit goes on.
  void controlTextDidCommitPendingEdit(KvTextField& field) override;
  bool controlTextShouldBeginEditing(KvTextField& field) override;
  bool controlTextShouldEndEditing(KvTextField& field) override;
  bool controlIsValidObject(KvTextField& field, const QVariant& object) override;
  bool controlDidFailToFormatStringErrorDescription(KvTextField& field, const QString& string,
                                                    const QString& error) override;
  void controlDidFailToValidatePartialStringErrorDescription(KvTextField& field,
                                                             const QString& string,
                                                             const QString& error) override;
  QStringList controlTextViewCompletionsForPartialWordRangeIndexOfSelectedItem(
      KvTextField& field, const QStringList& words, int start, int length, int* index) override;
  bool controlTextViewDoCommandBySelector(KvTextField& field, const QString& selector) override;

 protected:
  // Gives a shown list the entries, or shows a new list with them.
  void showOrUpdateList(const QVariantList& entries, std::optional<double> minimumWidth);
  // Closes a shown list and forgets it.
  void closeList();
  // The callback, when its object lives.
  void callCallback(const QVariant& object);

 private:
  QPointer<KvTextField> field_;
  KvTextFieldDelegate* initialDelegate_ = nullptr;
  Callback callback_;
  QPointer<const QObject> callbackObject_;
  std::unique_ptr<KvAutocompletionView> list_;
  std::unique_ptr<QTimer> timer_;
  double neededTimeToOpen_ = 0.3;
};
