#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;
class KvColorableBar;
class KvContentSelectionBottomBar;
class KvOpenDatabaseGuiCtrl;
class KvOsxSplitView;

// The content view of a database window, top to bottom: a 22-point strip under the window
// manager's title bar, the 32-point section title bar with the information ticker in its middle
// and the current section's bar to its right, the main area and the 64-point bottom bar with one
// button per section. The main area holds either the split view (organizer column left,
// content pane right) or, for a section without content views, the organizer view alone. The
// section views placed here stay owned by their section; the split view survives, with its
// column width, while it is out of the view. Main thread only.
class KvOpenDatabaseMainView : public KvView {
 public:
  static constexpr double kWindowTitleBarHeight = 22;
  static constexpr double kTitleBarHeight = 32;
  static constexpr double kInfoWidth = 464;
  static constexpr double kBottomBarHeight = 64;

  // `controller` (not owned) is the target of the section buttons.
  KvOpenDatabaseMainView(const QRectF& frame, KvOpenDatabaseGuiCtrl* controller);
  ~KvOpenDatabaseMainView() override;

  double titleBarHeight() const { return kTitleBarHeight; }
  KvOpenDatabaseGuiCtrl* openDatabaseGuiCtrl() const { return controller_; }
  KvColorableBar* windowTitleBar() const;
  KvColorableBar* titleBar() const;
  KvView* infoContainerView() const { return infoContainer_; }
  KvView* contentBarContainerView() const { return contentBarContainer_; }
  KvOsxSplitView* splitView() const { return splitView_.get(); }
  KvView* organizerContainerView() const { return organizerContainer_; }
  KvView* contentContainerView() const { return contentContainer_; }
  // Created on first access.
  KvContentSelectionBottomBar* bottomBar();
  KvButton* overviewButton() const;
  KvButton* accountsButton() const;
  KvButton* analysesButton() const;
  KvButton* contactsButton() const;
  KvButton* categoriesButton() const;
  KvButton* dbSettingsButton() const;
  // The six section buttons in bar order.
  QList<KvButton*> sectionButtons() const;

  // The current section's views (not owned). Replacing one takes the old one out of the view;
  // setting the current one again does nothing; null only takes it out.
  QWidget* currentOrganizerView() const { return organizerView_; }
  void setCurrentOrganizerView(QWidget* view);
  QWidget* currentContentView() const { return contentView_; }
  void setCurrentContentView(QWidget* view);
  QWidget* currentContentBarView() const { return contentBarView_; }
  void setCurrentContentBarView(QWidget* view);

  bool hasContentSection() const { return hasContentSection_; }
  // True: the split view is the main area; false: the organizer view fills it.
  void setHasContentSection(bool on);
  void setDividerColor(const std::optional<KvColor>& color);
  bool isFullScreen() const { return isFullScreen_; }
  // The next layout uses it (the window's resize after its full-screen change).
  void setIsFullScreen(bool on) { isFullScreen_ = on; }
  // Section title bar and bottom bar lines: active or inactive colour.
  void setWindowIsMain(bool main);

  // The main area in this view's coordinates.
  QRectF mainAreaFrame() const;
  void layoutSubviews() override;
  void layoutOrganizerView();
  void layoutContentView();
  void layoutContentBarView();

 protected:
  bool event(QEvent* event) override;

 private:
  KvButton* addSectionButton(const char* titleKey, const char* actionName,
                             void (KvOpenDatabaseGuiCtrl::*action)(QObject*));
  static void takeOut(QWidget* view);

  KvOpenDatabaseGuiCtrl* controller_;  // not owned
  QPointer<KvColorableBar> windowTitleBar_;
  QPointer<KvColorableBar> titleBar_;
  QPointer<KvView> infoContainer_;
  QPointer<KvView> contentBarContainer_;
  // Owned here while out of the view (a section without content views), a child otherwise.
  std::unique_ptr<KvOsxSplitView> splitView_;
  QPointer<KvView> organizerContainer_;
  QPointer<KvView> contentContainer_;
  QPointer<KvContentSelectionBottomBar> bottomBar_;
  QPointer<KvButton> overviewButton_, accountsButton_, analysesButton_, contactsButton_,
      categoriesButton_, dbSettingsButton_;
  QPointer<QWidget> organizerView_, contentView_, contentBarView_;
  bool hasContentSection_ = true;
  bool isFullScreen_ = false;
};
