/*
 * Builds XML text in memory: helpers turn strings, booleans and numbers into text, and XmlLines
 * appends lines to one growing string. Both its writers copy their arguments as given.
 */
#include "mpc_exporter/xml_text.h"

#include <charconv>

namespace tessaloom::mpc {

std::string xml_text(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input means the ampersands of inserted entities are not seen again: "<&"
    // becomes "&lt;&amp;".
    for (const char character : text) {
        switch (character) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += character;
        }
    }
    return escaped;
}

std::string_view xml_bool(bool value) { return value ? "True" : "False"; }

std::string six_decimals(double value) {
    // to_chars, not printf: the desktop shell sets the user's locale, and a decimal comma would
    // make the MPC misread every value.
    char buffer[400];
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so the buffer suffices and the error code goes unread.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

void XmlLines::line(int spaces, std::string_view content) {
    // The count must not be negative: the cast would make it huge and append would throw.
    text_.append(static_cast<std::size_t>(spaces), ' ');
    text_ += content;
    text_ += '\n';
}

void XmlLines::element(int spaces, std::string_view name, std::string_view value) {
    text_.append(static_cast<std::size_t>(spaces), ' ');
    text_ += '<';
    text_ += name;
    text_ += '>';
    text_ += value;
    text_ += "</";
    text_ += name;
    text_ += ">\n";
}

void write_mpcv_header(XmlLines& lines) {
    lines.line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    lines.line(0, "");
    // The root element is left open, so whoever writes the rest must close it.
    lines.line(0, "<MPCVObject>");
    lines.line(2, "<Version>");
    lines.element(4, "File_Version", "2.1");
    lines.element(4, "Application", "MPC-V");
    lines.element(4, "Application_Version", "2.15.1.1");
    lines.element(4, "Platform", "macOS");
    lines.line(2, "</Version>");
}

}  // namespace tessaloom::mpc
