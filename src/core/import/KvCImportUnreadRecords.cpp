#include "KvCImportUnreadRecords.h"

#include "LocalizedCount.h"

QString KvCImportUnreadRecords::listText() const {
  QStringList lines;
  for (qsizetype i = 0; i < records_.size() && i < kShownRecords; ++i)
    lines.append(
        kvp::tr("_IMPORT_RECORD_NOT_READ_LINE").arg(records_[i].where, records_[i].reason));
  if (const qsizetype more = records_.size() - kShownRecords; more > 0)
    lines.append(kvp::trCount("_IMPORT_RECORDS_NOT_READ_MORE", more).arg(more));
  return lines.join(u'\n');
}

KvErrorPtr KvCImportUnreadRecords::warning() const {
  if (records_.isEmpty()) return nullptr;
  const qsizetype count = records_.size();
  return KvError::warningWithTitleDescription(
      kvp::trCount("_IMPORT_RECORDS_NOT_READ_TITLE", count),
      kvp::trCount("_IMPORT_RECORDS_NOT_READ_DESC", count).arg(count).arg(listText()));
}

QString KvCImportUnreadRecords::recordAtLine(qsizetype record, qsizetype line) {
  return kvp::tr("_IMPORT_RECORD_AT_LINE").arg(record).arg(line);
}

QString KvCImportUnreadRecords::rowNumber(qsizetype row) {
  return kvp::tr("_IMPORT_ROW_NUMBER").arg(row);
}

QString KvCImportUnreadRecords::noDate() { return kvp::tr("_IMPORT_RECORD_NO_DATE"); }

QString KvCImportUnreadRecords::unreadableDate(const QString& text) {
  return kvp::tr("_IMPORT_RECORD_UNREADABLE_DATE").arg(text);
}

QString KvCImportUnreadRecords::noAmount() { return kvp::tr("_IMPORT_RECORD_NO_AMOUNT"); }

QString KvCImportUnreadRecords::unreadableAmount(const QString& text) {
  return kvp::tr("_IMPORT_RECORD_UNREADABLE_AMOUNT").arg(text);
}

QString KvCImportUnreadRecords::noDateOrAmount() {
  return kvp::tr("_IMPORT_RECORD_NO_DATE_OR_AMOUNT");
}
