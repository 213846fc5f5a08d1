#pragma once

// What the transport tests share: the body every failure test sends, a gzip packer, a fixed reply, and
// the check that a failure's texts are one line without the request body.
#include "tests/support/core/rawserver.h"
#include "wsclient/transport.h"

#include <QMetaType>
#include <QString>

#include <string>
#include <utility>
#include <vector>

using Headers = std::vector<std::pair<std::string, std::string>>;
Q_DECLARE_METATYPE(Headers)
Q_DECLARE_METATYPE(std::string)

// Every failure test sends this body: its password must never show up in a description.
inline const std::string secretBody = R"({"login": {"username": "demo", "password": "S3cr3t-Parola"}})";

// The data packed as one gzip member.
std::string gzip(const std::string &data);

// The Turkish text of the failure that failureOf saw last.
extern QString lastUserText;

// The description of the failure, or an empty text when the call succeeded.
QString failureOf(const std::string &address, const TransportOptions &options = {});

// A responder that answers every request with these bytes.
RawServer::Handler fixed(std::string bytes);

// A failure happened, and both its description and its Turkish text are one line without the request body.
#define CHECK_FAILURE(expression)                                                                                      \
  do {                                                                                                                 \
    const QString failureText = (expression);                                                                          \
    QVERIFY2(!failureText.isEmpty(), "the call did not fail");                                                         \
    for (const QString &shown : {failureText, lastUserText}) {                                                         \
      QVERIFY2(!shown.isEmpty(), qPrintable(failureText));                                                             \
      QVERIFY2(!shown.contains("S3cr3t"), qPrintable(shown));                                                          \
      QVERIFY2(!shown.contains('\n'), qPrintable(shown));                                                              \
    }                                                                                                                  \
    QVERIFY2(lastUserText != failureText, qPrintable(lastUserText));                                                   \
  } while (false)
