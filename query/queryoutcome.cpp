// How a query's outcome is laid out and worded.
#include "query/queryrun.h"

#include "query/jqmessages.h"

#include "values/replyformat.h"

// The line break goes between results, not after the last one, so no results give an empty text.
std::string layOutResults(const std::vector<WsValue> &results) {
  std::string text;
  for (const WsValue &result : results) {
    if (!text.empty())
      text += '\n';
    text += formatReply(result);
  }
  return text;
}

// A timeout, a cancel, the memory limit and the output limit leave outcome.message empty in
// QuerySession, so their texts stand without it.
std::string queryFailureText(const QueryOutcome &outcome) {
  switch (outcome.status) {
  case QueryStatus::Ok:
    return {};
  case QueryStatus::CompileError:
    return "the query does not compile: " + outcome.message;
  case QueryStatus::ModulesRefused:
    return "the query is refused: " + outcome.message;
  case QueryStatus::RuntimeError:
    return "the query stopped with an error: " + outcome.message;
  case QueryStatus::InputError:
    return "jq could not read the reply: " + outcome.message;
  case QueryStatus::ReplyTooLarge:
    return "the reply is too large for jq: " + outcome.message;
  case QueryStatus::TimedOut:
    return "the query was stopped at its time limit";
  case QueryStatus::Cancelled:
    return "the query was cancelled";
  case QueryStatus::OutOfMemory:
    return "the query was stopped at its memory limit";
  case QueryStatus::TooMuchOutput:
    return "the query was stopped: its results went beyond their size limit";
  case QueryStatus::Failed:
    return "the query failed: " + outcome.message;
  }
  // The switch has no default, so a compiler that checks enum switches can point at a status added
  // without a text; this return serves a value outside the enum.
  return {};
}

// Compile and runtime messages go through the Turkish wording, while the input error and Failed
// append outcome.message as it stands. The refused and too large cases have fixed texts and leave
// the message out.
std::string queryFailureUserText(const QueryOutcome &outcome, std::string_view program) {
  switch (outcome.status) {
  case QueryStatus::Ok:
    return {};
  case QueryStatus::CompileError:
    return "Sorgu derlenemedi: " + jqCompileErrorUserText(outcome.message, program);
  case QueryStatus::ModulesRefused:
    return "Modüller desteklenmiyor: import ve include kullanılamaz.";
  case QueryStatus::RuntimeError:
    return "Sorgu hata verdi: " + jqRuntimeErrorUserText(outcome.message);
  case QueryStatus::InputError:
    return "jq yanıtı okuyamadı: " + outcome.message;
  case QueryStatus::ReplyTooLarge:
    return "Yanıt jq için fazla büyük: jq en çok 2 GiB okuyabilir.";
  case QueryStatus::TimedOut:
    return "Sorgu süre sınırını aştı ve durduruldu.";
  case QueryStatus::Cancelled:
    return "Sorgu iptal edildi.";
  case QueryStatus::OutOfMemory:
    return "Sorgu bellek sınırını aştı ve durduruldu.";
  case QueryStatus::TooMuchOutput:
    return "Sorgu durduruldu: sonuçları boyut sınırını aştı.";
  case QueryStatus::Failed:
    return "Sorgu çalıştırılamadı: " + outcome.message;
  }
  return {};
}

std::string queryNumberNote(const QueryOutcome &outcome) {
  std::string note;
  const QueryNumberNotes &n = outcome.numbers;
  // restored is left out because those numbers show the reply's own integer. With restored 4,
  // ambiguous 1 and inexact 2 the note speaks of 3 numbers.
  if (n.inexact + n.ambiguous > 0)
    note = std::to_string(n.inexact + n.ambiguous) +
           " number(s) beyond 2^53 in the results may be rounded (jq computes with doubles)";
  // Either note can appear without the other, so the separator is added only when the first is
  // there.
  if (outcome.loneSurrogates)
    note += std::string(note.empty() ? "" : "; ") + "lone surrogates of the reply's texts reached jq as U+FFFD";
  return note;
}

std::string queryNumberUserNote(const QueryOutcome &outcome) {
  std::string note;
  const QueryNumberNotes &n = outcome.numbers;
  if (n.inexact + n.ambiguous > 0)
    note = "Sonuçlardaki 2^53'ü aşan " + std::to_string(n.inexact + n.ambiguous) +
           " sayı yuvarlanmış olabilir (jq sayıları double olarak hesaplar).";
  // Each Turkish part is a sentence with its own full stop, so a blank joins them where the
  // English note uses a semicolon.
  if (outcome.loneSurrogates)
    note += std::string(note.empty() ? "" : " ") + "Yanıttaki eşi olmayan vekil karakterler jq'ya U+FFFD olarak gitti.";
  return note;
}
