#pragma once

#include "KvView.h"

class KvPrintableViewDelegateProtocol;

// A view with its origin at the bottom left that prints itself through a delegate (not owned).
class KvPrintableView : public KvView {
 public:
  using KvView::KvView;

  bool isFlipped() const override { return false; }
  // The application's print command: hands the view to the delegate, when one is set.
  virtual void kavaroPrint();
  KvPrintableViewDelegateProtocol* printViewDelegate() const { return printViewDelegate_; }
  void setPrintViewDelegate(KvPrintableViewDelegateProtocol* delegate) {
    printViewDelegate_ = delegate;
  }

 private:
  KvPrintableViewDelegateProtocol* printViewDelegate_ = nullptr;
};
