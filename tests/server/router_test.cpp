/*
 * Sends HTTP requests over a socket to a running server and checks the status, headers and body
 * that come back. A fixture starts the server once per suite on a temporary environment, and its
 * send helper turns method, target, headers and body into one request on the server's port. Tests
 * in a suite share that server, so state changed by one request is still there for the next. Taken
 * together, the expectations fix an order of checks: preflight is answered first, then host and
 * origin refusals (403), then route lookup (404, 405), then content type (415), and JSON parsing
 * (400) last.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "server/router.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

using testing::make_request;
using testing::raw_request;
using testing::RawResponse;
using testing::TestServer;

// Compared as one whole string, so the order of the names and the spacing between them count as
// well.
constexpr const char* vary = "origin, access-control-request-method, access-control-request-headers";

class RouterTest : public ::testing::Test {
protected:
    // The environment has to be in place before make_app_state() runs, so that whatever it reads
    // from the environment is already the temporary one.
    static void SetUpTestSuite() {
        env_ = new test::TempEnv();
        server_ = new TestServer(make_app_state());
    }
    // Deleted in reverse order of creation, so the server never outlives the environment it was
    // started in.
    static void TearDownTestSuite() {
        delete server_;
        delete env_;
    }

    // The default headers carry a loopback Host, because a request without one is answered 403. A
    // caller that passes its own map replaces the default entirely and must supply Host again.
    static RawResponse send(const std::string& method, const std::string& target,
                            std::map<std::string, std::string> headers = {{"Host", "127.0.0.1:8001"}},
                            const std::string& body = "") {
        return raw_request(server_->port(), make_request(method, target, headers, body));
    }

    // Static because GoogleTest builds a new fixture object for each test, while the suite-level
    // set-up and tear-down are static functions that need the pointers in between.
    static inline TestServer* server_ = nullptr;
    static inline test::TempEnv* env_ = nullptr;
};

// Both the path and the Host here would fail an ordinary request, so the 200 shows that preflight
// is answered ahead of those checks. A refused origin is visible only in the missing allow-origin
// header, which is what makes a browser block the call that would follow.
TEST_F(RouterTest, PreflightIsAnsweredForAnyPathAndOrigin) {
    auto refused_origin = send("OPTIONS", "/no/such/path", {{"Host", "evil.example"}, {"Origin", "https://evil.example"}});
    EXPECT_EQ(refused_origin.status, 200);
    EXPECT_EQ(refused_origin.body, "");
    EXPECT_EQ(refused_origin.header("access-control-allow-methods"), "*");
    EXPECT_EQ(refused_origin.header("access-control-allow-headers"), "*");
    EXPECT_FALSE(refused_origin.has("access-control-allow-origin"));
    EXPECT_EQ(refused_origin.header("vary"), vary);

    auto allowed = send("OPTIONS", "/api/scan", {{"Host", "localhost"}, {"Origin", "tessaloom://localhost"}});
    EXPECT_EQ(allowed.status, 200);
    EXPECT_EQ(allowed.header("access-control-allow-origin"), "tessaloom://localhost");
}

TEST_F(RouterTest, HostMustNameLoopback) {
    struct Case {
        std::string host;
        int status;
    };
    const Case cases[] = {
        {"LOCALHOST:8001", 200}, {"127.0.0.1:9999", 200}, {"[::1]:8001", 200}, {"localhost", 200},
        {"localhost.evil.example", 403}, {"0.0.0.0", 403}, {"::1", 403}, {"192.168.1.2:8001", 403},
        {"local\x7fhost", 403},
    };
    for (const auto& c : cases) {
        auto response = send("GET", "/", {{"Host", c.host}});
        EXPECT_EQ(response.status, c.status) << c.host;
        if (c.status == 403) {
            EXPECT_EQ(response.body, local_only_refusal);
            EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
            EXPECT_EQ(response.header("vary"), vary);
        }
    }
    // Written by hand as HTTP/1.0, a version in which Host is optional, so the request is well
    // formed and the refusal comes from the host rule.
    EXPECT_EQ(raw_request(server_->port(), "GET / HTTP/1.0\r\n\r\n").status, 403) << "no Host header";
}

TEST_F(RouterTest, OriginMustBeOneOfTheAppsOwn) {
    struct Case {
        std::string origin;
        int status;
    };
    // Unlike hosts, origins must match exactly: a trailing slash, an upper-case scheme or another
    // port turns an accepted origin into a refused one. Browsers send the literal text null for
    // pages without a usable origin, and it is refused like any other unlisted value.
    const Case cases[] = {
        {"http://localhost:8001", 200}, {"tessaloom://localhost", 200}, {"http://127.0.0.1:5173", 200},
        {"http://localhost:8001/", 403}, {"HTTP://localhost:8001", 403}, {"http://localhost:8002", 403},
        {"null", 403},
    };
    for (const auto& c : cases) {
        auto response = send("GET", "/", {{"Host", "localhost:8001"}, {"Origin", c.origin}});
        EXPECT_EQ(response.status, c.status) << c.origin;
        if (c.status == 200) {
            EXPECT_EQ(response.header("access-control-allow-origin"), c.origin);
        }
    }
    // Host and Origin are judged separately. An accepted origin does not rescue a foreign host,
    // yet the allow-origin header depends on the origin alone.
    auto other_machine = send("GET", "/", {{"Host", "example.com"}, {"Origin", "http://localhost:8001"}});
    EXPECT_EQ(other_machine.status, 403);
    EXPECT_EQ(other_machine.header("access-control-allow-origin"), "http://localhost:8001")
        << "the refusal still carries the allow-origin header";
}

// Sec-Fetch-Site matters when no Origin is sent: cross-site and same-site are both refused, while
// same-origin passes. An accepted Origin outweighs a cross-site value, as the own_page request
// shows.
TEST_F(RouterTest, CrossSiteRequestsWithoutOriginAreRefusedExceptTheFileRoute) {
    auto cross_site = send("GET", "/api/download-kit?path=x", {{"Host", "localhost:8001"}, {"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(cross_site.status, 403);
    auto same_site = send("POST", "/api/library/wipe", {{"Host", "localhost:8001"}, {"Sec-Fetch-Site", "same-site"}});
    EXPECT_EQ(same_site.status, 403);
    // The status is only required to differ from 403, since the named file does not exist and the
    // handler's own answer to that is not the point here.
    auto file_route = send("GET", "/api/play?path=/nope.wav", {{"Host", "localhost:8001"}, {"Sec-Fetch-Site", "cross-site"}});
    EXPECT_NE(file_route.status, 403);
    auto own_page = send("GET", "/", {{"Host", "localhost:8001"}, {"Sec-Fetch-Site", "cross-site"}, {"Origin", "tessaloom://localhost"}});
    EXPECT_EQ(own_page.status, 200);
    auto same_origin = send("GET", "/", {{"Host", "localhost:8001"}, {"Sec-Fetch-Site", "same-origin"}});
    EXPECT_EQ(same_origin.status, 200);
}

TEST_F(RouterTest, UnknownPathsAndMethods) {
    auto unknown = send("GET", "/api/nothing");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "");
    EXPECT_EQ(unknown.header("vary"), vary);
    // The same unknown path with a foreign host gives 403 instead of 404, so the host check comes
    // before route lookup.
    EXPECT_EQ(send("GET", "/api/nothing", {{"Host", "example.com"}}).status, 403);

    auto wrong_method = send("GET", "/api/scan");
    EXPECT_EQ(wrong_method.status, 405);
    EXPECT_EQ(wrong_method.body, "");
    EXPECT_EQ(wrong_method.header("allow"), "POST");
    // Paths match exactly. The added slash makes this an unknown path even though method, type and
    // body would suit /api/scan, and the upper-case spelling below gives 404 where the lower-case
    // one gives 405.
    EXPECT_EQ(send("POST", "/api/scan/", {{"Host", "localhost"}, {"Content-Type", "application/json"}}, "{}").status, 404);
    EXPECT_EQ(send("GET", "/API/SCAN").status, 404);

    // The fixed path wins over the /api/pad-presets/:id pattern, so "active" is not taken as an id
    // and the Allow header lists the fixed path's methods. HEAD appears there beside GET.
    auto delete_active = send("DELETE", "/api/pad-presets/active");
    EXPECT_EQ(delete_active.status, 405);
    EXPECT_EQ(delete_active.header("allow"), "GET,HEAD,POST");
    // The id stands for exactly one non-empty segment: a/b has two and the trailing slash leaves
    // none, so both are 404. An encoded space stays within one segment and still matches.
    EXPECT_EQ(send("DELETE", "/api/pad-presets/a/b").status, 404);
    EXPECT_EQ(send("DELETE", "/api/pad-presets/").status, 404);
    EXPECT_NE(send("DELETE", "/api/pad-presets/my%20preset").status, 404);
}

TEST_F(RouterTest, JsonRoutesCheckContentTypeAndSyntax) {
    auto plain_text = send("POST", "/api/scan", {{"Host", "localhost"}, {"Content-Type", "text/plain"}}, "{}");
    EXPECT_EQ(plain_text.status, 415);
    EXPECT_EQ(plain_text.body, "Expected request with `Content-Type: application/json`");
    // The body is valid JSON, so the 415 can come only from the absent Content-Type.
    auto missing = send("POST", "/api/scan", {{"Host", "localhost"}}, "{}");
    EXPECT_EQ(missing.status, 415);
    // The charset parameter does not spoil the type match. The request gets as far as the parser,
    // which then stops at the unclosed brace.
    auto with_charset = send("POST", "/api/generate", {{"Host", "localhost"}, {"Content-Type", "application/json; charset=utf-8"}}, "{");
    EXPECT_EQ(with_charset.status, 400);
    EXPECT_TRUE(with_charset.body.starts_with("Failed to parse the request body as JSON: ")) << with_charset.body;
    auto suffix = send("POST", "/api/generate", {{"Host", "localhost"}, {"Content-Type", "application/vnd.tessaloom+json"}}, "");
    EXPECT_EQ(suffix.status, 400) << "a +json subtype is a JSON content type; the empty body is then a syntax error";
}

TEST_F(RouterTest, BodyLimitIsOneHundredMebibytes) {
    // The limit is inclusive: a body of exactly request_body_limit bytes is read and reaches the
    // JSON parser, which answers 400, and a single byte more gives 413.
    std::string at_limit(request_body_limit, ' ');
    auto accepted = send("POST", "/api/mcp", {{"Host", "localhost"}, {"Content-Type", "application/json"}}, at_limit);
    EXPECT_EQ(accepted.status, 400) << "read whole; blanks alone are no JSON value";
    at_limit.push_back(' ');
    auto refused = send("POST", "/api/mcp", {{"Host", "localhost"}, {"Content-Type", "application/json"}}, at_limit);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
    // Sends the same oversized body that was just refused, so the difference in status comes from
    // the route and not from the size.
    auto no_body_route = send("POST", "/api/library/rate-kit-prompt", {{"Host", "localhost"}}, at_limit);
    EXPECT_EQ(no_body_route.status, 200) << "a route that reads no body never answers 413";
}

TEST_F(RouterTest, EveryRouteAnswersItsMethodAndRefusesOthers) {
    auto table = build_route_table();
    // The two counts differ by two because some paths appear under more than one method. A route
    // on a new path raises both numbers; a further method on an existing path raises only this
    // one.
    ASSERT_EQ(table.size(), 97u);
    std::set<std::string> paths;
    for (const auto& route : table) paths.insert(route.path);
    EXPECT_EQ(paths.size(), 95u);

    for (const auto& route : table) {
        // The pattern needs a concrete segment in place of :id to become a target that can be
        // requested.
        std::string target = route.path == "/api/pad-presets/:id" ? "/api/pad-presets/some-id" : route.path;
        for (std::string method : {"GET", "POST", "DELETE"}) {
            bool carried = false;
            for (const auto& other : table) {
                if (other.path == route.path && other.method == method) carried = true;
            }
            // Methods the path does carry are skipped: they would not answer 405, and sending them
            // would run the real handler against the shared server.
            if (carried) continue;
            auto response = send(method, target);
            EXPECT_EQ(response.status, 405) << method << " " << target;
        }
        if (route.body == BodyKind::json) {
            // Routed past 404/405 without running the handler: the content type is refused.
            auto response = send(route.method, target, {{"Host", "localhost"}, {"Content-Type", "text/plain"}}, "{}");
            EXPECT_EQ(response.status, 415) << route.method << " " << target;
        }
    }
}

// Checks only status and empty body; the Content-Length of a HEAD reply is compared with the file
// size in RangeAndAcceptEncodingAreIgnored.
TEST_F(RouterTest, HeadRunsTheGetRouteWithoutBody) {
    auto response = send("HEAD", "/");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "");
}

}  // namespace
}  // namespace tessaloom

namespace tessaloom {
namespace {

// Being a suite of its own, it makes GoogleTest call the inherited set-up again, so these tests
// get a fresh server and environment. The static pointers can be reused because suites run one
// after another.
class WholeRepliesTest : public RouterTest {};

// Replies are always whole and plain: a Range header is ignored (valid, unsatisfiable or
// unreadable alike), no Accept-Ranges is announced, and an Accept-Encoding changes nothing.
TEST_F(WholeRepliesTest, RangeAndAcceptEncodingAreIgnored) {
    test::TempDir folder;
    const std::filesystem::path wav = folder / "hit.wav";
    test::write_wav(wav, std::vector<double>(2205, 0.25), test::WavSpec{});
    // Taken from the file on disk, so the expected length includes the WAV header as well as the
    // samples.
    const auto size = std::filesystem::file_size(wav);
    const std::string target = "/api/play?filepath=" + wav.string();
    // If ranges were honoured, bytes=0-3 would give 206 with four bytes, and bytes=99999999-,
    // which starts past the end, would give 416. Here each one must give 200 with the full length.
    for (const std::string range : {"bytes=10-", "bytes=0-3", "bytes=abc", "bytes=99999999-", "bytes=1-2,5-6"}) {
        SCOPED_TRACE(range);
        for (const std::string method : {"GET", "HEAD"}) {
            auto reply = send(method, target, {{"Host", "localhost"}, {"Range", range}});
            EXPECT_EQ(reply.status, 200);
            // A HEAD reply has no body to measure, but its Content-Length must still state the
            // full file size.
            if (method == "GET") {
                EXPECT_EQ(reply.body.size(), size);
            }
            EXPECT_EQ(reply.header("content-length"), std::to_string(size));
            EXPECT_FALSE(reply.has("content-range"));
            EXPECT_FALSE(reply.has("accept-ranges"));
            EXPECT_EQ(reply.header("vary"), vary);
        }
    }
    // A refusal is whole too.
    auto missing = send("GET", "/api/play", {{"Host", "localhost"}, {"Range", "bytes=2-"}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_FALSE(missing.has("content-range"));

    for (const std::string encodings : {"gzip, br", "br", "gzip", "deflate, gzip;q=1.0, *;q=0.5"}) {
        auto formats = send("GET", "/api/kit-formats", {{"Host", "localhost"}, {"Accept-Encoding", encodings}});
        EXPECT_EQ(formats.status, 200);
        EXPECT_FALSE(formats.has("content-encoding")) << encodings;
        // Looks at the first byte too, because a compressed body sent without its Content-Encoding
        // header would pass the check above.
        EXPECT_EQ(formats.body.front(), '{') << encodings;
    }
}

// HTTP/1.1: a request with neither Content-Length nor Transfer-Encoding has no body, so it is
// answered at once instead of after the connection's idle time-out.
TEST_F(WholeRepliesTest, PostWithoutBodyOrLengthIsAnsweredAtOnce) {
    struct Case {
        std::string target;
        std::string extra_headers;
        int status;
    };
    // The first route needs no body and succeeds. The second accepts the content type, then finds
    // an empty body, which is not valid JSON, hence 400.
    const Case cases[] = {
        {"/api/library/clear-history", "", 200},
        {"/api/scan", "Content-Type: application/json\r\n", 400},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        // Put together by hand so that the text holds neither length header. The extra headers
        // bring their own line end, and the final blank line closes the header block.
        auto reply = raw_request(server_->port(), "POST " + c.target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                                                      c.extra_headers + "\r\n");
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(reply.status, c.status) << c.target << " " << reply.body;
        EXPECT_LT(waited, std::chrono::seconds(2)) << c.target;
    }
}

}  // namespace
}  // namespace tessaloom
