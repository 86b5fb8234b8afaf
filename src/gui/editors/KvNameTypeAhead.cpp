#include "KvNameTypeAhead.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtGui/private/qwindow_p.h>
#include <QtGui/qpa/qwindowsysteminterface_p.h>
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

// Where the held keys go once `field` is ready: a text field's editor while it edits, a dialog's
// field while it has the focus; null before.
QWidget* readyTarget(QWidget* field) {
  if (!field) return nullptr;
  // (No meta-object of its own: qobject_cast cannot tell a text field from another widget.)
  if (auto* text = dynamic_cast<KvTextField*>(field))
    return text->isEditing() ? text->currentEditor() : nullptr;
  return QApplication::focusWidget() == field ? field : nullptr;
}

// A key the window system sends to a window that a modal dialog blocks is dropped before any
// event filter could see it. Between the dialog's showing and its activation by the window manager
// the keys typed still go to the window below it: they are sent to the dialog instead, where a
// hold takes them or its focus field gets them. Made with the first hold and kept from then on:
// keys queued for the blocked window may still come after the hold has ended.
class BlockedKeysToDialog : public QWindowSystemEventHandler {
 public:
  BlockedKeysToDialog() { QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this); }
  ~BlockedKeysToDialog() override {
    QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this);
  }
  BlockedKeysToDialog(const BlockedKeysToDialog&) = delete;
  BlockedKeysToDialog& operator=(const BlockedKeysToDialog&) = delete;

  bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
    if (event->type == QWindowSystemInterfacePrivate::Key) {
      auto* key = static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(event);
      QWindow* window = key->nullWindow() ? QGuiApplication::focusWindow() : key->window.data();
      QWindow* dialog = QGuiApplication::modalWindow();
      if (window && dialog && window != dialog &&
          QWindowPrivate::get(window)->blockedByModalWindow) {
        key->window = dialog;
        key->flags &= ~QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow;
      }
    }
    return QWindowSystemEventHandler::sendEvent(event);
  }
};

// Takes every key typed while it lives and hands the keys on once, to the name field or to the
// focus.
class Hold : public QObject {
 public:
  // Owned by the application, so a hold still running when it ends goes with it. A null field:
  // the field is still to come.
  explicit Hold(QWidget* field) : QObject(qApp), field_(field) {
    static BlockedKeysToDialog keysToDialog;
    qApp->installEventFilter(this);
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] { endIfCurrent(); });
    bound_.start(editDelay + kLongestHold);
    observer_ = kvp::NotificationCenter::defaultCenter().addObserver(
        KvTextField::becomeFirstResponderNotification(), nullptr,
        [this](const kvp::Notification& note) {
          // The field's edit has just begun, inside its start: the keys follow once that is over,
          // and until then keys keep coming to the end of the line.
          if (field_ && note.sender == static_cast<const void*>(field_.data())) endSoon();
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

  QWidget* field() const { return field_; }
  void setField(QWidget* field) {
    field_ = field;
    armed_ = true;
  }
  // A dialog's field: it takes the keys from when it has the focus and `arm` has run.
  void setComingField(QWidget* field) {
    field_ = field;
    armed_ = false;
    // A dialog closed before it took the keys hands them to the focus at once.
    connect(field, &QObject::destroyed, this, [this] { endIfCurrent(); });
    // The time it may take counts from the field's making.
    bound_.start(editDelay + kLongestHold);
  }
  void arm() {
    armed_ = true;
    if (readyTarget(field_)) endSoon();
  }

  // Ends the hold: the keys go to the name field when it is ready, else to the focus (a press
  // that ends the hold comes after the keys typed before it).
  // `keysTaker`: the field that has shown it takes the keys, whatever has the focus.
  static void end(QWidget* keysTaker = nullptr) {
    Hold* hold = std::exchange(current(), nullptr);
    if (!hold) return;
    // Let go after the event at hand: the hold may be the one filtering it.
    hold->deleteLater();
    qApp->removeEventFilter(hold);
    hold->bound_.stop();
    const QPointer<QWidget> taker(keysTaker);
    for (const std::unique_ptr<QKeyEvent>& key : hold->keys_) {
      // A key that ended the edit (Tab, Return's default button) sends the rest where the focus
      // went, as typing them one by one would have.
      QWidget* target = readyTarget(hold->field_);
      if (!target && taker && taker->isVisible() && taker->isEnabled()) target = taker;
      if (!target) target = QApplication::focusWidget();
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
        // A dialog's field the keys reach once it is due has them from now on (its window may
        // not even be activated): the held ones go first.
        if (armed_ && field_ && watched == field_.data() && !dynamic_cast<KvTextField*>(watched)) {
          end(field_);
          return false;
        }
        keys_.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event)->clone()));
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (event->spontaneous() && watched->isWidgetType()) endIfCurrent();
        break;
      case QEvent::FocusIn:
        // A dialog's field has the keyboard (its window became active).
        if (armed_ && field_ && watched == field_.data() && !dynamic_cast<KvTextField*>(watched))
          endSoon();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void endSoon() {
    QMetaObject::invokeMethod(
        this, [this] { endIfCurrent(); }, Qt::QueuedConnection);
  }

  QPointer<QWidget> field_;
  bool armed_ = true;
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

void KvNameTypeAhead::typeInto(QWidget* field) {
  Hold* hold = Hold::current();
  if (!hold || !field || hold->field()) return;
  hold->setComingField(field);
  const QPointer<QWidget> target(field);
  const auto arm = [target] {
    Hold* current = Hold::current();
    if (current && target && current->field() == target) current->arm();
  };
  if (editDelay.count() > 0)
    QTimer::singleShot(editDelay, field, arm);
  else
    arm();
}

bool KvNameTypeAhead::isHolding() { return Hold::current() != nullptr; }

void KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds delay) { editDelay = delay; }

std::chrono::milliseconds KvNameTypeAhead::editDelayForTesting() { return editDelay; }
