#include "CryptStoreStringFunctions.h"

#include "StringMatching.h"
#include "Utf8Text.h"

#include <sqlite3.h>

#include <QtCore/QRegularExpression>

#include <memory>
#include <optional>

using kvp::StringMatching;

namespace {

std::optional<QString> textArgument(sqlite3_value* value) {
  const unsigned char* bytes = sqlite3_value_text(value);
  if (bytes == nullptr) return std::nullopt;
  return kvp::Utf8Text::decode(
      QByteArrayView(reinterpret_cast<const char*>(bytes), sqlite3_value_bytes(value)));
}

void resultText(sqlite3_context* context, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void stringSearchCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 4) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto value = textArgument(argv[0]);
  const auto pattern = textArgument(argv[1]);
  if (!value || !pattern) {
    sqlite3_result_int(context, 0);
    return;
  }
  const bool found = CryptStoreStringFunctions::stringSearch(
      *value, *pattern, sqlite3_value_int(argv[2]), sqlite3_value_int(argv[3]));
  sqlite3_result_int(context, found ? 1 : 0);
}

void likeCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 3) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto value = textArgument(argv[0]);
  const auto pattern = textArgument(argv[1]);
  if (!value || !pattern) {
    sqlite3_result_int(context, 0);
    return;
  }
  const bool matches =
      CryptStoreStringFunctions::like(*value, *pattern, sqlite3_value_int(argv[2]));
  sqlite3_result_int(context, matches ? 1 : 0);
}

void foldCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    // Numbers, keys, blobs and NULL compare as they are, as in memory.
    sqlite3_result_value(context, argv[0]);
    return;
  }
  const auto value = textArgument(argv[0]);
  resultText(context, CryptStoreStringFunctions::fold(value.value_or(QString()),
                                                      sqlite3_value_int(argv[1])));
}

void deleteRegularExpression(void* expression) {
  std::unique_ptr<QRegularExpression> owned(static_cast<QRegularExpression*>(expression));
}

// regexp(pattern, value [, flags]): the pattern is compiled once per statement and kept with
// the statement's constant argument.
void regexpCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const int options =
      argc == 3 ? StringMatching::optionsForSqlFlags(sqlite3_value_int(argv[2])) : 0;
  std::unique_ptr<QRegularExpression> compiled;
  const auto* expression = static_cast<const QRegularExpression*>(sqlite3_get_auxdata(context, 0));
  if (!expression) {
    const auto pattern = textArgument(argv[0]);
    if (!pattern) {
      sqlite3_result_int(context, 0);
      return;
    }
    compiled =
        std::make_unique<QRegularExpression>(StringMatching::regularExpression(*pattern, options));
    if (!compiled->isValid()) {
      const QByteArray message = QStringLiteral("invalid regular expression \"%1\": %2")
                                     .arg(*pattern, compiled->errorString())
                                     .toUtf8();
      sqlite3_result_error(context, message.constData(), int(message.size()));
      return;
    }
    expression = compiled.get();
  }
  const auto value = textArgument(argv[1]);
  sqlite3_result_int(context,
                     value && StringMatching::matches(*value, *expression, options) ? 1 : 0);
  // SQLite owns the expression from here and may delete it at once.
  if (compiled) sqlite3_set_auxdata(context, 0, compiled.release(), deleteRegularExpression);
}

}  // namespace

QString CryptStoreStringFunctions::fold(const QString& text, int flags) {
  return StringMatching::fold(text, StringMatching::optionsForSqlFlags(flags));
}

bool CryptStoreStringFunctions::stringSearch(const QString& value, const QString& pattern,
                                             int flags, int mode) {
  if (mode != BeginsWith && mode != EndsWith && mode != Contains) return false;
  return StringMatching::search(value, pattern, StringMatching::optionsForSqlFlags(flags),
                                static_cast<StringMatching::SearchMode>(mode));
}

bool CryptStoreStringFunctions::like(const QString& value, const QString& pattern, int flags) {
  return StringMatching::like(value, pattern, StringMatching::optionsForSqlFlags(flags));
}

bool CryptStoreStringFunctions::registerOn(sqlite3* database) {
  constexpr int textFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  const int results[] = {
      sqlite3_create_function_v2(database, "CryptStoreStringSearch", 4, textFlags, nullptr,
                                 stringSearchCallback, nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "CryptStoreLike", 3, textFlags, nullptr, likeCallback,
                                 nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "CryptStoreFold", 2, textFlags, nullptr, foldCallback,
                                 nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "regexp", 2, textFlags, nullptr, regexpCallback, nullptr,
                                 nullptr, nullptr),
      sqlite3_create_function_v2(database, "regexp", 3, textFlags, nullptr, regexpCallback, nullptr,
                                 nullptr, nullptr),
  };
  for (const int result : results) {
    if (result != SQLITE_OK) return false;
  }
  return true;
}
