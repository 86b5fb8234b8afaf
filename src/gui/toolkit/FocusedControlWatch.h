#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWidget;

namespace kvp {

// Keeps a focused control in sight after it was revealed: watches the control that holds the
// keyboard focus inside a scrolled document and, when it changes its size (a text view taking
// another line as it is typed into), calls `reveal` with it on the next turn, once the pane has
// laid itself out for the new size. Main thread only; the control is not owned.
class FocusedControlWatch : public QObject {
 public:
  using Reveal = std::function<void(QWidget*)>;
  explicit FocusedControlWatch(Reveal reveal, QObject* parent = nullptr);
  ~FocusedControlWatch() override;
  FocusedControlWatch(const FocusedControlWatch&) = delete;
  FocusedControlWatch& operator=(const FocusedControlWatch&) = delete;

  // Watches `control` from now on (null: nothing).
  void watch(QWidget* control);
  QWidget* watched() const { return control_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  Reveal reveal_;
  QPointer<QWidget> control_;
};

}  // namespace kvp
