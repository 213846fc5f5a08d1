#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;
struct UCaseMap;

// Texts compared as Turkish readers expect (ICU's Turkish collation: "Ç" after "C", "ı" before "i",
// numbers inside texts by their value: "Fatura 9" before "Fatura 10"), through sort keys: a sort
// compares bytes instead of asking the collator each time.
class TurkishCollation {
public:
  TurkishCollation();
  ~TurkishCollation();
  TurkishCollation(const TurkishCollation &) = delete;
  TurkishCollation &operator=(const TurkishCollation &) = delete;

  // Appends the sort key of UTF-8 text (without its closing zero byte).
  void appendSortKey(std::string &out, std::string_view utf8);
  // Appends at most the first maxBytes bytes of that key, which is quicker for long texts; true when
  // the key may go on beyond them (compare() then decides between equal beginnings).
  bool appendSortKeyStart(std::string &out, std::string_view utf8, std::size_t maxBytes);
  // -1, 0 or 1 as the texts compare.
  int compare(std::string_view a, std::string_view b) const;

private:
  UCollator *collator_ = nullptr;
  std::u16string utf16_;
  std::vector<std::uint8_t> key_;
};

// Lowercase under Turkish rules ("I" → "ı", "İ" → "i"), for matching without regard to case.
class TurkishLowercase {
public:
  TurkishLowercase();
  ~TurkishLowercase();
  TurkishLowercase(const TurkishLowercase &) = delete;
  TurkishLowercase &operator=(const TurkishLowercase &) = delete;

  // The lowercase of UTF-8 text; the view lies in this object until the next call.
  std::string_view lower(std::string_view utf8);
  // The lowercase without the Turkish letters' marks: "ı" and "i" read as "i", "ç" as "c", "ğ" as
  // "g", "ö" as "o", "ş" as "s", "ü" as "u" (and "â", "î", "û" without their hat), so that "kilic"
  // finds "Kılıç" and "IZMIR" finds "İzmir". The view lies in this object until the next call.
  std::string_view fold(std::string_view utf8);

private:
  UCaseMap *caseMap_ = nullptr;
  std::string out_;
  std::string folded_;
};
