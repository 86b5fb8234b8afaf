/*
 * Forwards the overview's calls to the one list view it creates and deletes. The view is held
 * weakly, so if a parent widget deletes it first, later calls do nothing.
 */
#include "KvOverviewExternalTransactionList.h"

#include <QtCore/QSet>

#include "KvExternalTransactionListView.h"

KvOverviewExternalTransactionList::KvOverviewExternalTransactionList()
    : view_(new KvExternalTransactionListView(QRectF(0, 0, 320, 88))) {}

// Deleting null does nothing, which covers a view already gone.
KvOverviewExternalTransactionList::~KvOverviewExternalTransactionList() { delete view_.data(); }

KvExternalTransactionListView* KvOverviewExternalTransactionList::listView() const { return view_; }

QWidget* KvOverviewExternalTransactionList::view() { return view_; }

void KvOverviewExternalTransactionList::setTransactions(const QList<KvCDEntry*>& entries) {
  // Going through a set drops duplicates and the order of the entries.
  if (view_) view_->setTransactions(QSet<KvCDEntry*>(entries.cbegin(), entries.cend()));
}

void KvOverviewExternalTransactionList::setTitle(const QString& title) {
  if (view_) view_->setTitle(title);
}

void KvOverviewExternalTransactionList::setFont(const QFont& font) {
  if (view_) view_->setFont(font);
}

void KvOverviewExternalTransactionList::setInsetTop(double inset) {
  if (view_) view_->setInsetTop(inset);
}

void KvOverviewExternalTransactionList::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (view_) view_->setOpenDatabaseManager(manager);
}
