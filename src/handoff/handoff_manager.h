#pragma once
// The suite hand-off list and its shared manifest; filled in with the hand-off routes.
namespace tessaloom {

class HandoffManager {
public:
    HandoffManager() = default;
};

}  // namespace tessaloom
