#pragma once

#include "ImportSheetTestSupport.h"

#include "KvCImportOFXServices.h"
#include "KvImportOFXGuiCtrl.h"
#include "KvOFXFileImportServices.h"

namespace importsheettest {

// An OFX 1.02 file with a checking account (two entries: a debit the user made two days before
// it was posted, a credit with a user date too: both count by the day posted) and a credit card in
// dollars.
inline QByteArray bankAndCardOFX(const QByteArray& bankAccountID = "1234567") {
  return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
         "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
         "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"
         "<DTSERVER>20260131120000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n"
         "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
         "<STMTRS><CURDEF>EUR\n<BANKACCTFROM><BANKID>10020030<ACCTID>" +
         bankAccountID +
         "<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
         "<BANKTRANLIST><DTSTART>20260101<DTEND>20260131\n"
         "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20260105120000\n<DTUSER>20260103120000\n"
         "<TRNAMT>-1234.56\n<FITID>B1\n<NAME>Landlord\n<MEMO>Rent January\n</STMTTRN>\n"
         "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20260106120000\n<DTUSER>20260102120000\n"
         "<TRNAMT>2500.00\n<FITID>B2\n<NAME>Employer\n<MEMO>Salary\n</STMTTRN>\n"
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>1265.44<DTASOF>20260131</LEDGERBAL>\n"
         "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n"
         "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>2<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
         "<CCSTMTRS><CURDEF>USD\n<CCACCTFROM><ACCTID>4111000011112222</CCACCTFROM>\n"
         "<BANKTRANLIST><DTSTART>20260101<DTEND>20260131\n"
         "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20260110120000\n<TRNAMT>-19.99\n<FITID>C1\n"
         "<NAME>Bookshop\n<MEMO>Books\n</STMTTRN>\n"
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>-19.99<DTASOF>20260131</LEDGERBAL>\n"
         "</CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\n</OFX>\n";
}

inline KvImportOFXGuiCtrl* ofxCtrlOf(QObject* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportOFXGuiCtrl*>(child)) return ctrl;
  return nullptr;
}

// Queues `file` as the user's OFX import and waits for its sheet.
inline KvImportOFXGuiCtrl* openOFXSheet(KvCOpenDatabaseManager& db, QObject* window,
                                        const QUrl& file) {
  db.addImportFileToQueue(KvCImportQueue::OFX, QVariant(file));
  db.processImportQueue(KvCImportQueue::OFX);
  if (!waitFor([&] { return ofxCtrlOf(window) && ofxCtrlOf(window)->window(); })) return nullptr;
  return ofxCtrlOf(window);
}

// The OFX reader of the application for the time of a test.
class ScopedOFXReader {
 public:
  ScopedOFXReader() : previous_(KvCImportOFXServices::installed()) {
    KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  }
  ~ScopedOFXReader() { KvCImportOFXServices::install(previous_); }

 private:
  std::shared_ptr<const KvCImportOFXServices> previous_;
};

}  // namespace importsheettest
