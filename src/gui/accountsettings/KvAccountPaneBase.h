#pragma once

#include <QtCore/QPointer>

#include "KvPreferencePane.h"
#include "KvViewDelegateProtocol.h"

class KvScrollView;

// What the three segment panes of an account's settings and the folder settings share on top of
// the settings pane base: a root view that follows its container, one scroll view filling it whose
// scrollable content holds every control, and a layout on every frame change. Main thread only.
class KvAccountPaneBase : public KvPreferencePane, public KvViewDelegateProtocol {
 public:
  KvAccountPaneBase();
  ~KvAccountPaneBase() override;

  // The command name of a colour chosen for an account or a folder.
  static constexpr const char* kChangeColorCommand = "changeColor:";

  // The account panes are never entries of the database-settings list; the kind only satisfies
  // the pane interface.
  Kind kind() const override { return Kind::General; }
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // Ends the text editing inside the pane (a control that acts keeps the keyboard); false when
  // the editor refused.
  bool finishFirstResponder();
  virtual void updateGui() = 0;
  virtual void layout() = 0;
  KvScrollView* scrollView() const;

 protected:
  // Makes the root view (320 × 640) with its scroll view; true when they were made now.
  bool makeContentView();
  // Adds `control` to the scrollable content.
  template <typename T>
  T* addScrollable(T* control) {
    addToScroll(control);
    return control;
  }
  void addToScroll(QWidget* control);
  // Takes the root view down (the controls go with it after this turn).
  void dropContentView();
  // Frames the scroll view to the root view and sets the scrollable height.
  void finishLayout(double contentHeight);
  QSizeF contentSize() const;

 private:
  QPointer<KvScrollView> scrollView_;
};
