// Fuzz target: the JSON record codec every request body goes through. A body is decoded as a
// list of SampleInfo records (the largest record the routes take) and as a record with every
// kind of field (required, optional, defaulted, numbers of each width, nested lists), in both
// the object and the positional form, and also as any JSON value and as a query string. Any
// crash, leak or undefined behaviour is a finding; a decoded record is encoded again, which must
// not fail either.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_codec.h"
#include "records/sample_info.h"

using namespace tessaloom;

namespace {

struct Layer {
    std::string name;
    std::optional<float> gain;

    static auto fields() {
        using Self = Layer;
        return records::record<Self>("Layer", records::field("name", &Self::name),
                                     records::optional_field("gain", &Self::gain));
    }
};

struct EveryKind {
    std::string text;
    bool flag = false;
    std::uint8_t small = 0;
    std::uint64_t wide = 0;
    std::int32_t signed_number = 0;
    double fraction = 0.0;
    std::vector<Layer> layers;
    std::optional<std::vector<std::string>> names;
    std::string defaulted;

    static auto fields() {
        using Self = EveryKind;
        return records::record<Self>(
            "EveryKind", records::field("text", &Self::text), records::field("flag", &Self::flag),
            records::field("small", &Self::small), records::field("wide", &Self::wide),
            records::field("signed_number", &Self::signed_number), records::field("fraction", &Self::fraction),
            records::field("layers", &Self::layers), records::optional_field("names", &Self::names),
            records::default_field("defaulted", &Self::defaulted, std::string("x")));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto samples = records::decode_json_text<std::vector<SampleInfo>>(body); samples.ok()) {
        (void)records::encode(*samples.value);
    }
    if (auto record = records::decode_json_text<EveryKind>(body); record.ok()) {
        (void)records::encode(*record.value);
    }
    if (auto sample = records::decode_json_text<SampleInfo>(body); sample.ok()) {
        (void)records::encode(*sample.value);
    }
    // Any JSON value, read back as a record from the parsed value; the body as a query string.
    if (auto any = records::parse_any_json(body); any.ok()) {
        (void)records::decode_json_value<EveryKind>(*any.value);
        (void)records::dump_compact(*any.value);
    }
    if (auto query = records::decode_query<Layer>(body); query.ok()) {
        (void)records::encode(*query.value);
    }
    return 0;
}
