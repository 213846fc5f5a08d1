// Filling the named slots of the sample programs' template texts.
#include "samples/sampletemplate.h"

std::string fillTemplate(std::string_view text, std::initializer_list<TemplateSlot> slots) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0; // text before this is in out
  size_t from = 0;   // where the next slot is looked for
  for (;;) {
    const size_t open = text.find("{{", from);
    if (open == std::string_view::npos)
      break;
    const size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos)
      break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const TemplateSlot *slot = nullptr;
    for (const TemplateSlot &candidate : slots)
      if (candidate.name == name)
        slot = &candidate;
    if (slot == nullptr) {
      // One brace on, so that "{{{body}}}" still finds its slot.
      from = open + 1;
      continue;
    }
    out.append(text.substr(copied, open - copied));
    out.append(slot->value);
    copied = from = close + 2;
  }
  out.append(text.substr(copied));
  return out;
}
