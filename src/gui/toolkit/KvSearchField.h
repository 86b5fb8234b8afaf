#pragma once

#include <QtWidgets/QLineEdit>

// The search field: one line that scrolls its text sideways, with a clear button.
class KvSearchField : public QLineEdit {
 public:
  explicit KvSearchField(QWidget* parent = nullptr);
};
