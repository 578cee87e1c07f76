#pragma once
// A stand-in language model for kit-selection tests: it reads the candidate lines of the prompt
// it is sent and answers with the IDs of the sounds it wants, chosen by file name, the way a real
// model names sounds it has read about.
#include <string>
#include <vector>

#include "support/fake_llm_server.h"

namespace tessaloom::testing {

// The "content" of the user message of a chat request body ("" when there is none).
std::string chat_user_prompt(const std::string& chat_body);

// The file names of a prompt's candidate lines ("ID:{k} | File:{name} | …"), element k for ID k.
std::vector<std::string> prompt_candidate_files(const std::string& prompt);

// Replies to a chat request with {"kit_name": kit_name, "selected_ids": IDs} where the IDs are
// those of `files` in that order (a file not among the candidates is left out, so the answer
// then holds fewer than sixteen IDs).
FakeResponder choosing_model(std::string kit_name, std::vector<std::string> files);

}  // namespace tessaloom::testing
