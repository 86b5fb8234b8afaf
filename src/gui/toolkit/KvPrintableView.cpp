/*
 * Forwards a print request to the delegate; without one, nothing is printed.
 */
#include "KvPrintableView.h"

#include "KvPrintableViewDelegateProtocol.h"

void KvPrintableView::kavaroPrint() {
  if (printViewDelegate_) printViewDelegate_->printView(*this);
}
