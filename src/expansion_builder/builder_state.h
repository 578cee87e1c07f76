#pragma once
// The expansion build job's cancel flag and progress; filled in with the expansion builder.
namespace tessaloom {

class ExpansionBuilderState {
public:
    ExpansionBuilderState() = default;
};

}  // namespace tessaloom
