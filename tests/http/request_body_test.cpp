// Request bodies read in full over a real connection: each handler gets
// exactly its own body, whatever the client's pieces, and whatever follows
// on the connection stays for the next request.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "http/server.h"
#include "support/test_server.h"

namespace vellumo::http {
namespace {

using namespace std::chrono_literals;
using testing::RawClient;
using testing::TestServer;

// Reads with a buffer larger than any body here, so a read that reached past
// its body would show; answers "<path> <length> <first 20><last 20>".
void summarizeBody(ResponseWriter& w, Request& r) {
    std::string body;
    std::vector<char> buffer(1 << 20);
    // The loop reads until a zero-length read, so a body larger than the buffer, such as the 3 MiB
    // one below, takes several reads.
    for (;;) {
        auto got = r.body->read(buffer.data(), buffer.size());
        if (!got) {
            // A failed read is appended in brackets and ends the loop, so the error shows up in
            // the reply instead of being lost.
            body += "[" + got.error().message + "]";
            break;
        }
        if (*got == 0) break;
        body.append(buffer.data(), *got);
    }
    // Bodies of 40 bytes or fewer are echoed whole. Longer ones keep their first and last 20
    // bytes, which is enough to show that both ends arrived and that nothing from the next request
    // slipped in.
    const std::string ends = body.size() > 40 ? body.substr(0, 20) + body.substr(body.size() - 20) : body;
    static_cast<void>(w.write(r.path + " " + std::to_string(body.size()) + " " + ends));
}

// Content-Length is the exact byte count, so an empty body gives "Content-Length: 0" and nothing
// after the blank line.
std::string post(std::string_view path, const std::string& body) {
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::vector<std::string> readBodies(RawClient& client, std::size_t count) {
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < count; ++i) {
        auto reply = client.readReply();
        // A missing reply is recorded as a placeholder, so the vector comparison still shows which
        // position went wrong.
        bodies.push_back(reply ? reply->body : "<no reply>");
    }
    return bodies;
}

TEST(RequestBody, PipelinedRequestsEachGetTheirOwnBody) {
    TestServer server(summarizeBody);
    RawClient client(server.port());
    // All four requests go out in one send, so the server must split one buffer at each
    // Content-Length. The GET has no length and reads as empty, and "/z 0 " ends with a space
    // because an empty body adds nothing after it.
    ASSERT_TRUE(client.send(post("/a", "hello") + post("/b", "world!") + post("/z", "") +
                            "GET /c HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(readBodies(client, 4), (std::vector<std::string>{"/a 5 hello", "/b 6 world!", "/z 0 ", "/c 0 "}));
}

TEST(RequestBody, LargeBodiesBackToBack) {
    TestServer server(summarizeBody);
    RawClient client(server.port());
    std::string first(3 << 20, 'x');
    first.front() = 'A';
    first.back() = 'Z';
    std::string second(1 << 20, 'y');
    second.front() = 'B';
    // Sending over 4 MiB on its own thread lets the replies be read while the upload is still
    // being written.
    std::thread sender([&] { static_cast<void>(client.send(post("/a", first) + post("/b", second) + post("/c", "k"))); });
    const auto bodies = readBodies(client, 3);
    // The join must come before the strings and the client go away, since the lambda captures them
    // by reference.
    sender.join();
    // first is 3 << 20 = 3145728 bytes. Its first 20 are "A" and 19 'x', and its last 20 are 19
    // 'x' and "Z", giving 38 'x' in between.
    EXPECT_EQ(bodies[0], "/a 3145728 A" + std::string(38, 'x') + "Z");
    // second ends in 'y', so its 40 kept bytes are "B" followed by 39 'y'.
    EXPECT_EQ(bodies[1], "/b 1048576 B" + std::string(39, 'y'));
    EXPECT_EQ(bodies[2], "/c 1 k");
}

TEST(RequestBody, BodyArrivingInPiecesWithTheNextRequestBehindIt) {
    TestServer server(summarizeBody);
    RawClient client(server.port());
    // Content-Length says 10, but only "abc" is sent. The other 7 bytes arrive later, glued to the
    // next request, which the server must leave unread.
    ASSERT_TRUE(client.send("POST /s HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"));
    std::this_thread::sleep_for(100ms);  // lets the server read the first piece alone
    ASSERT_TRUE(client.send("defghij" + post("/t", "k")));
    EXPECT_EQ(readBodies(client, 2), (std::vector<std::string>{"/s 10 abcdefghij", "/t 1 k"}));
}

TEST(RequestBody, ContinueThenALargeBody) {
    TestServer server(summarizeBody);
    RawClient client(server.port());
    const std::string body(2 << 20, 'q');
    // With Expect: 100-continue, the body is held back until the interim 100 reply has been read.
    ASSERT_TRUE(client.send("POST /e HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nExpect: 100-continue\r\n\r\n"));
    auto interim = client.readReply();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    std::thread sender([&] { static_cast<void>(client.send(body + post("/f", "z"))); });
    const auto bodies = readBodies(client, 2);
    sender.join();
    // 2 << 20 = 2097152 bytes, all 'q', so both kept ends are 'q'.
    EXPECT_EQ(bodies[0], "/e 2097152 " + std::string(40, 'q'));
    EXPECT_EQ(bodies[1], "/f 1 z");
}

TEST(RequestBody, ConnectionClosedInsideTheBodyIsAnUnexpectedEnd) {
    std::promise<std::string> result;
    // The handler hands its read error to the test thread through the promise. An empty string
    // would mean the body ended without error.
    TestServer server([&](ResponseWriter& w, Request& r) {
        char buffer[64];
        std::string error;
        for (;;) {
            auto got = r.body->read(buffer, sizeof buffer);
            if (!got) {
                error = got.error().message;
                break;
            }
            if (*got == 0) break;
        }
        result.set_value(error);
        static_cast<void>(w.write("x"));
    });
    {
        // Leaving this block destroys the client, which closes the connection after 3 of the
        // promised 100 bytes.
        RawClient client(server.port());
        ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc"));
    }
    auto error = result.get_future();
    // The bounded wait fails the test instead of blocking forever if the read never returns.
    ASSERT_EQ(error.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(error.get(), "unexpected EOF");
}

}  // namespace
}  // namespace vellumo::http
