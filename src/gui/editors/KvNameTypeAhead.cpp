#include "KvNameTypeAhead.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "NotificationCenter.h"

namespace {

std::chrono::milliseconds editDelay{0};

// A field that never starts its edit (its window stays inactive) lets the keys go after this.
constexpr std::chrono::milliseconds kLongestHold{3000};

// Takes every key typed while it lives and hands the keys on once, to the name field or to the
// focus.
class Hold : public QObject {
 public:
  // Owned by the application, so a hold still running when it ends goes with it.
  explicit Hold(KvTextField* field) : QObject(qApp), field_(field) {
    qApp->installEventFilter(this);
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] { endIfCurrent(); });
    bound_.start(editDelay + kLongestHold);
    observer_ = kvp::NotificationCenter::defaultCenter().addObserver(
        KvTextField::becomeFirstResponderNotification(), nullptr,
        [this](const kvp::Notification& note) {
          // The field's edit has just begun, inside its start: the keys follow once that is over,
          // and until then keys keep coming to the end of the line.
          if (field_ && note.sender == static_cast<const void*>(field_.data()))
            QMetaObject::invokeMethod(
                this, [this] { endIfCurrent(); }, Qt::QueuedConnection);
        },
        this);
  }
  ~Hold() override {
    if (current() == this) current() = nullptr;
    kvp::NotificationCenter::defaultCenter().removeObserver(observer_);
  }

  static Hold*& current() {
    static Hold* hold = nullptr;
    return hold;
  }

  KvTextField* field() const { return field_; }
  void setField(KvTextField* field) { field_ = field; }

  // Ends the hold: the keys go to the name field when it edits, else to the focus (a press that
  // ends the hold comes after the keys typed before it).
  static void end() {
    Hold* hold = std::exchange(current(), nullptr);
    if (!hold) return;
    // Let go after the event at hand: the hold may be the one filtering it.
    hold->deleteLater();
    qApp->removeEventFilter(hold);
    hold->bound_.stop();
    for (const std::unique_ptr<QKeyEvent>& key : hold->keys_) {
      // A key that ended the edit (Tab, Return's default button) sends the rest where the focus
      // went, as typing them one by one would have.
      QWidget* target = QApplication::focusWidget();
      if (hold->field_ && hold->field_->isEditing() && hold->field_->currentEditor())
        target = hold->field_->currentEditor();
      if (!target) break;
      QCoreApplication::sendEvent(target, key.get());
    }
  }

  void endIfCurrent() {
    if (current() == this) end();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // Typed by the user (not handed on by a widget), at the widget that would take it.
        if (!event->spontaneous() || !watched->isWidgetType()) break;
        keys_.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event)->clone()));
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (event->spontaneous() && watched->isWidgetType()) endIfCurrent();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<KvTextField> field_;
  std::vector<std::unique_ptr<QKeyEvent>> keys_;
  QTimer bound_;
  kvp::NotificationCenter::Token observer_ = 0;
};

void startEdit(const QPointer<KvTextField>& field) {
  Hold* hold = Hold::current();
  if (!field) {
    if (hold && !hold->field()) Hold::end();
    return;
  }
  if (hold && hold->field() != field) return;  // a later command's field took over the keys
  // The field starts editing as it takes the focus. In a window that is not active yet it only
  // becomes the focus child: it edits at once all the same, and its editor takes the focus when
  // the window manager activates the window.
  field->setFocus(Qt::OtherFocusReason);
  if (field && !field->isEditing()) field->becomeFirstResponder();
  hold = Hold::current();
  if (field && field->isEditing() && hold && hold->field() == field) Hold::end();
}

}  // namespace

void KvNameTypeAhead::editName(KvTextField* field) {
  if (!field) return;
  Hold* hold = Hold::current();
  if (hold && hold->field() == field) return;  // its edit is on its way
  if (!hold) {
    hold = new Hold(field);
    Hold::current() = hold;
  } else {
    hold->setField(field);
  }
  const QPointer<KvTextField> target(field);
  if (editDelay.count() > 0)
    QTimer::singleShot(editDelay, field, [target] { startEdit(target); });
  else
    startEdit(target);
}

void KvNameTypeAhead::holdKeysForComingField() {
  if (!Hold::current()) Hold::current() = new Hold(nullptr);
}

bool KvNameTypeAhead::isHolding() { return Hold::current() != nullptr; }

void KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds delay) { editDelay = delay; }

std::chrono::milliseconds KvNameTypeAhead::editDelayForTesting() { return editDelay; }
