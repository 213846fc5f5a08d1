#include "catalogue/writewords.h"

#include "catalogue/templatefile.h"
#include "common/failure.h"
#include "common/printable.h"
#include "table/turkishtext.h"
#include "values/notation.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {
// How far a stem reaches: a word of its own with an English ending (short words such as "add" and
// "set", which sit inside many others), the start of a word with any ending, or anywhere in a word.
enum class Reach { Word, Start, Inside };

struct Stem {
  std::string_view folded; // lower case, plain Latin letters
  std::string_view plain;  // as messages and the help show it
  Reach reach;
};

constexpr Stem kStems[] = {
    // Turkish: the verbs of the services that change data, with their soft forms ("kaydedilen")
    {"kaydet", "kaydet", Reach::Inside},
    {"kayded", "kaydet", Reach::Inside},
    {"kaydi", "kaydi", Reach::Inside},
    {"sil", "sil", Reach::Inside},
    {"ekle", "ekle", Reach::Inside},
    {"guncelle", "guncelle", Reach::Inside},
    {"degistir", "degistir", Reach::Inside},
    {"duzenle", "duzenle", Reach::Inside},
    {"olustur", "olustur", Reach::Inside},
    {"aktar", "aktar", Reach::Inside},
    {"iptal", "iptal", Reach::Inside},
    {"onayla", "onayla", Reach::Inside},
    {"kapat", "kapat", Reach::Inside},
    {"gonder", "gonder", Reach::Inside},
    {"kaldir", "kaldir", Reach::Inside},
    {"temizle", "temizle", Reach::Start},
    {"sifirla", "sifirla", Reach::Start},
    {"yukle", "yukle", Reach::Start},
    {"kopyala", "kopyala", Reach::Start},
    {"birlestir", "birlestir", Reach::Start},
    {"eslestir", "eslestir", Reach::Start},
    {"reddet", "reddet", Reach::Start},
    {"kilitle", "kilitle", Reach::Start},
    {"yenile", "yenile", Reach::Start},
    {"tamamla", "tamamla", Reach::Start},
    {"baslat", "baslat", Reach::Start},
    {"durdur", "durdur", Reach::Start},
    {"bitir", "bitir", Reach::Start},
    {"cikar", "cikar", Reach::Start},
    {"kes", "kes", Reach::Word},
    {"yaz", "yaz", Reach::Word},
    {"ata", "ata", Reach::Word},
    {"ode", "ode", Reach::Word},
    {"isle", "isle", Reach::Word},
    {"bagla", "bagla", Reach::Word},
    // English
    {"delet", "delete", Reach::Inside},
    {"remov", "remove", Reach::Inside},
    {"insert", "insert", Reach::Inside},
    {"updat", "update", Reach::Inside},
    {"upsert", "upsert", Reach::Inside},
    {"creat", "create", Reach::Inside},
    {"modif", "modify", Reach::Inside},
    {"cancel", "cancel", Reach::Inside},
    {"approv", "approve", Reach::Inside},
    {"transfer", "transfer", Reach::Inside},
    {"destroy", "destroy", Reach::Inside},
    {"submit", "submit", Reach::Inside},
    {"replac", "replace", Reach::Inside},
    {"import", "import", Reach::Inside},
    {"writ", "write", Reach::Inside},
    {"save", "save", Reach::Start},
    {"saving", "save", Reach::Start},
    {"store", "store", Reach::Start},
    {"storing", "store", Reach::Start},
    {"restore", "restore", Reach::Start},
    {"restoring", "restore", Reach::Start},
    {"erase", "erase", Reach::Start},
    {"erasing", "erase", Reach::Start},
    {"purge", "purge", Reach::Start},
    {"purging", "purge", Reach::Start},
    {"change", "change", Reach::Start},
    {"changing", "change", Reach::Start},
    {"reset", "reset", Reach::Start},
    {"send", "send", Reach::Start},
    {"commit", "commit", Reach::Start},
    {"register", "register", Reach::Start},
    {"assign", "assign", Reach::Start},
    {"merge", "merge", Reach::Start},
    {"merging", "merge", Reach::Start},
    {"upload", "upload", Reach::Start},
    {"reject", "reject", Reach::Start},
    {"archive", "archive", Reach::Start},
    {"archiving", "archive", Reach::Start},
    {"apply", "apply", Reach::Start},
    {"applied", "apply", Reach::Start},
    {"add", "add", Reach::Word},
    {"set", "set", Reach::Word},
    {"put", "put", Reach::Word},
    {"edit", "edit", Reach::Word},
    {"patch", "patch", Reach::Word},
    {"post", "post", Reach::Word},
    {"drop", "drop", Reach::Word},
    {"clear", "clear", Reach::Word},
    {"close", "close", Reach::Word},
    {"void", "void", Reach::Word},
    {"move", "move", Reach::Word},
    {"copy", "copy", Reach::Word},
    {"lock", "lock", Reach::Word},
    {"unlock", "unlock", Reach::Word},
};

constexpr std::string_view kWordEndings[] = {"", "s", "es", "d", "ed", "ing"};

// Words that begin with a noun holding a stem and say nothing of writing ("tahsilat", "kesilen
// faturalar", "kişiler", "bekleyen", "çekler", "kaydırma", "yüklenici"): a stem inside such a noun
// does not count.
constexpr std::string_view kNouns[] = {"tahsil", "hasil", "basil", "kesil", "kisil", "yesil",  "asil",     "nesil",
                                       "fasil",  "bekle", "cekle", "tekle", "sekle", "kaydir", "yuklenici"};

// The members of a request that carry the session and the codes rather than name a service.
constexpr std::string_view kEnvelopeKeys[] = {"session_id", "firma_kodu", "donem_kodu", "lang", "sube_kodu"};

bool excused(std::string_view word, std::string_view stem, std::size_t at) {
  for (std::string_view noun : kNouns)
    if (word.starts_with(noun) && at + stem.size() <= noun.size())
      return true;
  // "-ekler" inside a word is the plural of a noun in -ek ("istekler", "örnekler"), not the verb
  return stem == "ekle" && at > 0 && at + stem.size() < word.size() && word[at + stem.size()] == 'r';
}

std::string_view stemIn(std::string_view word) {
  for (const Stem &stem : kStems) {
    switch (stem.reach) {
    case Reach::Word:
      if (word.starts_with(stem.folded))
        for (std::string_view ending : kWordEndings)
          if (word.size() == stem.folded.size() + ending.size() && word.ends_with(ending))
            return stem.plain;
      break;
    case Reach::Start:
      if (word.starts_with(stem.folded) && !excused(word, stem.folded, 0))
        return stem.plain;
      break;
    case Reach::Inside:
      for (std::size_t at = word.find(stem.folded); at != std::string_view::npos; at = word.find(stem.folded, at + 1))
        if (!excused(word, stem.folded, at))
          return stem.plain;
      break;
    }
  }
  return {};
}

bool isMark(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// The words of a name as written: cut at every character that is neither letter nor mark, and where a
// lower-case letter meets a capital ("kartSil") or a run of capitals meets a word ("XMLGuncelle").
// A byte that is no UTF-8 stays in its word, where folding finds it unreadable.
std::vector<std::string> nameParts(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  enum { None, Lower, Upper, Other } previous = None;
  std::size_t lastStart = 0; // where the last character of current begins
  int capitals = 0;          // capitals at the end of current
  auto flush = [&] {
    if (!current.empty())
      parts.push_back(std::move(current));
    current.clear();
    capitals = 0;
  };
  const auto *bytes = reinterpret_cast<const uint8_t *>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    const std::string_view text = name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    if (c >= 0 && !u_isalpha(c) && !isMark(c)) {
      flush();
      previous = None;
      continue;
    }
    if (c >= 0 && isMark(c)) {
      current += text;
      continue;
    }
    const bool upper = c >= 0 && (u_isupper(c) || u_istitle(c));
    const bool lower = c >= 0 && u_islower(c);
    if (upper && previous == Lower) {
      flush();
    } else if (lower && previous == Upper && capitals >= 2) {
      std::string last = current.substr(lastStart);
      current.resize(lastStart);
      flush();
      current = std::move(last);
      lastStart = 0;
    }
    lastStart = current.size();
    current += text;
    capitals = upper ? capitals + 1 : 0;
    previous = upper ? Upper : lower ? Lower : Other;
  }
  flush();
  return parts;
}

struct FoldedWord {
  std::string text; // lower case, marks dropped, "ı" as "i"
  bool unreadable = false;
};

// Turkish lower case ("I" → "ı", "İ" → "i"), then compatibility decomposition without the marks
// ("ü" → "u", "ş" → "s", a full-width "Ｓ" → "s"), and "ı" → "i". A letter left outside plain Latin
// (Cyrillic "ѕ" looks like "s") makes the word unreadable.
FoldedWord fold(std::string_view part) {
  thread_local TurkishLowercase lowercase;
  const std::string_view lower = lowercase.lower(part);
  FoldedWord folded;
  UErrorCode status = U_ZERO_ERROR;
  std::u16string utf16(lower.size() + 1, u'\0');
  int32_t length = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, lower.data(),
                       static_cast<int32_t>(lower.size()), 0xFFFD, nullptr, &status);
  const UNormalizer2 *nfkd = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status))
    throw WsFailure("the Unicode decomposition is not available", "Unicode ayrıştırma kuralları yüklenemedi.");
  std::u16string decomposed(static_cast<std::size_t>(length) * 4 + 8, u'\0');
  int32_t decomposedLength =
      unorm2_normalize(nfkd, utf16.data(), length, decomposed.data(), static_cast<int32_t>(decomposed.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    decomposed.resize(static_cast<std::size_t>(decomposedLength));
    decomposedLength = unorm2_normalize(nfkd, utf16.data(), length, decomposed.data(), decomposedLength, &status);
  }
  if (U_FAILURE(status)) {
    folded.unreadable = true;
    return folded;
  }
  for (int32_t i = 0; i < decomposedLength;) {
    UChar32 c = 0;
    U16_NEXT(decomposed.data(), i, decomposedLength, c);
    if (isMark(c))
      continue;
    if (c == 0x131) // ı
      folded.text += 'i';
    else if (c >= 'A' && c <= 'Z')
      folded.text += static_cast<char>(c - 'A' + 'a');
    else if (c < 0x80)
      folded.text += static_cast<char>(c);
    else if (u_isalpha(c) || c == 0xFFFD)
      folded.unreadable = true;
  }
  return folded;
}

struct NameReading {
  std::string word; // the write word, or empty
  bool unreadable = false;
};

NameReading readName(std::string_view name) {
  NameReading reading;
  for (const std::string &part : nameParts(name)) {
    const FoldedWord folded = fold(part);
    if (const std::string_view word = stemIn(folded.text); !word.empty()) {
      reading.word = word;
      return reading;
    }
    reading.unreadable |= folded.unreadable;
  }
  return reading;
}

bool isEnvelopeKey(std::string_view key) {
  for (std::string_view envelope : kEnvelopeKeys)
    if (key == envelope)
      return true;
  return false;
}

void replaceAll(std::string &text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

WriteJudgement unknown(std::string why, std::string whyTurkish) {
  WriteJudgement judgement;
  judgement.kind = WriteJudgement::Kind::Unknown;
  judgement.why = std::move(why);
  judgement.whyTurkish = std::move(whyTurkish);
  return judgement;
}

WriteJudgement writing(std::string word, std::string service = {}) {
  WriteJudgement judgement;
  judgement.kind = WriteJudgement::Kind::Writing;
  judgement.word = std::move(word);
  judgement.service = std::move(service);
  return judgement;
}

WriteJudgement judge(std::string_view fileName, const std::optional<std::string> &text) {
  try {
    const NameReading name = readName(fileName);
    if (!name.word.empty())
      return writing(name.word);
    if (!text)
      return unknown("the template file cannot be read", "şablon dosyası okunamıyor");
    // The codes only have to make the notation readable; which codes the run fills in is no matter.
    std::string filled = normaliseLineEnds(*text);
    replaceAll(filled, "{session_id}", "");
    replaceAll(filled, "{firma_kodu}", "0");
    replaceAll(filled, "{donem_kodu}", "0");
    WsValue request;
    try {
      request = readRequestNotation(filled, NotationOptions{true});
    } catch (const WsFailure &failure) {
      return unknown(std::string("the template does not read as a request (") + failure.what() + ")",
                     "şablon istek olarak okunamıyor");
    }
    if (request.kind() != WsValue::Kind::Object)
      return unknown("the template is not an object of members", "şablon üyeleri olan bir nesne değil");
    bool named = false;
    bool unreadable = name.unreadable;
    for (const WsValue::Member &member : request.members()) {
      if (!member.first.isText() || isEnvelopeKey(member.first.utf8View()))
        continue;
      named = true;
      const std::string key = member.first.textAsUtf8();
      const NameReading service = readName(key);
      if (!service.word.empty())
        return writing(service.word, key);
      unreadable |= service.unreadable;
    }
    if (!named)
      return unknown("its body names no service", "gövdesinde çağrılan bir servis yok");
    if (unreadable)
      return unknown("its name or service holds letters other than Latin ones",
                     "adında ya da servisinde Latin harfleri dışında harfler var");
  } catch (const std::exception &failure) {
    return unknown(failure.what(), userTextOf(failure));
  }
  return {};
}
} // namespace

WriteJudgement judgeTemplate(std::string_view fileName, std::string_view templateText) {
  return judge(fileName, std::string(templateText));
}

WriteJudgement judgeTemplateFile(std::string_view fileName, const std::filesystem::path &file) {
  std::optional<std::string> text;
  if (std::ifstream in(file, std::ios::binary); in) {
    std::ostringstream content;
    content << in.rdbuf();
    if (in.good() || in.eof())
      text = content.str();
  }
  return judge(fileName, text);
}

std::string judgementText(const WriteJudgement &judgement) {
  switch (judgement.kind) {
  case WriteJudgement::Kind::Writing:
    if (judgement.service.empty())
      return "'" + judgement.word + "'";
    return "'" + judgement.word + "' in " + printableText(judgement.service, 100) + ", the service its body calls";
  case WriteJudgement::Kind::Unknown:
    return "cannot tell whether it changes data: " + judgement.why;
  case WriteJudgement::Kind::Reading:
    break;
  }
  return {};
}

std::string writeWordList() {
  std::string list;
  std::vector<std::string_view> listed;
  for (const Stem &stem : kStems) {
    bool seen = false;
    for (std::string_view word : listed)
      seen |= word == stem.plain;
    if (seen)
      continue;
    listed.push_back(stem.plain);
    if (!list.empty())
      list += ", ";
    list += stem.plain;
  }
  return list;
}
