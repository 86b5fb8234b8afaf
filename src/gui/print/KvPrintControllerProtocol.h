#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QtGlobal>

#include "KvPrintMargins.h"

class KvPrintController;
class QPainter;

// A printing object: whatever the print controller prints (a transaction list, a chart, an
// account's data sheet, a paper form). The optional operations are those the object lists in
// implementedOperations(); the controller calls no other. An object qualifies only with
// InitializeLayout and at least one of DrawPage and DrawNextPage. Pages are drawn in points with
// y growing downward.
class KvPrintControllerProtocol {
 public:
  enum Operation : unsigned {
    InitializeLayout = 1u << 0,
    GetMarginsForBorder = 1u << 1,
    DrawPage = 1u << 2,
    NumberOfPages = 1u << 3,
    DrawNextPage = 1u << 4,
    HasMorePages = 1u << 5,
    PrintDidFinish = 1u << 6,
    ResetPagesArray = 1u << 7,
  };

  virtual ~KvPrintControllerProtocol() = default;
  virtual unsigned implementedOperations() const = 0;

  // Computes the pagination for the printable size.
  virtual void printCtrlInitializeLayoutWithSize(KvPrintController& controller,
                                                 const QSizeF& size) = 0;
  // 1 page by page (drawPage), 2 next page (drawNextPage).
  virtual int printMehodsToUse() = 0;
  virtual KvPrintMargins getMarginsForBorder() { return {}; }
  // Draws the page of that index (from 0); true when it is the last.
  virtual bool printCtrlDrawPageContentInContextWithRect(KvPrintController& /*controller*/,
                                                         qint64 /*page*/, QPainter* /*context*/,
                                                         const QRectF& /*rect*/) {
    return true;
  }
  virtual qint64 numberOfPages() { return -1; }
  virtual bool printCtrlDrawNextPageContentInContextWithRect(KvPrintController& /*controller*/,
                                                             QPainter* /*context*/,
                                                             const QRectF& /*rect*/) {
    return true;
  }
  virtual bool hasMorePages() { return false; }
  // Once per job, printed or cancelled: the controller's printState tells which.
  virtual void kavaroPrintDidFinish(KvPrintController& /*controller*/) {}
  virtual void resetPagesArray() {}

  bool implements(Operation operation) const { return (implementedOperations() & operation) != 0; }
};
