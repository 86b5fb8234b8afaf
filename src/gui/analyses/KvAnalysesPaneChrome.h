#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <functional>

#include "KvView.h"

class KvFunctionBar;
class KvFunctionBarButton;
class KvTimeGuiCtrl;
class KvTimeGuiCtrlDelegateProtocol;
class KvViewDelegateProtocol;
class QObject;
class QWidget;

// What the chart and report panes share around their page: the white content view that fills
// the section's container, the function bar along its bottom (hidden except while one of its
// popovers shows) and the period control that opens centred above the bar. The pane puts its
// page into the content view and lays it out; the chrome places the bars over it. The content
// view is owned while loaded (no parent until placed); the period control survives the views it
// sat in and goes with the chrome. Main thread only.
class KvAnalysesPaneChrome {
 public:
  static constexpr double kFunctionBarHeight = 44;

  // `owner` is the bar buttons' target.
  explicit KvAnalysesPaneChrome(QObject* owner) : owner_(owner) {}
  ~KvAnalysesPaneChrome();
  KvAnalysesPaneChrome(const KvAnalysesPaneChrome&) = delete;
  KvAnalysesPaneChrome& operator=(const KvAnalysesPaneChrome&) = delete;

  // The content view, told of its frame changes through `delegate`; the pane adds its page, then
  // makes the bar.
  KvView* makeContentView(KvViewDelegateProtocol* delegate);
  KvFunctionBar* makeFunctionBar();
  // A bar button with the grey icon `icon` and the tooltip `tooltipKey`; `fire` runs on a click.
  KvFunctionBarButton* addBarButton(bool left, const char* icon, const char* tooltipKey,
                                    const char* action, std::function<void()> fire);

  void addToContainerView(QWidget* container);
  void removeFromSuperView();
  // Drops the content view and all in it; the period control stays, hidden and without parent.
  void unload();

  // Opens the period control (made on first use for `delegate`) or closes it while it shows.
  // Answers whether the pane should lay out again.
  bool toggleTimeControl(KvTimeGuiCtrlDelegateProtocol* delegate);
  // The period control centred above the bar, and the bar `barWidth` wide along the bottom of
  // `bounds`, both over the page.
  void layoutBars(const QRectF& bounds, double barWidth);

  KvView* contentView() const { return contentView_.data(); }
  KvFunctionBar* functionBar() const { return functionBar_; }
  KvTimeGuiCtrl* timeGuiCtrl() const;

 private:
  QObject* owner_;  // not owned
  QPointer<KvView> contentView_;
  KvFunctionBar* functionBar_ = nullptr;  // owned by the content view
  QPointer<KvTimeGuiCtrl> timeGuiCtrl_;
};
