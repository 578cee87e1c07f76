#pragma once
// Client of a local chat-completions server; filled in with kit selection by a language model.
namespace tessaloom {

class LlmClient {
public:
    LlmClient() = default;
};

}  // namespace tessaloom
