/*
 * Holds the strings under which template values are stored and package files are named, as shared
 * constants. Being inline variables, they are one object each for the whole program, so other code
 * can keep a reference or pointer to them. A changed spelling would leave the values of existing
 * templates unread.
 */
#pragma once

#include <QtCore/QString>

// The keys of a transfer-form template dictionary and its elements, and the file names of a
// template package, spelled once for every class that reads or writes them.
namespace KvTransferTemplateKeys {
inline const QString kName = QStringLiteral("name");
inline const QString kCountry = QStringLiteral("country");
inline const QString kBankName = QStringLiteral("bankName");
inline const QString kDocumentWidth = QStringLiteral("document_width");
inline const QString kDocumentHeight = QStringLiteral("document_height");
inline const QString kUnit = QStringLiteral("unit");
inline const QString kPrinterRight = QStringLiteral("printer_right");
inline const QString kTextElements = QStringLiteral("text_elements");

// The four lengths of an element's frame; an element lacking one gets no text field.
inline const QString kX = QStringLiteral("x");
inline const QString kY = QStringLiteral("y");
inline const QString kWidth = QStringLiteral("width");
inline const QString kHeight = QStringLiteral("height");
inline const QString kMaxChars = QStringLiteral("max_chars");
inline const QString kUseBoxes = QStringLiteral("use_boxes");
// The text field takes this count only when "use_boxes" is true.
inline const QString kNumBoxes = QStringLiteral("num_boxes");
inline const QString kAlignment = QStringLiteral("alignment");
inline const QString kType = QStringLiteral("type");
inline const QString kRelevantTransactionIndex = QStringLiteral("relevantTransactionIndex");
inline const QString kPrefix = QStringLiteral("prefix");
inline const QString kSuffix = QStringLiteral("suffix");

inline const QString kUnitCm = QStringLiteral("cm");
inline const QString kUnitInch = QStringLiteral("inch");
// The text field gets 2 for "center", 1 for "right" and 0 for other text.
inline const QString kAlignmentLeft = QStringLiteral("left");
inline const QString kAlignmentCenter = QStringLiteral("center");
inline const QString kAlignmentRight = QStringLiteral("right");

// Without the dot, which the import panel puts in front before it compares names.
inline const QString kPackageExtension = QStringLiteral("kvotmpl");
inline const QString kDataFileName = QStringLiteral("data.tempdat");
inline const QString kPngFileName = QStringLiteral("image.png");
inline const QString kJpgFileName = QStringLiteral("image.jpg");
inline const QString kBuiltInFolderName = QStringLiteral("TransferTemplates");
inline const QString kStandardsFolderName = QStringLiteral("Standards");
}  // namespace KvTransferTemplateKeys
