#pragma once
// The expansion builder's own Expansion.xml and the identifiers in it. Kit packaging writes
// another form (mpc::expansion_xml_text, mpc::expansion_identifier); the two differ in layout,
// manufacturer and identifier shape, and each writer keeps its own.
//
// Pure functions; make_identifier changes only the set it is given.
#include <set>
#include <string>
#include <string_view>

namespace tessaloom::expansion_builder {

// "&", "<", ">", the double quote and the apostrophe replaced by their entities, ampersand
// first (an existing entity is escaped again).
std::string escape_xml(std::string_view text);

// The ASCII letters and digits of the text, in order, lower-cased; everything else dropped.
std::string slugify(std::string_view text);

// "com.{manufacturer slug}.mpc.expansion.{kit slug}" ("custom" and "expansion" stand in for
// empty slugs), followed by 2, 3, … while the identifier is already in `given`; the result is
// added to `given`.
std::string make_identifier(std::string_view kit_name, std::string_view manufacturer, std::set<std::string>& given);

// The twelve lines of the description, each ended by a line feed; the four values escaped.
std::string builder_expansion_xml(std::string_view title, std::string_view manufacturer, std::string_view identifier,
                                  std::string_view cover_file_name);

}  // namespace tessaloom::expansion_builder
