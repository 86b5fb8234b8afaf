#pragma once

#include "KvOsxAboutWindowTextView.h"

// The text view of the licences window: the about window's flat, read-only rich-text view under
// its own name. Main thread only.
class KvOsxLicenseTextView : public KvOsxAboutWindowTextView {
 public:
  using KvOsxAboutWindowTextView::KvOsxAboutWindowTextView;
  ~KvOsxLicenseTextView() override;
};
