#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <vector>

class BRPreferencePane;
class KvOsxAutoResponderScrollView;
class KvOsxStandardWindow;
class QAction;
class QActionGroup;
class QToolBar;
class QWidget;

// The preference window: a toolbar with one checkable item per pane (in the order the panes were
// added) above the selected pane's view, which is the whole content. Selecting an item resizes
// the window to the view, keeping its top edge and horizontal centre where the window system
// lets a program place its windows (Wayland does not: there only the size changes); the user
// cannot resize it. A screen too small for the window shrinks it (the screen keeper does): the
// pane then scrolls in the window, the window widening by the scroller where there is room, so
// every control stays reachable. The window is made on the first open() and only hidden when
// closed, so the next opening shows the same pane, refreshed.
//
// The controller owns its panes, the window and the toolbar. Not copyable. Main thread only.
class BRPreferenceWindowController : public QObject {
 public:
  // Makes a pane of a registered class.
  using PaneFactory = std::function<std::unique_ptr<BRPreferencePane>()>;

  BRPreferenceWindowController();
  ~BRPreferenceWindowController() override;
  BRPreferenceWindowController(const BRPreferenceWindowController&) = delete;
  BRPreferenceWindowController& operator=(const BRPreferenceWindowController&) = delete;

  // Makes the panes of `className` known to
  // addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName; a later
  // registration of the same name replaces the earlier one.
  static void registerPaneClass(const QString& className, PaneFactory factory);

  // The toolbar and the window; null before the first open().
  QToolBar* toolbar() const;
  KvOsxStandardWindow* window() const;
  // The first pane whose identifier is `identifier`; null when none.
  BRPreferencePane* paneForNibName(const QString& identifier) const;
  // The pane shown; null before the first selection.
  BRPreferencePane* currentPane() const { return currentPane_; }
  // The panes in toolbar order.
  std::vector<BRPreferencePane*> panes() const;

  // Appends a pane of the registered class `className` (a plain BRPreferencePane for an unknown
  // name) with the identifier, name and icon (each set only when given), sends it loadNib and
  // answers it; the controller owns it.
  BRPreferencePane* addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName(
      const QString& identifier, const QString& name, const QImage& icon, const QString& className);
  // The same with the class name "BRPreferencePane".
  BRPreferencePane* addPreferencePaneFromNibFileNamedAndPaneNameAndIcon(const QString& identifier,
                                                                        const QString& name,
                                                                        const QImage& icon);
  // Appends a pane made by the caller (the update pane), sends it loadNib and answers it; null
  // for a null pane. The controller owns it.
  BRPreferencePane* addPreferencePane(std::unique_ptr<BRPreferencePane> pane);

  // Shows the window: made on the first call (showing the first pane), refreshed on the others;
  // made key and brought to the front.
  void open();
  // Tells the shown pane paneWillBeRemoved; the pane stays selected.
  void windowWillClose();
  // Tells the shown pane paneWillBeRemoved, forgets it and takes its view out of the window.
  void removeCurrentPane();
  // Shows the pane of the toolbar item (even the one shown already): the window takes the pane's
  // view size, the view and then the pane update. An item of no pane leaves the window empty.
  void selectionChanged(QAction* item);
  // Selects the pane `identifier` from outside; nothing without a window, for the pane already
  // selected or for an identifier of no pane.
  void selectBRPrefPaneWithIdentifier(const QString& identifier);

  // ---- The toolbar's items.
  // The identifiers of the panes in order (allowed, default and selectable alike).
  QStringList toolbarAllowedItemIdentifiers() const;
  QStringList toolbarDefaultItemIdentifiers() const { return toolbarAllowedItemIdentifiers(); }
  QStringList toolbarSelectableItemIdentifiers() const { return toolbarAllowedItemIdentifiers(); }
  // The toolbar's item of `identifier`; null for none.
  QAction* toolbarItemWithIdentifier(const QString& identifier) const;
  // The height the toolbar adds above the pane's view.
  int toolbarHeight() const;
  // The area below the toolbar that holds the pane's view: the document of paneScrollView().
  QWidget* paneContainer() const;
  // The scroll view below the toolbar; its scrollers show only while the window is smaller
  // than the pane.
  KvOsxAutoResponderScrollView* paneScrollView() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* toolbarItemForItemIdentifier(const QString& identifier);
  void resizeWindowForContentSize(int width, int height);
  // Lays the toolbar and the scroll view out in the window's size, which the screen may have
  // made smaller than the pane.
  void layoutPaneArea();

  std::vector<std::unique_ptr<BRPreferencePane>> panes_;
  BRPreferencePane* currentPane_ = nullptr;  // one of panes_
  std::unique_ptr<KvOsxStandardWindow> preferenceWindow_;
  QPointer<QToolBar> toolbar_;                             // child of the window
  QPointer<KvOsxAutoResponderScrollView> paneScrollView_;  // child of the window
  QPointer<QWidget> paneContainer_;                        // document of paneScrollView_
  QSize contentSize_;                                      // the shown pane's view
  QPointer<QActionGroup> itemGroup_;                       // child of the toolbar
};
