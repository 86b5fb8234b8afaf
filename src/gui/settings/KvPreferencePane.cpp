/*
 * Hosts a settings pane's view in a container or scroll view, makes the controls with the shared
 * settings look and computes the two-column layout. Both hosting calls first run loadGuiElements,
 * where a subclass can supply its view, and do nothing further if there is none. A view can then
 * be taken out and kept for later hosting, or given up for good through a deferred release.
 */
#include "KvPreferencePane.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvDeferredRelease.h"
#include "KvLabel.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvView.h"
#include "SVGData.h"

KvPreferencePane::KvPreferencePane(KvCOpenDatabaseManager* manager)
    : openDatabaseManager_(manager) {}

KvPreferencePane::~KvPreferencePane() {
  // A subclass has unloaded its own controls already; the base only takes its view away.
  releaseContentView();
}

std::shared_ptr<SVGData> KvPreferencePane::svgIcon() { return nullptr; }

QImage KvPreferencePane::iconWithScaleFactor(double /*factor*/) { return icon_; }

QWidget* KvPreferencePane::contentView() { return contentView_; }

void KvPreferencePane::addAsSubViewToContainerView(QWidget* container) {
  loadGuiElements();
  // A view that already has a parent stays where it is, with its frame untouched.
  if (!contentView_ || !container || contentView_->parentWidget()) return;
  contentView_->setFrame(QRectF(QPointF(0, 0), QSizeF(container->size())));
  if (auto* view = dynamic_cast<KvView*>(container))
    view->addSubview(contentView_);
  else
    contentView_->setParent(container);
  // Qt hides a widget whose parent changes, so it has to be shown again.
  contentView_->show();
}

void KvPreferencePane::addAsSubViewToScrollView(KvScrollView* scrollView) {
  loadGuiElements();
  if (!contentView_ || !scrollView || contentView_->parentWidget()) return;
  scrollView->addSubviewScrollable(contentView_);
  contentView_->show();
}

void KvPreferencePane::removeFromSuperView() {
  if (!contentView_) return;
  contentView_->hide();
  // The pane keeps its pointer, so a later add call can host the same view again.
  contentView_->setParent(nullptr);
}

std::shared_ptr<SVGData> KvPreferencePane::keptSymbol(const char* name, const KvColor& color) {
  // The first symbol that loads is kept: later calls get it whatever name or colour they pass,
  // while a failed load is tried again.
  if (!prefSymbolSVG_) {
    prefSymbolSVG_ = SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
    if (prefSymbolSVG_) prefSymbolSVG_->setMainColor(color.systemColor());
  }
  return prefSymbolSVG_;
}

void KvPreferencePane::setContentView(KvView* view) {
  // Setting the same view again must not release it, or the pane would keep a view about to be
  // freed.
  if (contentView_ && contentView_.data() != view) releaseContentView();
  contentView_ = view;
}

void KvPreferencePane::releaseContentView() {
  KvView* view = contentView_.data();
  // Cleared first, so that code run by hide() already finds no content view.
  contentView_ = nullptr;
  if (!view) return;
  view->hide();
  view->setParent(nullptr);
  // The shared pointer becomes the sole owner; a parent still holding the view would delete it a
  // second time.
  KvDeferredRelease::afterThisTurn(std::shared_ptr<KvView>(view));
}

KvLabel* KvPreferencePane::createSettingsLabelWithText(const QString& text) {
  auto* label = new KvLabel();
  label->setFont(kvp::FontTable::systemFont(13));
  label->setTextColor(settingsTextColor());
  label->setText(text);
  return label;
}

KvTextField* KvPreferencePane::createSettingsTextField() {
  auto* field = new KvTextField();
  field->setControlType(0);
  return field;
}

KvPopUpButton* KvPreferencePane::createSettingsPopUpButton() {
  auto* popUp = new KvPopUpButton();
  popUp->setControlType(0);
  return popUp;
}

KvButton* KvPreferencePane::createSettingsButton() {
  auto* button = new KvButton();
  button->setControlType(0);
  return button;
}

// The theme's main text colour: black in the standard theme, and still legible on the night
// theme's dark panes.
KvColor KvPreferencePane::settingsTextColor() { return KvColor::kavaroMainFontColor(); }

// For a width of 700 the full width is 660, so a column gets 330 - 10 = 320; the right one starts
// at 40 + 320 = 360 and ends at 680, one border margin before the edge.
double KvPreferencePane::columnWidthForWidth(double width) {
  const double full = width - 2 * paneViewBorderMargin;
  return std::round(full / 2) - std::round(paneViewBorderMargin / 2);
}

double KvPreferencePane::rightColumnXForWidth(double width) {
  return 2 * paneViewBorderMargin + columnWidthForWidth(width);
}
