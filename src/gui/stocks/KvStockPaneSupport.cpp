/*
 * Dresses the inspectors and moves the keyboard focus within them. The functions keep no state:
 * each works on the inspector or width it is handed, so callers lay out the returned labels and
 * call again when something changes. The two focus functions act on the real focus widget, one for
 * stepping through a list of fields and one for a change of the shown record.
 */
#include "KvStockPaneSupport.h"

#include <algorithm>
#include <cmath>

#include <QtWidgets/QApplication>

#include "FontTable.h"
#include "KvColor.h"
#include "KvDetailPaneContainerView.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace KvStockPaneSupport {

// The viewport paints itself, so it needs the colour too. Setting both Window and Base keeps the
// fill independent of which role the viewport uses as its background.
void applyInspectorLook(KvDetailPaneContainerView& inspector) {
  const KvColor background = KvColor::colorWithName(kInspectorBackground);
  inspector.setBackgroundColor(background);
  if (KvScrollView* scroll = inspector.scrollView()) {
    QPalette palette = scroll->viewport()->palette();
    palette.setColor(QPalette::Window, background.systemColor());
    palette.setColor(QPalette::Base, background.systemColor());
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(true);
  }
}

// The frame is the inspector's size at the time of the call; nothing here follows a later resize.
KvLabel* newNoSelectionLabel(KvDetailPaneContainerView& inspector, const char* key) {
  auto* label = new KvLabel(QRectF(QPointF(), inspector.bounds().size()), &inspector);
  label->setAlignment(Qt::AlignCenter);
  // A narrow inspector (a small screen) wraps the note at words rather than cutting it.
  label->setLineBreakMode(0);
  label->setBackgroundColor(KvColor::colorWithName(kInspectorBackground));
  label->setTextColor(KvColor::blackColor());
  label->setFont(kvp::FontTable::systemFont(13));
  label->setText(kvp::tr(key));
  label->raise();
  label->show();
  return label;
}

KvLabel* newFieldLabel(KvDetailPaneContainerView& inspector, const char* key) {
  auto* label = new KvLabel(QRectF(0, 0, 200, 20));
  label->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 18));
  label->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroEntryInspectorLabelColor")));
  label->setText(kvp::tr(key));
  inspector.addSubview(label);
  label->show();
  return label;
}

QFont valueFontOfInspector() {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 14);
}

// A focused child counts as its loop entry, so an editor inside a field still finds its place.
bool stepKeyLoop(QWidget& inspector, const QList<QWidget*>& loop, bool next) {
  QWidget* const focus = QApplication::focusWidget();
  const qsizetype count = loop.size();
  qsizetype at = -1;
  for (qsizetype i = 0; i < count && at < 0; ++i) {
    const QWidget* view = loop.at(i);
    if (view && focus && (view == focus || view->isAncestorOf(focus))) at = i;
  }
  if (at < 0) return false;
  for (qsizetype step = 1; step <= count; ++step) {
    // Adding `count` before the second modulo keeps the index positive: from entry 0 of 3
    // backwards, (-1 % 3 + 3) % 3 gives 2. The last step comes back to the starting view itself.
    QWidget* view = loop.at(((at + (next ? step : -step)) % count + count) % count);
    if (!view || !view->isVisibleTo(&inspector) || !view->isEnabled()) continue;
    view->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

// With a record but no `first`, the focus stays where it is.
void moveFocusForRecord(QWidget& inspector, bool hasRecord, QWidget* first) {
  QWidget* window = inspector.window();
  if (!window) return;
  if (hasRecord) {
    if (first) first->setFocus(Qt::OtherFocusReason);
  } else if (window->focusWidget() && inspector.isAncestorOf(window->focusWidget())) {
    window->focusWidget()->clearFocus();
  }
}

// Width 146 or more gives 23, 130 gives 15 (fields of exactly 100), and 116 or less gives 8.
double inspectorMargin(double width) {
  return std::clamp(std::floor((width - 100) / 2), 8.0, 23.0);
}

}  // namespace KvStockPaneSupport
