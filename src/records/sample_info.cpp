/*
 * Compiles the JSON codec for one sample and for a list of samples, giving the header's extern
 * template declarations a single definition to link against.
 */
#include "records/sample_info.h"

namespace tessaloom::records {
template Json encode<SampleInfo>(const SampleInfo&);
template Json encode<std::vector<SampleInfo>>(const std::vector<SampleInfo>&);
template Decoded<SampleInfo> decode_json_value<SampleInfo>(const Json&);
template Decoded<std::vector<SampleInfo>> decode_json_value<std::vector<SampleInfo>>(const Json&);
template Decoded<SampleInfo> decode_json_text<SampleInfo>(std::string_view);
}  // namespace tessaloom::records
