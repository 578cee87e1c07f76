#pragma once
// Text helpers shared by the XML files written for the MPC (legacy drum program, keygroup
// program, Expansion.xml): escaping and a line writer with the MPC's fixed layout (spaces for
// indentation, one element per line, a line feed after every line including the last).
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::mpc {

// Replaces "&", "<", ">", the double quote and the apostrophe by their entities, ampersand
// first, so an existing entity has its ampersand escaped again ("&amp;" becomes "&amp;amp;").
std::string xml_text(std::string_view text);

// "True" or "False", as the MPC writes booleans in XML.
std::string_view xml_bool(bool value);

// A decimal with exactly six places ("0.707946").
std::string six_decimals(double value);

class XmlLines {
public:
    explicit XmlLines(std::size_t reserve_bytes) { text_.reserve(reserve_bytes); }

    void line(int spaces, std::string_view content);
    // <name>value</name> on one line; the value is written as given (escape it first).
    void element(int spaces, std::string_view name, std::string_view value);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// One row of an element table: a named element with a fixed value or a value computed from the
// record's arguments, or the opening or closing tag of a group whose elements sit two spaces
// deeper.
template <class Args>
struct XmlField {
    enum class Kind { value, open_group, close_group };
    using Generator = std::string (*)(const Args&);

    static XmlField fixed(std::string_view name, std::string_view value) {
        return {Kind::value, std::string(name), std::string(value), nullptr};
    }
    static XmlField computed(std::string_view name, Generator generator) {
        return {Kind::value, std::string(name), {}, generator};
    }
    static XmlField open(std::string_view name) { return {Kind::open_group, std::string(name), {}, nullptr}; }
    static XmlField close(std::string_view name) { return {Kind::close_group, std::string(name), {}, nullptr}; }

    Kind kind;
    std::string name;
    std::string constant;
    Generator generate;
};

template <class Args>
using XmlTable = std::vector<XmlField<Args>>;

template <class Args>
void write_xml_fields(XmlLines& lines, int spaces, const XmlTable<Args>& table, const Args& args) {
    for (const auto& field : table) {
        switch (field.kind) {
            case XmlField<Args>::Kind::open_group:
                lines.line(spaces, "<" + field.name + ">");
                spaces += 2;
                break;
            case XmlField<Args>::Kind::close_group:
                spaces -= 2;
                lines.line(spaces, "</" + field.name + ">");
                break;
            case XmlField<Args>::Kind::value:
                lines.element(spaces, field.name, field.generate ? field.generate(args) : field.constant);
                break;
        }
    }
}

// The first nine lines of every MPCVObject program file (declaration, empty line, root and the
// version stamp of MPC-V 2.15.1.1). The platform is "macOS" whatever this build runs on: the
// MPC software reads the stamp, not the machine.
void write_mpcv_header(XmlLines& lines);

// The audio route group of programs and instruments.
template <class Args>
void append_audio_route(XmlTable<Args>& table, std::string_view route) {
    table.push_back(XmlField<Args>::open("AudioRoute"));
    table.push_back(XmlField<Args>::fixed("AudioRoute", route));
    table.push_back(XmlField<Args>::fixed("AudioRouteSubIndex", "0"));
    table.push_back(XmlField<Args>::fixed("AudioRouteChannelBitmap", "3"));
    table.push_back(XmlField<Args>::fixed("InsertsEnabled", "True"));
    table.push_back(XmlField<Args>::close("AudioRoute"));
}

}  // namespace tessaloom::mpc
