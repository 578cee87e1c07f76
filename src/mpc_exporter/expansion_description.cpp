/*
 * Builds the Expansion.xml text in memory and then writes it in one step. One identifier, derived
 * from the kit name, fills both the identifier element and the stem of the cover's file name, so
 * whoever saves the cover must derive its name with the same function.
 */
#include "mpc_exporter/expansion_description.h"

#include "base/unicode_text.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/xml_text.h"

namespace tessaloom::mpc {

std::string expansion_identifier(std::string_view kit_name) {
    std::string slug;
    // "My Kit-01" gives "com.tessaloom.kits.mykit01". Different names can meet in one identifier:
    // "My Kit" and "my_kit" both end in "mykit". Working byte by byte can't split a character,
    // since the three dropped ones are ASCII.
    for (const char character : unicode::to_lower(kit_name)) {
        if (character != ' ' && character != '-' && character != '_') slug += character;
    }
    return "com.tessaloom.kits." + slug;
}

std::string expansion_xml_text(std::string_view kit_name, std::string_view title, std::string_view type) {
    const std::string identifier = expansion_identifier(kit_name);
    XmlLines lines(512);
    lines.line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    lines.line(0, R"(<expansion version="1.0">)");
    lines.element(4, "identifier", identifier);
    lines.element(4, "title", xml_text(title));
    lines.element(4, "manufacturer", "Tessaloom");
    lines.element(4, "version", "1.0.0.0");
    lines.element(4, "type", xml_text(type));
    lines.element(4, "img", identifier + ".jpg");
    lines.element(4, "directory", "");
    lines.element(4, "separator", "-");
    lines.line(0, "</expansion>");
    return lines.text();
}

std::error_code generate_expansion_xml(std::string_view kit_name, std::string_view title,
                                       const std::filesystem::path& path, std::string_view type) {
    return write_file_replacing(path, expansion_xml_text(kit_name, title, type));
}

}  // namespace tessaloom::mpc
