#include "KvSearchField.h"

KvSearchField::KvSearchField(QWidget* parent) : QLineEdit(parent) {
  setClearButtonEnabled(true);
}
