/*
 * Sets up a line edit with Qt's clear button and registers it to follow the theme palette.
 */
#include "KvSearchField.h"

#include "ThemePalette.h"

KvSearchField::KvSearchField(QWidget* parent) : QLineEdit(parent) {
  setClearButtonEnabled(true);
  kvp::ThemePalette::follow(this);
}
