/*
 * Wraps Fusion in a proxy that answers the transient scroll bar hint from a flag and forwards
 * every other hint.
 */
#include "ScrollerStyle.h"

#include <QtWidgets/QStyleFactory>

namespace kvp {

// QProxyStyle takes ownership of the created base style.
ScrollerStyle::ScrollerStyle(bool overlayScrollers)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
      overlayScrollers_(overlayScrollers) {}

int ScrollerStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
  if (hint == SH_ScrollBar_Transient) return overlayScrollers_ ? 1 : 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace kvp
