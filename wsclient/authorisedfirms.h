#pragma once

#include "values/wsvalue.h"

#include <string>
#include <vector>

// One accounting period of a firm, as the reply of sis_yetkili_firma_donem_sube_depo names it.
struct AuthorisedPeriod {
  std::string code;  // "donem_kodu", the value the request's {donem_kodu} takes
  std::string name;  // "gorunen_kod" (usually the year), else "donem_adi"
  std::string start; // "baslangic_tarihi"
  std::string end;   // "bitis_tarihi"
};

// One firm the user may work in, with its periods.
struct AuthorisedFirm {
  std::string code; // "firma_kodu", the value the request's {firma_kodu} takes
  std::string name; // "firma_adi"
  std::vector<AuthorisedPeriod> periods;
};

// The firms and periods of the reply envelope {"result": [{"firma_kodu", "firma_adi", "donemler": [...]}]}.
// Codes may come as numbers or texts; a firm or period without its code is left out, other missing
// members stay empty. A reply of another shape gives no firms.
std::vector<AuthorisedFirm> authorisedFirms(const WsValue &reply);
