// A stand-alone fake language-model server for page tests driven from another process.
//
//   fake_llm_server [--port N] [--models id,id,...] [--ollama name,name,...] [--chat-content TEXT]
//
// Serves on 127.0.0.1 (an ephemeral port unless --port names one; 1234 and 11434 are refused so a
// real LM Studio or Ollama is never shadowed), prints one line {"port":N,"base_url":"..."} on
// standard output once it accepts connections, and runs until SIGINT or SIGTERM. The test scripts
// it further through the "/__fake/" control routes (see tests/support/fake_llm_server.h).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "support/fake_llm_server.h"

namespace {

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

int usage() {
    std::fprintf(stderr,
                 "usage: fake_llm_server [--port N] [--models id,...] [--ollama name,...] [--chat-content TEXT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tessaloom::testing::FakeLlmServerOptions options;
    options.control_routes = true;
    std::vector<std::string> openai_models;
    std::vector<std::string> ollama_models;
    std::string chat_content;
    bool has_openai = false;
    bool has_ollama = false;
    bool has_chat = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (name == "--port") {
            options.port = std::atoi(value.c_str());
        } else if (name == "--models") {
            openai_models = split_list(value);
            has_openai = true;
        } else if (name == "--ollama") {
            ollama_models = split_list(value);
            has_ollama = true;
        } else if (name == "--chat-content") {
            chat_content = value;
            has_chat = true;
        } else {
            return usage();
        }
    }

    // Block the stop signals in every thread (the server's threads inherit the mask) and wait
    // for them here.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        tessaloom::testing::FakeLlmServer server(options);
        if (has_openai) server.serve_openai_models(openai_models);
        if (has_ollama) server.serve_ollama_tags(ollama_models);
        if (has_chat) server.serve_chat_content(chat_content);
        std::printf("{\"port\":%d,\"base_url\":\"%s\"}\n", server.port(), server.base_url().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stop_signals, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fake_llm_server: %s\n", error.what());
        return 1;
    }
    return 0;
}
