#pragma once
// For operations that succeed without a value: empty means success, otherwise the
// user-readable message of the failure (operations with a value return Result<T>).
#include <optional>
#include <string>

namespace tessaloom {

using MaybeError = std::optional<std::string>;

}  // namespace tessaloom
