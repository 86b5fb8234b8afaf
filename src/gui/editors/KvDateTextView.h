#pragma once

#include "KvAttachedWindowDelegate.h"
#include "KvCalendarLayerDelegateProtocol.h"
#include "KvTextFieldDelegate.h"
#include "KvTextFieldEscapeDelegate.h"
#include "KvView.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include <memory>

class KvAttachedWindow;
class KvCalendarLayer;
class KvDateTextViewButton;
class KvDateTextViewProtocol;
class KvTextField;
class QAbstractScrollArea;

// The date input of the GUI: a themed box with a text field for the date in the user's short
// date format, two stepper buttons (one day later, one day earlier) at its left and a month
// calendar that drops down in an attached window while the field is edited. Typed text is read
// and written by KvCDateFormatter::standardDateFormatter(); partly typed dates are completed.
// The delegate may replace a new date and hears of every accepted change. The delegate and the
// observed scroll view are not owned. Main thread only.
class KvDateTextView : public KvView,
                       public KvCalendarLayerDelegateProtocol,
                       public KvTextFieldDelegate,
                       public KvTextFieldEscapeDelegate,
                       public KvAttachedWindowDelegate {
 public:
  // User defaults: the picker opens on focus unless the first is NO, and never when the second
  // is NO.
  static const QString& showDatePickerAutomaticallyKey();  // "ShowDatePickerAutomaticallyKey"
  static const QString& autoOpenDatePickerKey();           // "autoOpenDatePicker"
  static constexpr double kPickerHeight = 145;

  explicit KvDateTextView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvDateTextView() override;

  void loadGuiElements();
  void unloadGuiElements();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

  // The date (invalid: none). Setting fills the field with its standard text; the delegate is
  // not told.
  const QDateTime& date() const { return date_; }
  void setDate(const QDateTime& date);
  // Parsed with the standard date formatter; unreadable text clears the date only when no date
  // is allowed. The delegate is not told.
  void setText(const QString& text);
  QString text() const;
  const QString& placeholder() const { return placeholderString_; }
  void setPlaceholder(const QString& placeholder);
  QFont font() const;
  void setFont(const QFont& font);
  bool isEnabled() const;
  void setEnabled(bool enabled);
  KvTextField* dateField() const;
  QWidget* keyView() const override;
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool showStepperButtons() const { return showStepperButtons_; }
  void setShowStepperButtons(bool show);
  void makeStepperButtonsAvailable();
  KvDateTextViewButton* positiveButton() const;
  KvDateTextViewButton* negativeButton() const;
  bool isNoDateAllowed() const { return noDateAllowed_; }
  void setNoDateAllowed(bool allowed) { noDateAllowed_ = allowed; }
  KvDateTextViewProtocol* delegate() const { return delegate_; }
  void setDelegate(KvDateTextViewProtocol* delegate) { delegate_ = delegate; }
  QAbstractScrollArea* scrollViewToObserve() const;
  void setScrollViewToObserve(QAbstractScrollArea* scrollView);
  bool notifyDelegateOnlyOnResignFirstResponder() const { return notifyOnlyOnResign_; }
  void setNotifyDelegateOnlyOnResignFirstResponder(bool on) { notifyOnlyOnResign_ = on; }
  void onButtonResignFirstResponder();
  bool becomeFirstResponder();

  // ---- Actions ----
  void riseDateAction();
  void fallDateAction();
  void openDatePicker();
  void closeDatePicker();
  void showDatePickerAnimation() {}
  void hideDatePickerAnimation() {}
  bool datePickerisShown() const { return datePickerisShown_; }
  KvAttachedWindow* datePickerWindow() const;
  const std::shared_ptr<KvCalendarLayer>& calendarLayer() const { return calendarLayer_; }
  void dateViewDidBecomeFirstResponder();
  // Commits the field's text (run when editing ends).
  void textDidChange();
  void colorThemeDidChange();

  // ---- Delegate messages ----
  void calendarDateDidChange(const QDateTime& date) override;
  void controlTextDidEndEditing(KvTextField& field) override;
  // The date typed so far, when readable, is taken as at the end of the edit; the text stays as
  // typed (not rewritten in the standard form), and unreadable text is left out.
  void controlTextDidCommitPendingEdit(KvTextField& field) override;
  void escapeKeyPressed(KvTextField& field) override;
  void attachedWindowNeedsPositioningInScrollView(KvAttachedWindow& window,
                                                  QAbstractScrollArea& scrollView) override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stepDate(int direction);
  // The owner's replacement for `proposed` (the proposal itself when it has none).
  QDateTime realDate(const QDateTime& proposed);
  void tellDelegate();
  QString standardText(const QDateTime& date) const;
  void scrollIntoSight();

  QPointer<KvTextField> dateField_;
  QPointer<KvDateTextViewButton> positiveButton_;
  QPointer<KvDateTextViewButton> negativeButton_;
  QDateTime date_;
  KvDateTextViewProtocol* delegate_ = nullptr;
  bool editable_ = true;
  bool noDateAllowed_ = false;
  bool showStepperButtons_ = true;
  bool notifyOnlyOnResign_ = false;
  QString placeholderString_;
  QPointer<KvAttachedWindow> datePickerWindow_;
  bool datePickerisShown_ = false;
  std::shared_ptr<KvCalendarLayer> calendarLayer_;
  QPointer<QAbstractScrollArea> scrollViewToObserve_;
  QPointer<QWidget> observedWindow_;
  quint64 focusObserver_ = 0;
  quint64 themeObserver_ = 0;
};
