#pragma once
// The built-in guidance that follows the user's vibe in every kit-selection prompt: how to read
// a direction, how the kit is curated after the model's choice, where kits go and how the page
// auditions them. Fixed text; the model is told what the rest of the system will do with its
// answer so it does not try to do that work itself.
#include <string_view>

namespace tessaloom {

std::string_view kit_skills_text();

}  // namespace tessaloom
