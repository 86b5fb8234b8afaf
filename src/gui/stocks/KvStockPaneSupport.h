#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>

class KvLabel;
class KvDetailPaneContainerView;
class QWidget;

// What both stock inspectors share: their look, their labels and their Tab loop.
namespace KvStockPaneSupport {

inline const QString kInspectorBackground = QStringLiteral("kavaroInspectorBackgroundColor");

// The inspector's background on itself and on its scroller.
void applyInspectorLook(KvDetailPaneContainerView& inspector);
// The centred no-selection text over the whole inspector (a direct child, not scrolled).
KvLabel* newNoSelectionLabel(KvDetailPaneContainerView& inspector, const char* key);
// A field caption in the inspector's scrolled content.
KvLabel* newFieldLabel(KvDetailPaneContainerView& inspector, const char* key);
QFont valueFontOfInspector();
// The side margin of the inspector's rows in content `width` points wide: 23, less where the
// fields would otherwise be narrower than 100 (a narrow pane with a scroller), down to 8.
double inspectorMargin(double width);
// Moves the focus to the next (or previous) usable view of `loop` after the one holding it;
// false when the focus lies outside the loop.
bool stepKeyLoop(QWidget& inspector, const QList<QWidget*>& loop, bool next);
// A record just shown takes the keyboard to its first field (`first`, when there is one); with
// none shown, a field of the inspector that had the keyboard lets go of it.
void moveFocusForRecord(QWidget& inspector, bool hasRecord, QWidget* first);

}  // namespace KvStockPaneSupport
