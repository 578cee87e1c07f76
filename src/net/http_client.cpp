/*
 * Sends one blocking HTTP request per call through libcurl's easy interface and turns the outcome
 * into a response or an error text. get and post_json fill in an HttpRequest and hand it to send,
 * which makes a fresh handle, lets collect_reply gather the body in a ReplySink on the stack, and
 * reads the status once the transfer has succeeded. Addresses go through userinfo_span twice: for
 * the redacted form in messages, and to scrub libcurl's own error detail. An HTTP error status
 * such as 404 is a response here, not a failure.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace tessaloom {

namespace {

// curl_global_init is not safe to race with itself or with handle creation; every path into
// libcurl goes through here first. There is no matching cleanup: the process ends with _exit
// while calls may still be in flight.
void ensure_curl_ready() {
    // Callers that arrive while the first one is still initialising block until it has finished;
    // later calls pass straight through.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body of one transfer. libcurl holds a plain pointer to it, so it has to outlive
// curl_easy_perform.
struct ReplySink {
    std::string body;
    std::size_t cap = 0;
    // Lets send tell a stop caused by the cap from other write errors, which libcurl reports with
    // the same code.
    bool over_cap = false;
};

// libcurl calls this for each piece of the body as it arrives and takes any return value other
// than the byte count as a reason to abort.
size_t collect_reply(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    std::size_t bytes = size * count;
    // Checked before appending, so the body cannot grow past the cap. With a cap of 10 and 8 bytes
    // held, a piece of 2 still fits and a piece of 3 ends the transfer.
    if (sink->body.size() + bytes > sink->cap) {
        sink->over_cap = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    sink->body.append(data, bytes);
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A letter, then letters, digits, "+", "-" or ".". The casts matter because the <cctype> functions
// are undefined for negative char values, which UTF-8 bytes can be.
bool is_scheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Where the authority of `url` starts (after "scheme://", or 0) and where the last "@" after it
// sits (npos when none).
std::pair<std::size_t, std::size_t> userinfo_span(std::string_view url) {
    std::size_t start = 0;
    auto separator = url.find("://");
    if (separator != std::string_view::npos && is_scheme(url.substr(0, separator))) start = separator + 3;
    auto at = url.rfind('@');
    if (at == std::string_view::npos || at < start) return {start, std::string_view::npos};
    return {start, at};
}

void erase_all(std::string& text, std::string_view part) {
    // An empty part would be found at the same position again and again, and the loop would not
    // end.
    if (part.empty()) return;
    // The search resumes at the same position, since the erase has moved the following text there.
    for (auto position = text.find(part); position != std::string::npos; position = text.find(part, position)) {
        text.erase(position, part.size());
    }
}

}  // namespace

std::string redact_address(std::string_view url) {
    auto [start, at] = userinfo_span(url);
    if (at == std::string_view::npos) return std::string(url);
    std::string redacted(url.substr(0, start));
    redacted += url.substr(at + 1);
    return redacted;
}

std::string http_status_text(int status) {
    // Stays null for a code without a phrase, so 299 gives "299" with no trailing space.
    const char* reason = nullptr;
    switch (status) {
        case 100: reason = "Continue"; break;
        case 101: reason = "Switching Protocols"; break;
        case 102: reason = "Processing"; break;
        case 103: reason = "Early Hints"; break;
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 203: reason = "Non Authoritative Information"; break;
        case 204: reason = "No Content"; break;
        case 205: reason = "Reset Content"; break;
        case 206: reason = "Partial Content"; break;
        case 207: reason = "Multi-Status"; break;
        case 208: reason = "Already Reported"; break;
        case 226: reason = "IM Used"; break;
        case 300: reason = "Multiple Choices"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 305: reason = "Use Proxy"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 402: reason = "Payment Required"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 406: reason = "Not Acceptable"; break;
        case 407: reason = "Proxy Authentication Required"; break;
        case 408: reason = "Request Timeout"; break;
        case 409: reason = "Conflict"; break;
        case 410: reason = "Gone"; break;
        case 411: reason = "Length Required"; break;
        case 412: reason = "Precondition Failed"; break;
        case 413: reason = "Payload Too Large"; break;
        case 414: reason = "URI Too Long"; break;
        case 415: reason = "Unsupported Media Type"; break;
        case 416: reason = "Range Not Satisfiable"; break;
        case 417: reason = "Expectation Failed"; break;
        case 418: reason = "I'm a teapot"; break;
        case 421: reason = "Misdirected Request"; break;
        case 422: reason = "Unprocessable Entity"; break;
        case 423: reason = "Locked"; break;
        case 424: reason = "Failed Dependency"; break;
        case 425: reason = "Too Early"; break;
        case 426: reason = "Upgrade Required"; break;
        case 428: reason = "Precondition Required"; break;
        case 429: reason = "Too Many Requests"; break;
        case 431: reason = "Request Header Fields Too Large"; break;
        case 451: reason = "Unavailable For Legal Reasons"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        case 505: reason = "HTTP Version Not Supported"; break;
        case 506: reason = "Variant Also Negotiates"; break;
        case 507: reason = "Insufficient Storage"; break;
        case 508: reason = "Loop Detected"; break;
        case 510: reason = "Not Extended"; break;
        case 511: reason = "Network Authentication Required"; break;
        default: break;
    }
    std::string text = std::to_string(status);
    if (reason) {
        text += ' ';
        text += reason;
    }
    return text;
}

// Starts libcurl ahead of the first transfer; the repeated call in send costs next to nothing
// after that.
HttpClient::HttpClient(HttpClientSettings settings) : settings_(settings) { ensure_curl_ready(); }

Result<HttpResponse> HttpClient::get(const std::string& url, std::optional<std::chrono::milliseconds> timeout) const {
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return send(request);
}

// The body is sent byte for byte and is not checked to be JSON.
Result<HttpResponse> HttpClient::post_json(const std::string& url, const std::string& json_body,
                                           std::optional<std::chrono::milliseconds> timeout) const {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json_body;
    request.timeout = timeout;
    return send(request);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    ensure_curl_ready();
    const std::string shown_address = redact_address(request.url);
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return fail("Request to " + shown_address + " failed: the HTTP client could not be created");
    CURL* curl = handle.get();

    // Zeroed, so an empty first byte after the transfer means libcurl left no detail.
    char error_buffer[CURL_ERROR_SIZE] = {};
    ReplySink sink;
    sink.cap = settings_.max_reply_bytes;
    // An explicit zero in the request is a value, so it lifts the limit even when the settings
    // name one.
    auto timeout = request.timeout.value_or(settings_.timeout);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Refuses a reply by its declared length before reading the body; the count in collect_reply
    // covers replies that declare none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.max_reply_bytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // The literals are joined at compile time, so TESSALOOM_VERSION has to be a string literal.
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tessaloom/" TESSALOOM_VERSION);

    curl_slist* raw_headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        // The list copies the text, so the temporary string may go at once.
        raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
    }
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        // For "PUT" this swaps only the verb; the POST options below still carry the body, even an
        // empty one. The body of a GET is ignored.
        if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so request.body must stay unchanged until
        // the transfer ends. The explicit size below lets the body hold NUL bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // Local model servers answer large prompts directly; waiting for "100 Continue" only
        // costs a second with servers that never send it.
        raw_headers = curl_slist_append(raw_headers, "Expect:");
    }
    // libcurl does not copy the list either; it is owned here until send returns.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw_headers);
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(curl);
    // Tested before the general error, because a stop at the cap would otherwise read as a plain
    // write failure.
    if (sink.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
        return fail("Reply from " + shown_address + " is larger than " + std::to_string(settings_.max_reply_bytes) +
                    " bytes");
    }
    if (code != CURLE_OK) {
        std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
        auto [start, at] = userinfo_span(request.url);
        if (at != std::string_view::npos) {
            std::string_view userinfo = std::string_view(request.url).substr(start, at - start);
            // The form with "@" goes first, so "bob:pw@host" becomes "host"; the other order would
            // leave a stray "@". The second pass catches the user part quoted alone.
            erase_all(detail, std::string(userinfo) + "@");
            erase_all(detail, userinfo);
        }
        return fail("Request to " + shown_address + " failed: " + detail);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = static_cast<int>(status);
    response.body = std::move(sink.body);
    return response;
}

}  // namespace tessaloom
