#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// A named place in a template text, written {{name}}, and the text it is filled with.
struct TemplateSlot {
  std::string_view name;
  std::string_view value;
};

// The template with every {{name}} of a given slot replaced by its value, in one pass from left to
// right: what a value brings in is never read again, so a value may itself contain "{{body}}". Braces
// that do not enclose a given slot's name stay as they are.
std::string fillTemplate(std::string_view text, std::initializer_list<TemplateSlot> slots);
