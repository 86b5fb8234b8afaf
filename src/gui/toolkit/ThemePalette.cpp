/*
 * Builds a QPalette from the current theme's colours and keeps widgets supplied with it. The
 * palette is put together in layers: a table of roles, then the selection and the lighter shades
 * of the background, and last the disabled texts, which overwrite part of the table's result.
 * Nothing is cached, so every theme change builds a new palette for each following widget.
 */
#include "ThemePalette.h"

#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include "KvColor.h"
#include "KvSelectionColors.h"
#include "NotificationCenter.h"

namespace kvp {

QPalette ThemePalette::currentPalette() {
  // Rows hold functions, not colours. The static table is filled once, and stored colours would
  // stay those of the theme at the first call.
  struct Role {
    QPalette::ColorRole role;
    KvColor (*color)();
  };
  // One row per role: the theme colour that plays it.
  static const Role rows[] = {
      {QPalette::Window, &KvColor::kavaroBackgroundColor},
      {QPalette::WindowText, &KvColor::kavaroNormalTextColor},
      {QPalette::Base, &KvColor::kavaroTextFieldBackgroundColor},
      {QPalette::AlternateBase, &KvColor::kavaroInspectorBackgroundColor},
      {QPalette::Text, &KvColor::kavaroTextFieldFontColor},
      {QPalette::PlaceholderText, &KvColor::kavaroTextFieldPlaceholderColor},
      {QPalette::Button, &KvColor::kavaroButtonBackgroundColor},
      {QPalette::ButtonText, &KvColor::kavaroMainFontColor},
      {QPalette::BrightText, &KvColor::kavaroWarningColor},
      {QPalette::HighlightedText, &KvColor::kavaroOrganizerSelectedFontColor},
      {QPalette::Link, &KvColor::kavaroFocusColor},
      {QPalette::Mid, &KvColor::kavaroTextFieldBorderColor},
      {QPalette::Dark, &KvColor::kavaroBorderColor},
      {QPalette::Shadow, &KvColor::kavaroShadowColor},
      {QPalette::ToolTipBase, &KvColor::kavaroPopUpBGColor},
      {QPalette::ToolTipText, &KvColor::kavaroMainFontColor},
  };
  // A role set nowhere below, such as LinkVisited, stays unset, and a widget given this palette
  // inherits it.
  QPalette palette;
  // Without a colour group, setColor writes the active, inactive and disabled groups alike, so the
  // disabled colours have to be set after this loop.
  for (const Role& row : rows) palette.setColor(row.role, row.color().systemColor());
  // The tables' selection: the highlighted (selected font) texts read on it in every theme.
  palette.setColor(QPalette::Highlight, KvSelectionColors::tableSelection());
  const KvColor background = KvColor::kavaroBackgroundColor();
  palette.setColor(QPalette::Light, background.highlightWithLevel(0.5).systemColor());
  palette.setColor(QPalette::Midlight, background.highlightWithLevel(0.25).systemColor());
  const QColor disabled = KvColor::kavaroDisabledFontColor().systemColor();
  // Only the disabled group changes here; the same roles keep their table colours in the active
  // and inactive groups.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  return palette;
}

void ThemePalette::follow(QWidget* widget) {
  if (!widget) return;
  // The observer hears only of later changes, so the first palette is set here.
  widget->setPalette(currentPalette());
  NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [widget](const Notification&) { widget->setPalette(currentPalette()); }, widget);
}

}  // namespace kvp
