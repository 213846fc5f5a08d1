#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whether a template changes data on the server, judged from the words of its file name and of the
// service its body calls. A false alarm costs a question; a miss can delete a customer's data, so
// what cannot be read counts as "cannot tell", which a live server treats like a write.
struct WriteJudgement {
  enum class Kind { Reading, Writing, Unknown };
  Kind kind = Kind::Reading;
  std::string word;    // Writing: the write word found, in its plain form ("sil", "kaydet", "delete")
  std::string service; // Writing: the service member of the body that holds the word; empty: the file name
  std::string why;     // Unknown: why, one English line ("the template does not read as a request")
  std::string whyTurkish;
};

// The judgement of a template: writing when its file name or a service member of its body (a member
// of the top-level object other than session_id, firma_kodu, donem_kodu, lang and sube_kodu) holds
// a write word (see writeWordList); cannot tell when the body does not read as a request, names no
// service, or a name holds letters outside the Latin script; else reading. The placeholders need not
// be filled.
// A name is cut into words at every character that is no letter ("_", "-", ".", "@", spaces, digits)
// and where a lower-case letter meets a capital; the words are compared without regard to case
// (Turkish rules: "SIL" and "SİL" are both "sil") or marks ("güncelle" is "guncelle"). Turkish and
// English verbs count with their endings ("silme", "siler", "güncelleme", "deleted"), and the
// commonest also inside a run-together word ("carikartsil"), where a few nouns that hold them
// ("tahsilat", "kesilen", "bekleyen", "çekler") are told apart.
WriteJudgement judgeTemplate(std::string_view fileName, std::string_view templateText);
// The same for a template file; one that cannot be read cannot be judged.
WriteJudgement judgeTemplateFile(std::string_view fileName, const std::filesystem::path &file);

// "'sil'", "'sil' in scf_carikart_sil, the service its body calls", or "cannot tell whether it changes
// data: WHY", for messages.
std::string judgementText(const WriteJudgement &judgement);

// The plain forms of the write words, comma-separated, for the help text.
std::string writeWordList();
