#pragma once
// Naming rules shared by every MPC kit writer: the cleaned kit or sample name and the bare file
// name of a stored sample reference.
#include <string>
#include <string_view>

namespace tessaloom::mpc {

// Keeps letters and digits of any script, the space, "-" and "_"; collapses runs of spaces,
// trims, cuts to at most 80 bytes at a character boundary, trims again. Never empty: an empty
// result becomes "Untitled Kit".
std::string safe_export_name(std::string_view name);

// The part of a sample reference after its last "/" or "\", or the whole text when it has
// neither ("dir/" gives an empty text).
std::string bare_sample_file_name(std::string_view reference);

}  // namespace tessaloom::mpc
