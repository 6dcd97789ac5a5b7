// Sends of two parts in one call and receives that never wait, on a connected socket pair.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/src/Sockets.h"

namespace Platform {
namespace {

std::string Pattern(std::size_t length, char seed) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(seed + i % 23);
    return text;
}

// Everything the socket receives until the peer closes.
std::string ReadAll(int socket) {
    std::string all;
    char buffer[65536];
    for (long n; (n = ReceiveBytes(socket, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

// Both parts arrive whole and in order, empty parts included, also when they are larger than
// the socket takes at once and a send ends part-way (the send times out while the reader has
// not started yet, so sendmsg reports a part of what it was given).
TEST(SocketSends, TwoPartsArriveWholeAndInOrder) {
    const struct {
        std::size_t first;
        std::size_t second;
        bool slowReader;
    } cases[] = {{0, 0, false},      {5, 0, false},           {0, 5, false},
                 {117, 4096, false}, {300000, 700000, false}, {300000, 700000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second) +
                     (c.slowReader ? ", slow reader" : ""));
        int sender = InvalidSocket;
        int receiver = InvalidSocket;
        ASSERT_TRUE(CreateSocketPair(sender, receiver));
        if (c.slowReader) {
            const timeval wait{0, 300000};
            ASSERT_EQ(setsockopt(sender, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait), 0);
        }
        std::string received;
        std::thread reader([&] {
            if (c.slowReader) std::this_thread::sleep_for(std::chrono::milliseconds(450));
            received = ReadAll(receiver);
        });
        const std::string first = Pattern(c.first, 'a');
        const std::string second = Pattern(c.second, 'A');
        std::size_t sent = 99;
        EXPECT_TRUE(SendAllTwo(sender, first.data(), first.size(), second.data(), second.size(),
                               false, &sent));
        EXPECT_EQ(sent, first.size() + second.size());
        CloseSocket(sender);
        reader.join();
        CloseSocket(receiver);
        EXPECT_TRUE(received == first + second) << received.size() << " bytes";
    }
}

TEST(SocketSends, ASendToAPeerThatLeftFailsWithoutASignal) {
    int sender = InvalidSocket;
    int receiver = InvalidSocket;
    ASSERT_TRUE(CreateSocketPair(sender, receiver));
    CloseSocket(receiver);
    std::size_t sent = 99;
    EXPECT_FALSE(SendAllTwo(sender, "head", 4, "body", 4, false, &sent));
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(LastSocketError(), EPIPE);
    CloseSocket(sender);
}

TEST(SocketReceives, NowTakesWhatHasArrivedAndNeverWaits) {
    int a = InvalidSocket;
    int b = InvalidSocket;
    ASSERT_TRUE(CreateSocketPair(a, b));
    char buffer[16];
    EXPECT_EQ(ReceiveBytesNow(b, buffer, sizeof buffer), NothingYet);
    ASSERT_TRUE(SendAll(a, "abc", 3));
    ASSERT_EQ(ReceiveBytesNow(b, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(ReceiveBytesNow(b, buffer, sizeof buffer), NothingYet);
    CloseSocket(a);
    EXPECT_EQ(ReceiveBytesNow(b, buffer, sizeof buffer), 0);  // the peer's end
    CloseSocket(b);
}

// A reply's last short piece must not wait for the client's delayed acknowledgement: accepted
// connections go without Nagle's rule.
TEST(SocketAccepts, TheAcceptedConnectionSendsWithoutDelay) {
    const int listener = CreateTcpSocket();
    ASSERT_NE(listener, InvalidSocket);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    ASSERT_TRUE(ParseIPv4("127.0.0.1", address));
    ASSERT_TRUE(BindIPv4(listener, address, 0));
    ASSERT_TRUE(ListenOn(listener, 1));
    ASSERT_TRUE(GetBoundIPv4(listener, address, port));
    const int client = ConnectTcp("127.0.0.1", port, true);
    ASSERT_NE(client, InvalidSocket);
    const int accepted = AcceptConnection(listener);
    ASSERT_NE(accepted, InvalidSocket);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
    CloseSocket(accepted);
    CloseSocket(client);
    CloseSocket(listener);
}

}  // namespace
}  // namespace Platform
