/*
 * Puts the settings view into a scroll view inside a plain content view, and keeps the scrolled
 * area as wide as the pane and as high as the settings need. The pane is the content view's
 * delegate, and its frame callback runs relayout. Both inner views are searched for in the content
 * view each time, so no pointer to them can go stale.
 */
#include "KvGeneralPrefPane.h"

#include "KvGeneralPrefPaneView.h"
#include "KvScrollView.h"
#include "Localization.h"

KvGeneralPrefPane::KvGeneralPrefPane() { setPaneName(kvp::tr("_GENERAL")); }

KvGeneralPrefPane::~KvGeneralPrefPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvGeneralPrefPane::svgIcon() {
  return keptSymbol("settings_prefs.svg", KvColor::kavaroMainFontColor());
}

KvGeneralPrefPaneView* KvGeneralPrefPane::generalPrefView() const {
  KvView* content = paneContentView();
  if (!content) return nullptr;
  // findChild matches by meta-object, which these views do not declare of their own.
  for (QWidget* child : content->findChildren<QWidget*>())
    if (auto* view = dynamic_cast<KvGeneralPrefPaneView*>(child)) return view;
  return nullptr;
}

void KvGeneralPrefPane::loadGuiElements() {
  if (paneContentView()) return;
  auto* content = new KvView(QRectF(0, 0, 320, 640));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->setViewDelegate(this);
  auto* scrollView = new KvScrollView(content->bounds());
  scrollView->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->addSubview(scrollView);
  auto* view = new KvGeneralPrefPaneView(QRectF(0, 0, 200, 200));
  view->setOpenDBManager(openDatabaseManager());
  scrollView->addSubviewScrollable(view);
  setContentView(content);
  // Must follow setContentView, because relayout finds the inner views through the pane's content
  // view.
  relayout();
}

void KvGeneralPrefPane::unloadGuiElements() {
  // Detached first, so that the content view cannot call back into a pane that is being unloaded
  // or destroyed.
  if (KvView* content = paneContentView()) content->setViewDelegate(nullptr);
  releaseContentView();
}

void KvGeneralPrefPane::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  KvPreferencePane::setOpenDatabaseManager(manager);
  if (KvGeneralPrefPaneView* view = generalPrefView()) view->setOpenDBManager(manager);
}

void KvGeneralPrefPane::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneContentView()) relayout();
}

void KvGeneralPrefPane::relayout() {
  KvView* content = paneContentView();
  KvGeneralPrefPaneView* view = generalPrefView();
  KvScrollView* scrollView = nullptr;
  for (QWidget* child : content ? content->findChildren<QWidget*>() : QList<QWidget*>())
    if (!scrollView) scrollView = dynamic_cast<KvScrollView*>(child);
  if (!view || !scrollView) return;
  const double width = content->bounds().width();
  // With a content width of 320 and a needed height of 300, the settings view becomes 320 by 300
  // even in a pane 200 high; the rest is reached by scrolling.
  const double height = view->neededHeight().value_or(0);
  view->setFrame(QRectF(0, 0, width, height));
  scrollView->setScrollableContentSize(QSizeF(width, height));
}
