// The server through real sockets: framing, keep-alive, deadlines, limits and
// requests that must be refused before any handler sees them.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "http/server.h"
#include "support/test_server.h"

namespace vellumo::http {
namespace {

using namespace std::chrono_literals;
using testing::RawClient;
using testing::roundTrip;
using testing::TestServer;

std::string get(std::uint16_t port, std::string_view target, std::string_view extra = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
           std::string(extra) + "\r\n";
}

// Replies with the method and path, and the body it read.
void echo(ResponseWriter& w, Request& r) {
    std::string body;
    char buf[4096];
    // Reads in 4096-byte pieces until a read fails or returns zero. A failed read ends the loop
    // without error, so the reply echoes whatever body arrived before it.
    for (;;) {
        auto got = r.body->read(buf, sizeof buf);
        if (!got || *got == 0) break;
        body.append(buf, *got);
    }
    w.header().set("Content-Type", "text/plain");
    (void)w.write(r.method + " " + r.path + " " + body);
}

// The %20 in the target is decoded in r.path, and the query is not part of the path. The body is
// therefore "POST /a b hello": 4+1+4+1+5 = 15 bytes, which is the Content-Length checked below.
TEST(Server, AnswersWithLengthAndDate) {
    TestServer server(echo);
    auto reply = roundTrip(server.port(), "POST", "/a%20b?x=1", "", "hello");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "POST /a b hello");
    EXPECT_EQ(reply->headers.get("Content-Length").value_or(""), "15");
    EXPECT_TRUE(reply->headers.has("Date"));
}

// Both requests leave in one send before any reply is read. The server must parse the second
// request from the bytes left after the first and answer in send order. The third request then
// shows the connection still serves once the pipeline drains. A GET body is empty, so each echo
// ends in a space.
TEST(Server, KeepAliveAnswersPipelinedRequestsInOrder) {
    TestServer server(echo);
    RawClient client(server.port());
    ASSERT_TRUE(client.send(get(server.port(), "/one") + get(server.port(), "/two")));
    auto first = client.readReply();
    auto second = client.readReply();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "GET /one ");
    EXPECT_EQ(second->body, "GET /two ");
    ASSERT_TRUE(client.send(get(server.port(), "/three")));
    auto third = client.readReply();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->body, "GET /three ");
}

TEST(Server, ChunkedRequestBodyIsDecoded) {
    TestServer server(echo);
    RawClient client(server.port());
    // Chunk sizes 3 and 2 carry "abc" and "de". The zero-size chunk and the empty line after it
    // end the body, so the handler reads "abcde".
    ASSERT_TRUE(client.send("POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "POST /c abcde");
}

TEST(Server, ConnectionCloseIsHonoured) {
    TestServer server(echo);
    RawClient client(server.port());
    ASSERT_TRUE(client.send(get(server.port(), "/", "Connection: close\r\n")));
    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->headers.get("Connection").value_or(""), "close");
    // Checks that the socket is actually closed after the reply, not only that the reply carries
    // the close header.
    EXPECT_TRUE(client.closedWithin(5s));
}

// This HTTP/1.0 request has no Host header and is still answered, unlike the HTTP/1.1 "missing
// host" case below. readToEnd returns only after the server closes, so the test also proves the
// close. "GET /old " is 3+1+4+1 = 9 bytes.
TEST(Server, Http10GetsLengthAndCloses) {
    TestServer server(echo);
    RawClient client(server.port());
    ASSERT_TRUE(client.send("GET /old HTTP/1.0\r\n\r\n"));
    auto all = client.readToEnd();
    EXPECT_TRUE(all.starts_with("HTTP/1.0 200 OK\r\n")) << all;
    EXPECT_NE(all.find("Content-Length: 9\r\n"), std::string::npos) << all;
    EXPECT_TRUE(all.ends_with("GET /old ")) << all;
}

// name labels the case and, once cleaned, becomes the test parameter name. request is sent as raw
// bytes, and status is the only status code accepted.
struct RefusedCase {
    const char* name;
    std::string request;
    int status;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Framing two parties could read differently lets a request hide inside
// another; every such shape ends the connection with 400.
TEST_P(Refused, WithStatusAndClosedConnection) {
    // Counts handler calls. It must still be zero at the end, which proves each refusal happens
    // before dispatch. The atomic keeps the test's read from racing with any handler call.
    std::atomic<int> handled{0};
    TestServer server([&](ResponseWriter& w, Request&) {
        ++handled;
        (void)w.write("reached");
    });
    RawClient client(server.port());
    ASSERT_TRUE(client.send(GetParam().request));
    auto reply = client.readReply();
    ASSERT_TRUE(reply) << GetParam().name;
    EXPECT_EQ(reply->status, GetParam().status);
    // Besides the error status, the connection must also end, so nothing after the refused bytes
    // is parsed as a further request.
    EXPECT_TRUE(client.closedWithin(5s));
    EXPECT_EQ(handled.load(), 0);
}

// A POST request line and Host header with no blank line, so each case appends its own framing
// headers, blank line and body.
const std::string post = "POST / HTTP/1.1\r\nHost: x\r\n";
INSTANTIATE_TEST_SUITE_P(
    Smuggling, Refused,
    ::testing::Values(
        RefusedCase{"length and chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        RefusedCase{"chunked and length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
        RefusedCase{"two equal lengths", post + "Content-Length: 1\r\nContent-Length: 1\r\n\r\nx", 400},
        RefusedCase{"two different lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy", 400},
        RefusedCase{"length list", post + "Content-Length: 1, 1\r\n\r\nx", 400},
        RefusedCase{"length not a number", post + "Content-Length: abc\r\n\r\n", 400},
        RefusedCase{"signed length", post + "Content-Length: +1\r\n\r\nx", 400},
        RefusedCase{"gzip coding", post + "Transfer-Encoding: gzip\r\n\r\n", 400},
        RefusedCase{"gzip then chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
        RefusedCase{"chunked twice in one field", post + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400},
        RefusedCase{"chunked in two fields",
                    post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        RefusedCase{"missing host", "GET / HTTP/1.1\r\n\r\n", 400},
        RefusedCase{"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        RefusedCase{"garbage request line", "HELLO\r\n\r\n", 400},
        RefusedCase{"bad escape in path", "GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        RefusedCase{"unknown expectation", "GET / HTTP/1.1\r\nHost: x\r\nExpect: magic\r\n\r\n", 417}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
        // Test parameter names may hold only letters, digits and underscores, so every other
        // character becomes '_': "length and chunked" becomes "length_and_chunked". The cast to
        // unsigned char keeps bytes above 127 from reaching isalnum as negative values.
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// "many fields" is 40 lines of about 30,014 bytes each, roughly 1.2 million bytes in total, which
// is past 1,048,576. "one huge field" is only 70,000 bytes yet must also get 431, while the
// 60,000-byte field at the end is served. The test therefore fixes the refusal for one line
// somewhere between those two sizes.
TEST(Server, HeaderBlockOverOneMebibyteGets431) {
    TestServer server(echo);
    struct Shape {
        const char* name;
        std::string headers;
    };
    const std::string many = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "X-Filler-" + std::to_string(i) + ": " + std::string(30000, 'a') + "\r\n";
        return s;
    }();
    for (const Shape& shape : {Shape{"many fields", many},
                               Shape{"one huge field", "X-Huge: " + std::string(70000, 'b') + "\r\n"},
                               Shape{"one field over a mebibyte", "X-Huge: " + std::string(1100000, 'c') + "\r\n"}}) {
        // A new connection for each shape keeps one refusal from affecting the next shape.
        RawClient client(server.port());
        client.send(get(server.port(), "/", shape.headers));
        auto reply = client.readReply();
        ASSERT_TRUE(reply) << shape.name;
        EXPECT_EQ(reply->status, 431) << shape.name;
        EXPECT_EQ(reply->body, "431 Request Header Fields Too Large") << shape.name;
    }
    // A large header block within the limit is served.
    auto reply = roundTrip(server.port(), "GET", "/", "X-Big: " + std::string(60000, 'd') + "\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST(Server, TricklingHeadersAreCutOffAtTheHeaderDeadline) {
    ServerLimits limits;
    limits.readHeader = 1s;
    TestServer server(echo, limits);
    RawClient client(server.port());
    const std::string request = get(server.port(), "/slow");
    // One byte every 200 ms would need several seconds for the whole request;
    // the server must end the connection before it is complete.
    bool closedEarly = false;
    // The loop stops as soon as a send fails or a close is seen. readToEnd then expects an empty
    // string: no reply bytes at all, not even an error status, were written before the close.
    for (char c : request) {
        if (!client.send(std::string_view(&c, 1))) {
            closedEarly = true;
            break;
        }
        if (client.closedWithin(200ms)) {
            closedEarly = true;
            break;
        }
    }
    EXPECT_TRUE(closedEarly);
    EXPECT_EQ(client.readToEnd(1s), "");
}

TEST(Server, IdleKeepAliveConnectionIsClosed) {
    ServerLimits limits;
    limits.idle = 500ms;
    TestServer server(echo, limits);
    // After one full round trip the client sends nothing more. The 500 ms idle limit must close
    // the connection well inside the 5 s wait.
    RawClient client(server.port());
    ASSERT_TRUE(client.send(get(server.port(), "/")));
    ASSERT_TRUE(client.readReply());
    EXPECT_TRUE(client.closedWithin(5s));
}

TEST(Server, SlowBodyFailsTheReadAtTheRequestDeadline) {
    ServerLimits limits;
    limits.readRequest = 1s;
    std::promise<std::string> result;
    TestServer server(
        [&](ResponseWriter& w, Request& r) {
            char buf[16];
            std::string error;
            for (;;) {
                auto got = r.body->read(buf, sizeof buf);
                if (!got) {
                    error = got.error().message;
                    break;
                }
                if (*got == 0) break;
            }
            // The promise carries the message out of the handler. An empty string would mean the
            // body ended cleanly instead of timing out.
            result.set_value(error);
            (void)w.write("done");
        },
        limits);
    RawClient client(server.port());
    // The request declares 100 body bytes but sends only 3 and then stays silent. The handler's
    // first read gets "abc", and a later read must fail once the 1 s readRequest limit runs out.
    ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc"));
    auto future = result.get_future();
    // The 10 s bound keeps the test from hanging if the deadline never fires.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), "i/o timeout");
}

TEST(Server, ReplyDeadlineEndsAHandlerThatTakesTooLong) {
    ServerLimits limits;
    limits.writeReply = 500ms;
    TestServer server(
        [](ResponseWriter& w, Request&) {
            // The sleep is three times the 500 ms writeReply limit. readReply must then come back
            // empty within 5 s, so the late write never arrives as a complete reply.
            std::this_thread::sleep_for(1500ms);
            (void)w.write("late");
        },
        limits);
    RawClient client(server.port());
    ASSERT_TRUE(client.send(get(server.port(), "/")));
    EXPECT_FALSE(client.readReply(5s));
}

TEST(Server, ABlockedHandlerDoesNotDelayOtherClients) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The shared_future is copied into the handler so that every call can wait on it, but only
    // /block waits.
    TestServer server([released](ResponseWriter& w, Request& r) {
        if (r.path == "/block") released.wait();
        (void)w.write(r.path);
    });
    RawClient blocked(server.port());
    ASSERT_TRUE(blocked.send(get(server.port(), "/block")));
    // Each roundTrip opens its own connection. All five must finish while /block is still parked;
    // if handlers ran one at a time, the first would not complete.
    for (int i = 0; i < 5; ++i) {
        auto reply = roundTrip(server.port(), "GET", "/free");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "/free");
    }
    // Releasing the wait lets the parked handler finish, and its reply must still reach the first
    // client.
    release.set_value();
    auto reply = blocked.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "/block");
}

TEST(Server, HandlerThatThrowsStillGetsOneReply) {
    // The handler throws before writing anything. The client must get exactly one 500 reply and
    // then a closed connection.
    TestServer server([](ResponseWriter&, Request&) { throw std::runtime_error("boom"); });
    RawClient client(server.port());
    ASSERT_TRUE(client.send(get(server.port(), "/")));
    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_TRUE(client.closedWithin(5s));
}

TEST(Server, SilentHandlerAnswers200WithEmptyBody) {
    // A handler that writes nothing still produces a 200, framed by an explicit Content-Length of
    // 0.
    TestServer server([](ResponseWriter&, Request&) {});
    auto reply = roundTrip(server.port(), "GET", "/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->headers.get("Content-Length").value_or(""), "0");
}

TEST(Server, LargeRepliesStream) {
    // 300 * 1024 = 307,200 bytes, written in 10,000-byte slices: 31 writes, the last one 7,200
    // bytes, because substr clamps to what remains. Without a declared length the reply must be
    // chunked. When the handler sets Content-Length before writing, the reply uses that length and
    // has no Transfer-Encoding.
    const std::string big(300 * 1024, 'z');
    TestServer server([&](ResponseWriter& w, Request& r) {
        if (r.path == "/declared") w.header().set("Content-Length", std::to_string(big.size()));
        for (std::size_t at = 0; at < big.size(); at += 10000) (void)w.write(std::string_view(big).substr(at, 10000));
    });
    RawClient client(server.port());
    // The two requests are pipelined, so the chunked body's framing must end exactly where the
    // second reply begins.
    ASSERT_TRUE(client.send(get(server.port(), "/chunked") + get(server.port(), "/declared")));
    auto chunked = client.readReply();
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->headers.get("Transfer-Encoding").value_or(""), "chunked");
    EXPECT_EQ(chunked->body, big);
    auto declared = client.readReply();
    ASSERT_TRUE(declared);
    EXPECT_FALSE(declared->headers.has("Transfer-Encoding"));
    EXPECT_EQ(declared->body, big);
}

TEST(Server, HeadGetsHeadersOnly) {
    TestServer server([](ResponseWriter& w, Request&) { (void)w.write("twelve bytes"); });
    RawClient client(server.port());
    // A GET follows the HEAD on the same connection. Any body bytes sent for the HEAD would
    // corrupt the reply parsed next, so reading "twelve bytes" afterwards shows the HEAD carried
    // only headers, while its Content-Length still reports 12.
    ASSERT_TRUE(client.send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n" + get(server.port(), "/")));
    auto head = client.readReply(10s, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->headers.get("Content-Length").value_or(""), "12");
    auto after = client.readReply();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "twelve bytes");
}

TEST(Server, ExpectContinueIsAnsweredWhenTheBodyIsRead) {
    TestServer server(echo);
    RawClient client(server.port());
    // No body is sent until the interim 100 arrives. If the server waited for body bytes before
    // answering, readReply here would come back empty. echo reads the body, and that read is what
    // asks for the interim reply.
    ASSERT_TRUE(client.send("POST /e HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    auto interim = client.readReply();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    ASSERT_TRUE(client.send("data"));
    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "POST /e data");
}

TEST(Server, UnreadBodiesAreSkippedOrEndTheConnection) {
    // The handler never reads the body. Whatever it leaves unread must either be consumed by the
    // server or end the connection.
    TestServer server([](ResponseWriter& w, Request&) { (void)w.write("ignored"); });
    {
        // A small leftover is skipped and the connection serves on.
        RawClient client(server.port());
        ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello" +
                                get(server.port(), "/next")));
        ASSERT_TRUE(client.readReply());
        auto next = client.readReply();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->body, "ignored");
    }
    {
        // A large one is not read at all: the reply says the connection ends.
        RawClient client(server.port());
        // The request declares 100,000,000 bytes and sends 1 MiB of them. Draining that much would
        // stall the connection, so the reply must announce Connection: close.
        ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n" +
                                std::string(1 << 20, 'x')));
        auto reply = client.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->headers.get("Connection").value_or(""), "close");
    }
}

TEST(Server, ListeningTwiceOnOnePortFails) {
    TestServer first(echo);
    // This is a plain Server rather than a TestServer, and it listens on the first server's port.
    // The bind fails, and the expected message names the address and the bind error.
    Server second(echo);
    auto listening = second.listen("127.0.0.1", first.port());
    ASSERT_FALSE(listening);
    EXPECT_EQ(listening.error().message,
              "listen tcp 127.0.0.1:" + std::to_string(first.port()) + ": bind: address already in use");
}

TEST(Server, CloseEndsServeWithServerClosed) {
    Server server(echo);
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    // serve blocks on its own thread until close is called.
    auto served = std::async(std::launch::async, [&] { return server.serve(); });
    RawClient idle(server.port());
    ASSERT_TRUE(idle.send(get(server.port(), "/")));
    ASSERT_TRUE(idle.readReply());
    // close must make serve return with an error equal to serverClosed. It must also end the
    // kept-alive idle connection, which closedWithin checks below.
    server.close();
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready);
    auto result = served.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, serverClosed);
    EXPECT_TRUE(idle.closedWithin(5s));
}

}  // namespace
}  // namespace vellumo::http
