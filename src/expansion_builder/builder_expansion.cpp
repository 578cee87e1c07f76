/*
 * Builds an expansion's description text and the identifier that goes into it, as strings only.
 * Each identifier is made from slugs, so the kit and maker parts hold nothing but lower-case ASCII
 * letters and digits, and it is unique within the set the caller passes in.
 */
#include "expansion_builder/builder_expansion.h"

#include "base/unicode_text.h"
#include "mpc_exporter/xml_text.h"

namespace tessaloom::expansion_builder {

std::string escape_xml(std::string_view text) { return mpc::xml_text(text); }

std::string slugify(std::string_view text) {
    std::string slug;
    // Goes byte by byte, so both bytes of "é" are dropped: "Café 9" gives "caf9".
    for (const char c : text) {
        if (unicode::ascii_is_alphanumeric(c)) slug.push_back(unicode::ascii_lower(std::string_view(&c, 1))[0]);
    }
    return slug;
}

std::string make_identifier(std::string_view kit_name, std::string_view manufacturer, std::set<std::string>& given) {
    std::string maker = slugify(manufacturer);
    if (maker.empty()) maker = "custom";
    std::string kit = slugify(kit_name);
    if (kit.empty()) kit = "expansion";
    const std::string base = "com." + maker + ".mpc.expansion." + kit;
    std::string identifier = base;
    // The number is added to the base, not to the last try: with "…boombap" and "…boombap2" taken,
    // the next is "…boombap3".
    for (std::size_t number = 2; given.count(identifier); ++number) identifier = base + std::to_string(number);
    given.insert(identifier);
    return identifier;
}

std::string builder_expansion_xml(std::string_view title, std::string_view manufacturer, std::string_view identifier,
                                  std::string_view cover_file_name) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<expansion version=\"1.0\">\n";
    // Writes its value unescaped, so text from the caller must pass through escape_xml first.
    const auto element = [&](std::string_view name, std::string_view value) {
        text += "    <";
        text += name;
        text += ">";
        text += value;
        text += "</";
        text += name;
        text += ">\n";
    };
    element("identifier", escape_xml(identifier));
    element("title", escape_xml(title));
    element("manufacturer", escape_xml(manufacturer));
    element("version", "1.0.0.0");
    element("type", "drum");
    element("img", escape_xml(cover_file_name));
    element("directory", "");
    element("separator", "-");
    text += "</expansion>\n";
    return text;
}

}  // namespace tessaloom::expansion_builder
